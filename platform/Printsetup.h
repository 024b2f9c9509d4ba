#pragma once
// The printer set-up dialog: which printer jobs go to (a system printer, or
// a PDF file), its paper and its orientation. OK applies the choice to the
// printer; Cancel leaves the printer as it was. Nothing is printed here.
#include <QDialog>
#include <QPageSize>
#include <QString>

class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

// The folder of the file last printed to, empty before the first; the
// folder the next "Print to File" proposes.
QString LastPrintFolder();
void RememberPrintFile(const QString& path);

class TPrinterSetupDialog : public QDialog {
    Q_OBJECT
public:
    // `fileProposal`: the file offered when the user picks "Print to File"
    // and the printer names none yet.
    TPrinterSetupDialog(QPrinter* printer, const QString& fileProposal, QWidget* parent = nullptr);

    QComboBox* PrinterCombo; // the system printers, then "Print to File (PDF)"
    QLineEdit* FileEdit;
    QPushButton* BrowseBtn;
    QComboBox* PaperCombo;
    QRadioButton* PortraitRadio;
    QRadioButton* LandscapeRadio;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // Whether the "Print to File" entry is chosen.
    bool PrintToFile() const;
    // The paper chosen.
    QPageSize Paper() const;

    // Checks the choice, applies it to the printer and closes with OK.
    void OkBtnClick();

private:
    void printerChanged();
    void fillPapers(const QPageSize& keep);
    void browse();

    QPrinter* m_printer;
    QString m_proposal;
};
