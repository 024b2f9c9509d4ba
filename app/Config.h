#pragma once
// The user's options: the record the main frame holds, its loading and saving
// in the per-user settings, and the options dialog that edits it.
#include "Gdi.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

struct ProductInfo;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDragDropListBox;

struct OptionsRecord {
    bool PromptOnDelete = true;   // Edit > Delete asks first
    bool SelectReturn = true;     // the select tool is pressed again after placing an object
    bool MetricUnits = false;     // lengths in millimetres, rulers in centimetres
    bool ReduceColor = true;      // pictures placed as objects are reduced to 256 colours
    bool ShowDesignWizard = true; // the design wizard opens at start without a file
    bool SaveProperties = true;   // a new object takes the last selected object's properties
    int32_t GridSize = 4;         // grid step in pixels at 100 %
    bool ShowGrid = false;
    bool SnapToGrid = false;
    bool CropMarks = false;
    bool SetOrientation = true;   // printing sets orientation and paper size from the layout
    QString GraphicFolder;        // opened first when pictures are loaded
    QString FavoritesFolder;      // opened first when designs are opened and saved
    QStringList CustomTexts;      // re-usable texts
    std::array<gdi::COLORREF, 16> CustomColors; // 0x00BBGGRR

    OptionsRecord() { CustomColors.fill(gdi::clWhite); }
};

// "Software\VEK Development\Corvane Series\<product name>", below the
// current-user root.
QString ProductKey(const ProductInfo& info);

// Reads the options. Every field first takes its default (the folders and
// texts are left as they are); a missing key keeps its fields' defaults, and
// a value that is missing or of the wrong type reads as its default. The
// custom texts are replaced by those stored, as many as "Count" says and are
// present in a row from "Field00".
void LoadOptions(OptionsRecord& options, const ProductInfo& info);
// Writes every option. Texts beyond the new count that an earlier, longer list
// left stay in the store; they are never read. Throws reg::RegistryError when
// the settings cannot be written.
void SaveOptions(const OptionsRecord& options, const ProductInfo& info);

// Grid sizes the dialog accepts: below 1 becomes 8, above 32 becomes 32.
int32_t LimitGridSize(int32_t size);

// The folder the prompts for designs and their files start in: the
// Documents folder option; when it is empty (as installed), the user's
// documents folder, or the home folder when there is none.
QString DocumentsFolder(const OptionsRecord& options);

// The options dialog: fills its controls from the record it is given and
// writes them back on OK, after checking them all; Cancel leaves the record
// as it was.
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    TConfigForm(QWidget* owner, OptionsRecord* options);

    // Controls, also reachable by their object names.
    QTabWidget* Pages;
    QCheckBox* PromptDeleteCheck;
    QCheckBox* ReturnSelectCheck;
    QCheckBox* MetricUnitsCheck;
    QCheckBox* ReduceGraphicsCheck;
    QCheckBox* ShowDesignWizardCheck;
    QCheckBox* SavePropertiesCheck;
    QLineEdit* GridSizeEdit;
    QCheckBox* DisplayGridCheck;
    QCheckBox* SnapToGridCheck;
    QCheckBox* CropMarksCheck;
    QCheckBox* SetOrientationCheck;
    QPlainTextEdit* CustomFieldMemo;
    QPushButton* DeleteBtn;
    QPushButton* AddBtn;
    QPushButton* NewBtn;
    TDragDropListBox* CustomFieldList;
    QLineEdit* GraphicsFolderEdit;
    QPushButton* GraphicsFolderBtn;
    QLineEdit* DocumentsFolderEdit;
    QPushButton* DocumentsFolderBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    void FormCreate();
    void OkBtnClick();
    void CustomFieldMemoChange();
    void AddBtnClick();
    void CustomFieldListClick();
    void NewBtnClick();
    void DeleteBtnClick();
    void GraphicsFolderBtnClick();
    void DocumentsFolderBtnClick();

private:
    void browseFolder(QLineEdit* edit, const QString& title);

    OptionsRecord* m_options;
};
