/*
 * Keeps the user's options in the current-user registry under the product's key. LoadOptions
 * resets most settings to an OptionsRecord's defaults and overrides them from whichever group keys
 * exist; SaveOptions writes every setting back, creating the keys. TConfigForm edits an
 * OptionsRecord it receives by pointer: the constructor builds five tab pages and FormCreate
 * copies the record into the controls. OkBtnClick copies the controls back only once the grid size
 * parses, then accepts. The Custom Text page keeps a list of reusable texts filled from a memo
 * through the Add, New and Delete buttons.
 */
#include "Config.h"

#include "Help.h"
#include "DDList.h"
#include "PathDialog.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Registry.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Group subkeys, each appended to the product's base key; each begins with a backslash so that
// base + key forms one path.
const QString kGeneral = QStringLiteral("\\Options\\General");
const QString kGrid = QStringLiteral("\\Options\\Grid");
const QString kPrint = QStringLiteral("\\Options\\Print");
const QString kFolders = QStringLiteral("\\Options\\Folders");
const QString kCustom = QStringLiteral("\\Options\\Custom");
const QString kCustomColors = QStringLiteral("\\Options\\CustomColors");

// Value names are zero-padded to two digits: field 3 is "Field03" and colour 3 is "03". From 100
// up they simply grow to three digits.
QString fieldName(int i) { return QStringLiteral("Field%1").arg(i, 2, 10, QLatin1Char('0')); }
QString colorName(int i) { return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')); }

} // namespace

QString ProductKey(const ProductInfo& info)
{
    return QStringLiteral("Software\\VEK Development\\Corvane Series\\") + info.ProductName;
}

// Out-of-range sizes are mapped: anything below 1 becomes 8 and anything above 32 becomes 32. For
// example, 0 gives 8, 40 gives 32 and 16 stays 16.
int32_t LimitGridSize(int32_t size)
{
    if (size < 1)
        return 8;
    if (size > 32)
        return 32;
    return size;
}

QString DocumentsFolder(const OptionsRecord& options)
{
    // A folder set in the options wins even if it does not exist. Only the fallbacks are checked
    // for being a real directory, and the home folder is the last of them.
    if (!options.FavoritesFolder.isEmpty())
        return options.FavoritesFolder;
    // The desktop's documents folder (the user-dirs setting), when it is there.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void LoadOptions(OptionsRecord& o, const ProductInfo& info)
{
    // Only these settings are reset to the defaults. GraphicFolder, FavoritesFolder and
    // CustomTexts keep their current values unless their group key opens below.
    const OptionsRecord def;
    o.PromptOnDelete = def.PromptOnDelete;
    o.SelectReturn = def.SelectReturn;
    o.MetricUnits = def.MetricUnits;
    o.ReduceColor = def.ReduceColor;
    o.ShowDesignWizard = def.ShowDesignWizard;
    o.SaveProperties = def.SaveProperties;
    o.GridSize = def.GridSize;
    o.ShowGrid = def.ShowGrid;
    o.SnapToGrid = def.SnapToGrid;
    o.CropMarks = def.CropMarks;
    o.SetOrientation = def.SetOrientation;
    o.CustomColors = def.CustomColors;

    // Each group is read only if its key opens. A group whose key is missing leaves its settings
    // at the defaults just set.
    const QString base = QLatin1Char('\\') + ProductKey(info);
    reg::Registry r(reg::Root::CurrentUser);
    if (r.openKeyReadOnly(base + kGeneral)) {
        o.PromptOnDelete = r.readBool(QStringLiteral("PromptOnDelete"), o.PromptOnDelete);
        o.SelectReturn = r.readBool(QStringLiteral("SelectReturn"), o.SelectReturn);
        o.MetricUnits = r.readBool(QStringLiteral("MetricUnits"), o.MetricUnits);
        o.ReduceColor = r.readBool(QStringLiteral("ReduceColor"), o.ReduceColor);
        o.ShowDesignWizard = r.readBool(QStringLiteral("ShowDesignWizard"), o.ShowDesignWizard);
        o.SaveProperties = r.readBool(QStringLiteral("SaveProperties"), o.SaveProperties);
    }
    if (r.openKeyReadOnly(base + kGrid)) {
        // GridSize is taken as stored, without LimitGridSize; in this file only the dialog clamps
        // it.
        o.GridSize = r.readInteger(QStringLiteral("GridSize"), o.GridSize);
        o.ShowGrid = r.readBool(QStringLiteral("ShowGrid"), o.ShowGrid);
        o.SnapToGrid = r.readBool(QStringLiteral("SnapToGrid"), o.SnapToGrid);
    }
    if (r.openKeyReadOnly(base + kPrint)) {
        o.CropMarks = r.readBool(QStringLiteral("CropMarks"), o.CropMarks);
        o.SetOrientation = r.readBool(QStringLiteral("SetOrientation"), o.SetOrientation);
    }
    if (r.openKeyReadOnly(base + kFolders)) {
        o.GraphicFolder = r.readString(QStringLiteral("Graphic"));
        o.FavoritesFolder = r.readString(QStringLiteral("Favorites"));
    }
    if (r.openKeyReadOnly(base + kCustom)) {
        o.CustomTexts.clear();
        // Count is an upper bound, because reading stops at the first FieldNN that is missing or
        // not a string. For example, Count 5 with Field02 absent loads two texts.
        const int32_t count = r.readInteger(QStringLiteral("Count"), 0);
        for (int32_t i = 0; i < count; ++i) {
            if (r.getDataType(fieldName(i)) != reg::ValueType::String)
                break;
            o.CustomTexts << r.readString(fieldName(i));
        }
    }
    if (r.openKeyReadOnly(base + kCustomColors)) {
        for (int i = 0; i < 16; ++i)
            o.CustomColors[i] = static_cast<gdi::COLORREF>(
                r.readInteger(colorName(i), static_cast<int32_t>(o.CustomColors[i])));
    }
}

void SaveOptions(const OptionsRecord& o, const ProductInfo& info)
{
    const QString base = QLatin1Char('\\') + ProductKey(info);
    reg::Registry r(reg::Root::CurrentUser);
    // open creates any missing key and throws RegistryError when it cannot. Groups written before
    // the throw stay in the registry, and the later groups are not written.
    auto open = [&](const QString& key) {
        if (!r.openKey(base + key, true))
            throw reg::RegistryError("Cannot create the settings key " + (base + key).toStdString());
    };
    open(kGeneral);
    r.writeBool(QStringLiteral("PromptOnDelete"), o.PromptOnDelete);
    r.writeBool(QStringLiteral("SelectReturn"), o.SelectReturn);
    r.writeBool(QStringLiteral("MetricUnits"), o.MetricUnits);
    r.writeBool(QStringLiteral("ReduceColor"), o.ReduceColor);
    r.writeBool(QStringLiteral("ShowDesignWizard"), o.ShowDesignWizard);
    r.writeBool(QStringLiteral("SaveProperties"), o.SaveProperties);
    open(kGrid);
    r.writeInteger(QStringLiteral("GridSize"), o.GridSize);
    r.writeBool(QStringLiteral("ShowGrid"), o.ShowGrid);
    r.writeBool(QStringLiteral("SnapToGrid"), o.SnapToGrid);
    open(kPrint);
    r.writeBool(QStringLiteral("CropMarks"), o.CropMarks);
    r.writeBool(QStringLiteral("SetOrientation"), o.SetOrientation);
    open(kFolders);
    r.writeString(QStringLiteral("Graphic"), o.GraphicFolder);
    r.writeString(QStringLiteral("Favorites"), o.FavoritesFolder);
    open(kCustom);
    // Only Count and the current list's FieldNN values are written. Higher FieldNN values from a
    // longer earlier list remain, but LoadOptions never reads past Count.
    r.writeInteger(QStringLiteral("Count"), int32_t(o.CustomTexts.size()));
    for (int i = 0; i < o.CustomTexts.size(); ++i)
        r.writeString(fieldName(i), o.CustomTexts[i]);
    open(kCustomColors);
    for (int i = 0; i < 16; ++i)
        r.writeInteger(colorName(i), static_cast<int32_t>(o.CustomColors[i]));
    r.closeKey();
}

// ---------------------------------------------------------------------------
// The dialog

TConfigForm::TConfigForm(QWidget* owner, OptionsRecord* options) : QDialog(owner), m_options(options)
{
    setWindowTitle(QStringLiteral("Options"));
    // Removes the title bar's context-help button; help goes through HelpBtn instead.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // named sets the object name and returns the pointer with its own type, so each widget can be
    // created, named and stored in one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    Pages = named(new QTabWidget(this), "Pages");

    // General
    auto* general = new QWidget;
    auto* gl = new QVBoxLayout(general);
    PromptDeleteCheck = named(new QCheckBox(QStringLiteral("&Prompt when deleting objects")), "PromptDeleteCheck");
    ReturnSelectCheck =
        named(new QCheckBox(QStringLiteral("&Return to the select tool automatically")), "ReturnSelectCheck");
    MetricUnitsCheck = named(new QCheckBox(QStringLiteral("&Metric units")), "MetricUnitsCheck");
    ReduceGraphicsCheck = named(new QCheckBox(QStringLiteral("Reduce &graphics to 256 colors")), "ReduceGraphicsCheck");
    ShowDesignWizardCheck = named(new QCheckBox(QStringLiteral("&Show the design wizard when the application starts")),
                                  "ShowDesignWizardCheck");
    SavePropertiesCheck = named(
        new QCheckBox(QStringLiteral("&Use last selected object's properties for the next object inserted")),
        "SavePropertiesCheck");
    for (auto* c : {PromptDeleteCheck, ReturnSelectCheck, MetricUnitsCheck, ReduceGraphicsCheck,
                    ShowDesignWizardCheck, SavePropertiesCheck})
        gl->addWidget(c);
    gl->addStretch();
    Pages->addTab(general, QStringLiteral("&General"));

    // Grid
    auto* grid = new QWidget;
    auto* rl = new QVBoxLayout(grid);
    auto* sizeRow = new QHBoxLayout;
    GridSizeEdit = named(new QLineEdit, "GridSizeEdit");
    auto* sizeLabel = new QLabel(QStringLiteral("&Grid Size (pixels):"));
    sizeLabel->setBuddy(GridSizeEdit);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(GridSizeEdit);
    sizeRow->addStretch();
    rl->addLayout(sizeRow);
    DisplayGridCheck = named(new QCheckBox(QStringLiteral("&Display grid")), "DisplayGridCheck");
    SnapToGridCheck = named(new QCheckBox(QStringLiteral("&Snap to grid")), "SnapToGridCheck");
    rl->addWidget(DisplayGridCheck);
    rl->addWidget(SnapToGridCheck);
    rl->addStretch();
    Pages->addTab(grid, QStringLiteral("G&rid"));

    // Printing
    auto* printing = new QWidget;
    auto* pl = new QVBoxLayout(printing);
    CropMarksCheck = named(new QCheckBox(QStringLiteral("&Print crop marks")), "CropMarksCheck");
    SetOrientationCheck = named(new QCheckBox(QStringLiteral("&Set printer orientation and paper size automatically")),
                                "SetOrientationCheck");
    pl->addWidget(CropMarksCheck);
    pl->addWidget(SetOrientationCheck);
    pl->addStretch();
    Pages->addTab(printing, QStringLiteral("&Printing"));

    // Custom Text
    auto* custom = new QWidget;
    auto* cl = new QGridLayout(custom);
    auto* note = new QLabel(QStringLiteral("Custom Text is text you can easily re-use in your design with any text object."));
    note->setWordWrap(true);
    cl->addWidget(note, 0, 0, 1, 2);
    CustomFieldMemo = named(new QPlainTextEdit, "CustomFieldMemo");
    CustomFieldMemo->setMaximumHeight(70);
    cl->addWidget(CustomFieldMemo, 1, 0);
    auto* buttons = new QVBoxLayout;
    DeleteBtn = named(new QPushButton(QStringLiteral("&Delete")), "DeleteBtn");
    AddBtn = named(new QPushButton(QStringLiteral("&Add")), "AddBtn");
    NewBtn = named(new QPushButton(QStringLiteral("&New")), "NewBtn");
    for (auto* b : {DeleteBtn, AddBtn, NewBtn}) {
        // Without auto-default, these buttons do not become the default when they take focus, so
        // Enter still goes to OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    cl->addLayout(buttons, 1, 1, 2, 1);
    CustomFieldList = named(new TDragDropListBox, "CustomFieldList");
    CustomFieldList->DragDropEnabled = true;
    CustomFieldList->DragDropInsert = true;
    CustomFieldList->DragDropDelete = true;
    cl->addWidget(CustomFieldList, 2, 0);
    Pages->addTab(custom, QStringLiteral("&Custom Text"));

    // Folders
    auto* folders = new QWidget;
    auto* fl = new QGridLayout(folders);
    GraphicsFolderEdit = named(new QLineEdit, "GraphicsFolderEdit");
    GraphicsFolderBtn = named(new QPushButton(QStringLiteral("...")), "GraphicsFolderBtn");
    DocumentsFolderEdit = named(new QLineEdit, "DocumentsFolderEdit");
    DocumentsFolderBtn = named(new QPushButton(QStringLiteral("...")), "DocumentsFolderBtn");
    auto* gLabel = new QLabel(QStringLiteral("Graphics folder:"));
    gLabel->setBuddy(GraphicsFolderEdit);
    auto* dLabel = new QLabel(QStringLiteral("Documents folder:"));
    dLabel->setBuddy(DocumentsFolderEdit);
    fl->addWidget(gLabel, 0, 0, 1, 2);
    fl->addWidget(GraphicsFolderEdit, 1, 0);
    fl->addWidget(GraphicsFolderBtn, 1, 1);
    fl->addWidget(dLabel, 2, 0, 1, 2);
    fl->addWidget(DocumentsFolderEdit, 3, 0);
    fl->addWidget(DocumentsFolderBtn, 3, 1);
    auto* fnote = new QLabel(QStringLiteral(
        "Specify the folders where you normally store graphic and document files so that these folders will be "
        "opened automatically when you load and save graphics and documents."));
    fnote->setWordWrap(true);
    fl->addWidget(fnote, 4, 0, 1, 2);
    fl->setRowStretch(5, 1);
    for (auto* b : {GraphicsFolderBtn, DocumentsFolderBtn}) {
        b->setAutoDefault(false);
        // Each browse button is just wide enough for "...." plus 16 pixels.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    }
    Pages->addTab(folders, QStringLiteral("&Folders"));

    // Buttons
    auto* box = new QDialogButtonBox;
    OkBtn = named(box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), "OkBtn");
    CancelBtn = named(box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    HelpBtn = named(box->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole), "HelpBtn");
    help::SetHelpContext(this, help::Options, HelpBtn);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Pages);
    main->addWidget(box);
    // Made default once it is in the dialog, or Enter picks a button of the
    // dialog's own choosing.
    OkBtn->setDefault(true);

    // OK runs OkBtnClick rather than accept directly, so an unreadable grid size keeps the dialog
    // open. The button box's own accepted and rejected signals are not connected.
    connect(OkBtn, &QPushButton::clicked, this, &TConfigForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CustomFieldMemo, &QPlainTextEdit::textChanged, this, &TConfigForm::CustomFieldMemoChange);
    connect(AddBtn, &QPushButton::clicked, this, &TConfigForm::AddBtnClick);
    connect(NewBtn, &QPushButton::clicked, this, &TConfigForm::NewBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TConfigForm::DeleteBtnClick);
    connect(CustomFieldList, &QListWidget::itemClicked, this, &TConfigForm::CustomFieldListClick);
    connect(GraphicsFolderBtn, &QPushButton::clicked, this, &TConfigForm::GraphicsFolderBtnClick);
    connect(DocumentsFolderBtn, &QPushButton::clicked, this, &TConfigForm::DocumentsFolderBtnClick);

    FormCreate();
}

void TConfigForm::FormCreate()
{
    const OptionsRecord& o = *m_options;
    PromptDeleteCheck->setChecked(o.PromptOnDelete);
    ReturnSelectCheck->setChecked(o.SelectReturn);
    MetricUnitsCheck->setChecked(o.MetricUnits);
    ReduceGraphicsCheck->setChecked(o.ReduceColor);
    ShowDesignWizardCheck->setChecked(o.ShowDesignWizard);
    SavePropertiesCheck->setChecked(o.SaveProperties);
    GridSizeEdit->setText(QString::number(o.GridSize));
    DisplayGridCheck->setChecked(o.ShowGrid);
    SnapToGridCheck->setChecked(o.SnapToGrid);
    CropMarksCheck->setChecked(o.CropMarks);
    SetOrientationCheck->setChecked(o.SetOrientation);
    CustomFieldList->clear();
    CustomFieldList->addItems(o.CustomTexts);
    GraphicsFolderEdit->setText(o.GraphicFolder);
    DocumentsFolderEdit->setText(o.FavoritesFolder);
    // Add starts disabled; CustomFieldMemoChange enables it once the memo holds text.
    AddBtn->setEnabled(false);
}

void TConfigForm::OkBtnClick()
{
    // Everything is checked before anything is copied into the record.
    int32_t gridSize = 0;
    // Only a failed parse is refused; an out-of-range value is clamped by LimitGridSize below. On
    // failure, the edit's parent widget is the Grid page, so that tab comes forward with the text
    // selected for retyping.
    if (!reg::parseDecimal(GridSizeEdit->text(), &gridSize)) {
        Pages->setCurrentIndex(Pages->indexOf(GridSizeEdit->parentWidget()));
        Prompter::error(this, QStringLiteral("'%1' is not a valid integer value.").arg(GridSizeEdit->text()));
        GridSizeEdit->setFocus();
        GridSizeEdit->selectAll();
        return;
    }
    OptionsRecord& o = *m_options;
    o.PromptOnDelete = PromptDeleteCheck->isChecked();
    o.SelectReturn = ReturnSelectCheck->isChecked();
    o.MetricUnits = MetricUnitsCheck->isChecked();
    o.ReduceColor = ReduceGraphicsCheck->isChecked();
    o.ShowDesignWizard = ShowDesignWizardCheck->isChecked();
    o.SaveProperties = SavePropertiesCheck->isChecked();
    // Clamped before storing; for example, 0 becomes 8 and 100 becomes 32.
    o.GridSize = LimitGridSize(gridSize);
    o.ShowGrid = DisplayGridCheck->isChecked();
    o.SnapToGrid = SnapToGridCheck->isChecked();
    o.CropMarks = CropMarksCheck->isChecked();
    o.SetOrientation = SetOrientationCheck->isChecked();
    o.CustomTexts.clear();
    for (int i = 0; i < CustomFieldList->count(); ++i)
        o.CustomTexts << CustomFieldList->item(i)->text();
    o.GraphicFolder = GraphicsFolderEdit->text();
    o.FavoritesFolder = DocumentsFolderEdit->text();
    accept();
}

// Add is enabled exactly while the memo is not empty.
void TConfigForm::CustomFieldMemoChange() { AddBtn->setEnabled(!CustomFieldMemo->toPlainText().isEmpty()); }

void TConfigForm::AddBtnClick()
{
    const QString text = CustomFieldMemo->toPlainText();
    if (!text.isEmpty())
        CustomFieldList->addItem(text);
    // Add stays disabled until the memo is edited again, so repeated clicks do not add the same
    // text twice.
    AddBtn->setEnabled(false);
}

void TConfigForm::CustomFieldListClick()
{
    if (QListWidgetItem* item = CustomFieldList->currentItem())
        CustomFieldMemo->setPlainText(item->text());
    // setPlainText fires textChanged, which enables Add. This line turns Add off again, so a
    // clicked item cannot be added back unchanged.
    AddBtn->setEnabled(false);
}

// Clearing the memo also fires textChanged, which leaves Add disabled.
void TConfigForm::NewBtnClick() { CustomFieldMemo->clear(); }

void TConfigForm::DeleteBtnClick()
{
    const int row = CustomFieldList->currentRow();
    // Deletion needs a current row that is also selected; a current item that has been deselected
    // is left alone.
    if (row < 0 || !CustomFieldList->item(row)->isSelected())
        return;
    if (Prompter::instance().message(this, QString(), QStringLiteral("Delete the selected text.\n\nAre your sure?"),
                                     Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes)
        == QMessageBox::Yes)
        delete CustomFieldList->takeItem(row);
}

// The folder dialog starts at the edit's text. The edit changes only when Execute returns true, so
// cancelling leaves it as it was.
void TConfigForm::browseFolder(QLineEdit* edit, const QString& title)
{
    TPathDialog dlg(this);
    dlg.Title = title;
    dlg.SetDirectory(edit->text());
    if (dlg.Execute())
        edit->setText(dlg.Directory());
}

void TConfigForm::GraphicsFolderBtnClick() { browseFolder(GraphicsFolderEdit, QStringLiteral("Graphics folder")); }

void TConfigForm::DocumentsFolderBtnClick() { browseFolder(DocumentsFolderEdit, QStringLiteral("Documents folder")); }
