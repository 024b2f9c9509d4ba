/*
 * Declares the page-setup dialog for TPreviewPrinter. Each control is a public pointer that the
 * constructor fills in. The dialog holds a reference to the printer, so the printer must outlive
 * it.
 */
#pragma once
// The page-setup form of the print engine: margins, orientation, header,
// footer, page number, elements and units, each group shown only when the
// engine's options allow editing it.
#include <QDialog>
#include <QFont>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TPreviewPrinter;

// There is no Q_OBJECT macro. The dialog connects only to lambdas and to QDialog's own slots, so
// it needs no signals or slots of its own.
class TPageSetupForm : public QDialog {
public:
    TPageSetupForm(TPreviewPrinter& printer, QWidget* parent = nullptr);

    // Each widget pointer is null until the constructor has run, and is then owned through Qt's
    // parent chain.
    QGroupBox* UnitsGroup = nullptr;
    QRadioButton* InchBut = nullptr;
    QRadioButton* CmBut = nullptr;

    QGroupBox* MarginsGroup = nullptr;
    QDoubleSpinBox* LeftEdit = nullptr;
    QDoubleSpinBox* RightEdit = nullptr;
    QDoubleSpinBox* TopEdit = nullptr;
    QDoubleSpinBox* BotEdit = nullptr;

    QGroupBox* OrientationGroup = nullptr;
    QRadioButton* PortBut = nullptr;
    QRadioButton* LandBut = nullptr;
    QLabel* PortImage = nullptr;
    QLabel* LandImage = nullptr;

    QGroupBox* HeaderGroup = nullptr;
    QLineEdit* HeaderEdit = nullptr;
    QDoubleSpinBox* HeaderMarginEdit = nullptr;
    QRadioButton* HeaderLeftBut = nullptr;
    QRadioButton* HeaderCenterBut = nullptr;
    QRadioButton* HeaderRightBut = nullptr;
    QPushButton* HeaderFontBut = nullptr;

    QGroupBox* FooterGroup = nullptr;
    QLineEdit* FooterEdit = nullptr;
    QDoubleSpinBox* FooterMarginEdit = nullptr;
    QRadioButton* FooterLeftBut = nullptr;
    QRadioButton* FooterCenterBut = nullptr;
    QRadioButton* FooterRightBut = nullptr;
    QPushButton* FooterFontBut = nullptr;

    QGroupBox* PageNumGroup = nullptr;
    QLineEdit* PageNumEdit = nullptr;
    QRadioButton* PageNumBottomBut = nullptr;
    QRadioButton* PageNumTopBut = nullptr;
    QRadioButton* PageNumNoneBut = nullptr;
    QRadioButton* PageNumLeftBut = nullptr;
    QRadioButton* PageNumCenterBut = nullptr;
    QRadioButton* PageNumRightBut = nullptr;
    QPushButton* PageNumFontBut = nullptr;

    QGroupBox* ElementsGroup = nullptr;
    QSpinBox* ColumnsEdit = nullptr;
    QDoubleSpinBox* ColumnWidthEdit = nullptr;
    QDoubleSpinBox* ColumnSpaceEdit = nullptr;
    QSpinBox* RowsEdit = nullptr;
    QDoubleSpinBox* RowHeightEdit = nullptr;
    QDoubleSpinBox* RowSpaceEdit = nullptr;
    QCheckBox* CropMarksCheck = nullptr;

    QPushButton* SetupBut = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The fonts chosen so far (written back on OK).
    QFont HeaderFont;
    QFont FooterFont;
    QFont PageNumFont;

    // "Name 12 pt".
    static QString FontCaption(const QFont& f);

    // Overrides QDialog::accept, so the OK button's connection to QDialog::accept reaches this
    // version and the settings are stored before the dialog closes.
    void accept() override;

protected:
    // Reloads the controls from the printer before each showing.
    void showEvent(QShowEvent* e) override;

private:
    void loadControls();
    void chooseFont(QFont& font, QPushButton* button);
    void showOrientation();

    // A reference, not ownership. PageSetup creates the form on the stack for a single exec.
    TPreviewPrinter& m_printer;
};
