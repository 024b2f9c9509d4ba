/*
 * The main frame of the design program: it builds the menus, keeps the design windows in an MDI
 * area, registers the program at start, and sends each command to the active design window. Every
 * menu and popup action is made by addAction and kept in m_actions under its object name.
 * UpdateMenus enables actions by those names from three counts: open windows, selected objects,
 * and objects on the card. Commands that change a design first go through CheckDesignUnlocked,
 * which asks for the password through AskPassword until it matches or is cancelled. Files arrive
 * from the command line, the Open dialog, drops, the history list and the instance guard, and all
 * of them end in OpenFile.
 */
#include "Main.h"

#include "Card.h"
#include "Clipboard.h"
#include "Datareader.h"
#include "Designpreview.h"
#include "Designwiz.h"
#include "Desktop.h"
#include "Filler.h"
#include "Formenh.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Help.h"
#include "Historylist.h"
#include "Import.h"
#include "Justone.h"
#include "Layouts.h"
#include "Dialogplace.h"
#include "Docktlwn.h"
#include "Docfile.h"
#include "Pdb.h"
#include "Mdichild.h"
#include "Metafile.h"
#include "Mscrlbox.h"
#include "Netmsg.h"
#include "Owizmain.h"
#include "Picture.h"
#include "Prevdlg.h"
#include "Print.h"
#include "Printsetup.h"
#include "Prompter.h"
#include "Propedit.h"
#include "Protection.h"
#include "About.h"
#include "Registry.h"
#include "Windowmenu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPageLayout>
#include <QPrinter>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

extern "C" {
#include <uemf.h>
}

// Set by the constructor and cleared by the destructor, but only when it still points at that
// window. Code outside that span sees null.
TMainForm* MainForm = nullptr;

namespace {

// The filter of the Open dialog. Its two extensions, .qul and .cct, are the only ones OpenFile
// accepts, so a file picked here is never refused for its name.
const QString kDesignFilter = QStringLiteral("Quillane Designs (*.qul);;Quillane Templates (*.cct)");

// Commands whose operations the program does not offer (yet): they stay
// disabled whatever the state of the design windows.
const QStringList kUnavailable = {
};

// A CD stock outline laid under designs of the CD stock types: dashed grey
// lines on nothing, a metafile, so the background and the margin frame show
// through it and it stays sharp at every zoom.
Graphic stockOutline(int stockType)
{
    // Only stock types 1 to 3 get an outline. Any other type, 0 included, gets an empty Graphic,
    // so nothing is laid under the design.
    if (stockType < 1 || stockType > 3)
        return Graphic();
    // Business-card CDs: high (1) or wide (2); full-size CD (3). Sizes in
    // 1/100 inch at 100 % zoom.
    const QSize size = stockType == 1 ? QSize(236, 335) : stockType == 2 ? QSize(335, 236) : QSize(465, 465);
    // Integer halves give the centre. For type 1, 236 x 335 gives (118, 167); for type 3, 465 x
    // 465 gives (232, 232).
    const int w = size.width(), h = size.height();
    const int cx = w / 2, cy = h / 2;
    EmfWriter emf;
    // A transparent background keeps the gaps of the dashes from painting over the design below.
    emf.simple(U_EMR_SETBKMODE, {U_TRANSPARENT});
    // Pen object 1: a dashed, one-unit pen in mid grey. It is selected next, so every ellipse
    // below is drawn with it.
    emf.simple(U_EMR_CREATEPEN, {1, U_PS_DASH, 0, 0, int32_t(gdi::rgb(160, 160, 160))});
    emf.simple(U_EMR_SELECTOBJECT, {1});
    // The null brush leaves every ellipse unfilled, so the design and the margin frame show
    // through the outline.
    emf.simple(U_EMR_SELECTOBJECT, {int32_t(U_NULL_BRUSH)});
    if (stockType == 3) {
        // A full-size disc fills the whole 465 x 465 frame.
        emf.simple(U_EMR_ELLIPSE, {0, 0, w, h});
    } else {
        // The disc's arcs cut off by the card's short sides.
        const int r = (std::max(w, h) - 1) / 2;
        // SAVEDC and RESTOREDC(-1) wrap the clip so that it limits only the disc circle. The hub
        // and the hole drawn afterwards are unclipped.
        emf.simple(U_EMR_SAVEDC, {});
        // The circle's diameter is close to the card's long side. For type 2 (335 x 236), r = (335
        // - 1) / 2 = 167, and the centre is (167, 118). The circle runs from y = -49 to y = 285,
        // so the clip cuts it along the card's top and bottom. For type 1 it cuts along the left
        // and right.
        emf.simple(U_EMR_INTERSECTCLIPRECT, {0, 0, w, h});
        emf.simple(U_EMR_ELLIPSE, {cx - r, cy - r, cx + r, cy + r});
        emf.simple(U_EMR_RESTOREDC, {-1});
    }
    // The hub and the hole keep the same fixed radii around the centre for all three stock types.
    emf.simple(U_EMR_ELLIPSE, {cx - 76, cy - 76, cx + 76, cy + 76}); // the hub
    emf.simple(U_EMR_ELLIPSE, {cx - 22, cy - 22, cx + 22, cy + 22}); // the hole
    return Graphic::fromMetafile(emf.finish(size, 1));
}

} // namespace

// The order of the steps matters. Product is filled before buildMenus, which puts
// Product.ProductName into a Web menu caption. buildMenus creates ReOpenPM before the history list
// is given it as its base menu. LoadOptions runs before the first show, where showEvent reads
// Options.ShowDesignWizard.
TMainForm::TMainForm(const QStringList& files, QWidget* parent) : QMainWindow(parent), m_startFiles(files)
{
    // Set first, so code reached during construction can already find the frame through MainForm.
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    Product = FillProductInfo();
    // The frame's caption is the product name alone (no application name is
    // appended to window captions); a maximised design adds " - [its caption]".
    setWindowTitle(Product.ProductName);
    // The icon is looked up in the icon theme folder beside the program. A null icon leaves the
    // application's window icon as it was.
    const QIcon icon = desktop::ThemeIcon(iconTheme(), QStringLiteral("apps"), QLatin1String(desktop::kProgramIcon));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    new TDialogPlacer(this);
    resize(900, 650);

    // The design windows between the four docks.
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("FrameCentre"));
    setCentralWidget(centre);
    MdiArea = new QMdiArea(centre);
    // The empty area behind the design windows takes the palette's mid brush.
    MdiArea->setBackground(palette().brush(QPalette::Mid));
    // Each change of the active design window calls FormActivate on the design, through
    // windowActivated.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::windowActivated);

    // Three status panels. Panels 0 and 1 are centred and at least 75 pixels wide. Panel 2 is
    // left-aligned and takes the stretch, so it fills the rest of the bar.
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel(this);
        m_status[i]->setMinimumWidth(i < 2 ? 75 : 50);
        m_status[i]->setAlignment(i < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        statusBar()->addWidget(m_status[i], i == 2 ? 1 : 0);
    }

    buildMenus();
    buildToolbars();

    // A single shot, 250 ms after the first show, runs the New command. The design wizard then
    // opens once the frame is already on screen.
    StartupTimer.setSingleShot(true);
    StartupTimer.setInterval(250);
    connect(&StartupTimer, &QTimer::timeout, this, [this] {
        StartupTimer.stop();
        NewMIClick();
    });
    // The timer is not single-shot, but its handler stops it, so each start gives one UpdateMenus.
    // Starting it again within 500 ms pushes the refresh back, so a burst of starts collapses into
    // one refresh.
    EnableTimer.setInterval(500);
    connect(&EnableTimer, &QTimer::timeout, this, [this] {
        EnableTimer.stop();
        UpdateMenus();
    });

    // The default password prompt is the modal protection dialog. On cancel it returns false and
    // leaves *password untouched. CheckDesignUnlocked only ever reaches the prompt through this
    // member, so it can be replaced.
    AskPassword = [](QWidget* parent, QString* password) {
        TProtectionForm dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *password = dialog.PasswordEdit->text();
        return true;
    };

    registerAtStart();
    // The window takes its remembered place and size before the toolbars
    // are placed along its sides.
    FormEnhance = new TFormEnhance(this);
    // The window's place and size are kept under this key. BringToFront, accepted file drops and a
    // 400 x 400 minimum are set before Loaded() applies the saved state.
    FormEnhance->SaveName = QStringLiteral("\\Software\\VEK Development\\Corvane Series");
    FormEnhance->SaveKey = QStringLiteral("WS");
    FormEnhance->SaveSize = true;
    FormEnhance->BringToFront = true;
    FormEnhance->SetAcceptFiles(true);
    FormEnhance->SetMinSize(QSize(400, 400));
    // Dropped files take the same path as files handed over by the instance guard: each one goes
    // through OpenFile, then the menus refresh.
    FormEnhance->OnDropFiles = [this](TFormEnhance*, const QStringList& files, const QPoint&) {
        FormEnhanceDropFiles(files);
    };
    FormEnhance->Loaded();
    loadToolbarPositions();
    StartImaging(Product.ProductName);

    HistoryList = new THistoryList(this);
    HistoryList->SetBaseMenu(ReOpenPM);
    HistoryList->SetRegKey(QStringLiteral("History"));
    // The re-open menu holds at most five files. Picking one opens it (adding it to the history
    // again) and refreshes the menus.
    HistoryList->SetMaxItems(5);
    HistoryList->SetRegPath(QStringLiteral("VEK Development\\Corvane Series\\") + Product.ProductName);
    HistoryList->OnClick = [this](QObject*, const QString& file) {
        OpenFile(file, true);
        UpdateMenus();
    };

    LoadOptions(Options, Product);

    // Paste follows what the clipboard holds, whichever program put it there.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { updatePasteCommands(!DesignWindows().isEmpty()); });
}

// The guard's callbacks are cleared first. A file handed over during teardown then finds nothing
// to call into the frame that is going away.
TMainForm::~TMainForm()
{
    if (m_guard) {
        m_guard->OnFilesReceived = nullptr;
        m_guard->CanReceiveFiles = nullptr;
    }
    // The design windows go first, while everything they call is still there.
    delete MdiArea;
    MdiArea = nullptr;
    // Cleared only when it still points here, so a later frame's pointer is not wiped.
    if (MainForm == this)
        MainForm = nullptr;
}

// ---------------------------------------------------------------------------
// Menus and toolbars

QAction* TMainForm::addAction(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut)
{
    // Each action is owned by the frame and registered under its object name. An insert with a
    // name already used replaces the earlier entry, so only the later action stays reachable
    // through enable() and connectTo.
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    // An empty sequence leaves the action with no shortcut. A null menu gives an action that is
    // registered but not in any menu.
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (menu)
        menu->addAction(a);
    m_actions.insert(name, a);
    return a;
}

void TMainForm::buildMenus()
{
    QMenuBar* bar = menuBar();
    // connectTo looks the action up by name. It must run after that action has been added: a
    // missing name gives a null sender, and no connection is made.
    auto connectTo = [this](const QString& name, auto fn) {
        connect(m_actions.value(name), &QAction::triggered, this, fn);
    };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FilePM"));
    // setShortcuts replaces the single shortcut given to addAction, so F3 and the platform's New
    // key both work. Open and Save below follow the same pattern.
    addAction(file, "NewMI", "&New...", Qt::Key_F3)->setShortcuts({Qt::Key_F3, QKeySequence::New});
    addAction(file, "OpenMI", "&Open...", Qt::Key_F8)->setShortcuts({Qt::Key_F8, QKeySequence::Open});
    addAction(file, "ImportMI", "&Import...");
    file->addSeparator();
    addAction(file, "SaveMI", "&Save", Qt::Key_F2)->setShortcuts({Qt::Key_F2, QKeySequence::Save});
    addAction(file, "SaveAsMI", "Save &As...", QKeySequence(Qt::SHIFT | Qt::Key_F2));
    addAction(file, "SaveAsTemplateMI", "Save As &Template...");
    addAction(file, "SaveAsGraphicMI", "Save As &Graphic...");
    file->addSeparator();
    addAction(file, "PrintSetupMI", "P&rinter Setup...");
    addAction(file, "PrintPreviewMI", "Print Pre&view");
    addAction(file, "PrintMI", "&Print...");
    addAction(file, "OrderMI", "Or&der Professionally Printed Copies...");
    file->addSeparator();
    addAction(file, "EditLayoutsMI", "&Edit Layouts...");
    addAction(file, "EditCurrentLayoutMI", "Edit Current La&yout...");
    addAction(file, "SwitchLayoutMI", "S&witch to Different Layout...");
    // The password separator and item start hidden. UpdateMenus enables SetPasswordMI whenever a
    // window is open, but nothing here shows it.
    QAction* pwSep = file->addSeparator();
    pwSep->setObjectName(QStringLiteral("SetPasswordSEP"));
    pwSep->setVisible(false);
    addAction(file, "SetPasswordMI", "Set Protection Pass&word...")->setVisible(false);
    file->addSeparator();
    ReOpenPM = file->addMenu(QStringLiteral("&Re-Open"));
    ReOpenPM->setObjectName(QStringLiteral("ReOpenPM"));
    file->addSeparator();
    addAction(file, "CloseMI", "&Close");
    file->addSeparator();
    addAction(file, "ExitMI", "E&xit");

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditPM"));
    addAction(edit, "UndoMI", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    addAction(edit, "RedoMI", "&Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    addAction(edit, "CutMI", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X));
    addAction(edit, "CopyMI", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    addAction(edit, "PasteMI", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addSeparator();
    // Both Ctrl+Delete and plain Delete run the command.
    addAction(edit, "DeleteMI", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Delete), QKeySequence(Qt::Key_Delete)});
    addAction(edit, "SelectAllMI", "Select A&ll", QKeySequence(Qt::CTRL | Qt::Key_A));
    // Escape is bound to Select None.
    addAction(edit, "SelectNoneMI", "Select &None", Qt::Key_Escape);
    edit->addSeparator();
    addAction(edit, "PropertiesMI", "Pr&operties...", QKeySequence(Qt::CTRL | Qt::Key_P));
    edit->addSeparator();
    addAction(edit, "BackgroundMI", "&Background...");
    QAction* dbSep = edit->addSeparator();
    dbSep->setObjectName(QStringLiteral("LinkedDBFileSEP"));
    addAction(edit, "LinkedDBFileMI", "&Linked DB File...");

    QMenu* align = bar->addMenu(QStringLiteral("&Alignment"));
    align->setObjectName(QStringLiteral("AlignmentPM"));
    addAction(align, "MarginsMI", "&Margins...", QKeySequence(Qt::CTRL | Qt::Key_M));
    align->addSeparator();
    addAction(align, "AlignMI", "&Align...");
    addAction(align, "AlignSelectedtoGridMI", "Align Selected to &Grid", QKeySequence(Qt::CTRL | Qt::Key_G));
    addAction(align, "AlignAlltoGridMI", "Align A&ll to Grid");
    align->addSeparator();
    addAction(align, "BringtoFrontMI", "Bring to &Front");
    addAction(align, "SendtoBackMI", "Send to &Back");
    align->addSeparator();
    addAction(align, "FitToMarginsMI", "F&it to Margins");

    QMenu* tool = bar->addMenu(QStringLiteral("&Tool"));
    tool->setObjectName(QStringLiteral("ToolPM"));
    m_tools = new QActionGroup(this);
    m_tools->setExclusive(true);
    // Each tool becomes a checkable action in an exclusive group, so checking one unchecks the
    // others. CurrentTool reads the tool back from whichever action is checked. A separator
    // follows Select only.
    const struct { DesignTool tool; const char* name; const char* caption; const char* hint; } tools[] = {
        {DesignTool::Select, "SelectMI", "&Select", "Selection Tool"},
        {DesignTool::Text, "TextMI", "&Text", "Text Tool"},
        {DesignTool::Graphic, "GraphicMI", "&Graphic", "Graphic Tool"},
        {DesignTool::Line, "LineMI", "&Line", "Line Tool"},
        {DesignTool::Box, "BoxMI", "&Box", "Box Tool"},
        {DesignTool::RoundBox, "RoundBoxMI", "&Round Box", "Round Box Tool"},
        {DesignTool::Ellipse, "EllipseMI", "&Ellipse", "Ellipse Tool"},
    };
    for (const auto& t : tools) {
        QAction* a = addAction(tool, t.name, t.caption);
        a->setCheckable(true);
        a->setToolTip(t.hint);
        m_tools->addAction(a);
        m_toolActions.insert(t.tool, a);
        const DesignTool which = t.tool;
        // The tool is captured by value, so each lambda keeps its own tool rather than the loop
        // variable.
        connect(a, &QAction::triggered, this, [this, which] { ToolClick(which); });
        if (t.tool == DesignTool::Select)
            tool->addSeparator();
    }
    // Select starts checked, so CurrentTool finds a checked action before any tool is picked.
    m_toolActions.value(DesignTool::Select)->setChecked(true);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewPM"));
    QMenu* toolbars = view->addMenu(QStringLiteral("&Toolbars"));
    toolbars->setObjectName(QStringLiteral("ToolbarsPM"));
    for (const auto& [name, caption] : {std::pair{"MainBarMI", "&Main"}, std::pair{"ToolsBarMI", "Tools"},
                                        std::pair{"AlignmentBarMI", "&Alignment"},
                                        std::pair{"RegionsBarMI", "&Regions"}, std::pair{"ZoomBarMI", "&Zoom"}}) {
        // All five toolbar toggles start checked.
        QAction* a = addAction(toolbars, name, caption);
        a->setCheckable(true);
        a->setChecked(true);
    }
    view->addSeparator();
    addAction(view, "ZoomInMI", "Zoom &In", QKeySequence(Qt::CTRL | Qt::Key_Equal));
    addAction(view, "ZoomOutMI", "Zoom &Out", QKeySequence(Qt::CTRL | Qt::Key_Minus));
    view->addSeparator();
    addAction(view, "SelectSourceMI", "TWAIN Source Manager...");
    view->addSeparator();
    addAction(view, "PersonalDatabaseMI", "Personal D&atabase...");
    view->addSeparator();
    addAction(view, "OptionsMI", "O&ptions...");

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("WindowPM"));
    addAction(window, "TileMI", "&Tile");
    addAction(window, "CascadeMI", "&Cascade");
    addAction(window, "ArrangeIconsMI", "&Arrange Icons");
    addAction(window, "CloseAllMI", "C&lose All");
    // The window list is rebuilt each time the menu opens, so it always matches the design windows
    // open at that moment.
    connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window, MdiArea); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpPM"));
    addAction(help, "HelpTopicsMI", "&Help Topics");
    addAction(help, "NetMessagesMI", "&Net Messages");
    help->addSeparator();
    QMenu* web = help->addMenu(QStringLiteral("&Web"));
    web->setObjectName(QStringLiteral("WebPM"));
    addAction(web, "HomePageMI", "&Home Page");
    addAction(web, "ProductsMI", "&More FREE Downloads");
    web->addSeparator();
    addAction(web, "ProductHomePageMI", Product.ProductName + QStringLiteral(" Home Page"));
    addAction(web, "SupportMI", "&Support Options");
    web->addSeparator();
    addAction(web, "CheckforUpdatesMI", "Check for &Updates");
    help->addSeparator();
    addAction(help, "AboutMI", "&About");

    // The context menu holds copies of commands. Each copy forwards its trigger to its twin in the
    // main menus, so every handler is connected once. Entries with null names become separators.
    // UpdateMenus enables each copy by its own "PM" name, next to its twin.
    ObjectPopup = new QMenu(this);
    ObjectPopup->setObjectName(QStringLiteral("ObjectPopup"));
    QMenu* alignSub = ObjectPopup->addMenu(QStringLiteral("Align"));
    const struct { const char* name; const char* caption; const char* twin; } popup[] = {
        {"PMAlignMI", "Align...", "AlignMI"},
        {"PMAlignSelectedtoGridMI", "Align Selected To Grid", "AlignSelectedtoGridMI"},
        {"PMAlignAlltoGridMI", "Align All To Grid", "AlignAlltoGridMI"},
        {"PMFitToMarginsMI", "Fit To Margins", "FitToMarginsMI"},
        {nullptr, nullptr, nullptr},
        {"PMSendtoBackMI", "Send To Back", "SendtoBackMI"},
        {"PMBringtoFrontMI", "Bring To Front", "BringtoFrontMI"},
    };
    for (const auto& p : popup) {
        if (!p.name) {
            alignSub->addSeparator();
            continue;
        }
        QAction* a = addAction(alignSub, p.name, p.caption);
        // The twin must already exist in m_actions. Every twin named in these tables is added
        // earlier in this method.
        connect(a, &QAction::triggered, m_actions.value(p.twin), &QAction::trigger);
    }
    const struct { const char* name; const char* caption; const char* twin; } items[] = {
        {nullptr, nullptr, nullptr},         {"PMUndoMI", "Undo", "UndoMI"},   {"PMRedoMI", "Redo", "RedoMI"},
        {nullptr, nullptr, nullptr},         {"PMCutMI", "Cut", "CutMI"},      {"PMCopyMI", "Copy", "CopyMI"},
        {"PMPasteMI", "Paste", "PasteMI"},   {nullptr, nullptr, nullptr},      {"PMDeleteMI", "Delete", "DeleteMI"},
        {"PMSelectAllMI", "Select All", "SelectAllMI"}, {"PMSelectNoneMI", "Select None", "SelectNoneMI"},
        {nullptr, nullptr, nullptr},         {"PMPropertiesMI", "Properties...", "PropertiesMI"},
    };
    for (const auto& p : items) {
        if (!p.name) {
            ObjectPopup->addSeparator();
            continue;
        }
        QAction* a = addAction(ObjectPopup, p.name, p.caption);
        connect(a, &QAction::triggered, m_actions.value(p.twin), &QAction::trigger);
    }

    // From here on every name has been added, so each connectTo finds its action.
    connectTo("NewMI", &TMainForm::NewMIClick);
    connectTo("OpenMI", &TMainForm::OpenMIClick);
    connectTo("ImportMI", &TMainForm::ImportMIClick);
    connectTo("SaveMI", [this] { SaveMIClick(false); });
    connectTo("SaveAsMI", [this] { SaveMIClick(true); });
    connectTo("SaveAsTemplateMI", &TMainForm::SaveAsTemplateMIClick);
    connectTo("SaveAsGraphicMI", &TMainForm::SaveAsGraphicMIClick);
    connectTo("OrderMI", &TMainForm::OrderMIClick);
    connectTo("EditLayoutsMI", &TMainForm::EditLayoutsMIClick);
    connectTo("EditCurrentLayoutMI", &TMainForm::EditCurrentLayoutMIClick);
    connectTo("CloseMI", &TMainForm::CloseMIClick);
    connectTo("ExitMI", [this] { close(); });
    connectTo("UndoMI", &TMainForm::UndoMIClick);
    connectTo("RedoMI", &TMainForm::RedoMIClick);
    connectTo("CutMI", &TMainForm::CutMIClick);
    connectTo("CopyMI", &TMainForm::CopyMIClick);
    connectTo("PasteMI", &TMainForm::PasteMIClick);
    connectTo("SwitchLayoutMI", &TMainForm::SwitchLayoutMIClick);
    connectTo("DeleteMI", &TMainForm::DeleteMIClick);
    connectTo("SelectAllMI", &TMainForm::SelectAllMIClick);
    connectTo("SelectNoneMI", &TMainForm::SelectNoneMIClick);
    connectTo("LinkedDBFileMI", &TMainForm::LinkedDBFileMIClick);
    connectTo("PropertiesMI", &TMainForm::PropertiesMIClick);
    connectTo("BringtoFrontMI", &TMainForm::BringtoFrontMIClick);
    connectTo("SendtoBackMI", &TMainForm::SendtoBackMIClick);
    connectTo("ZoomInMI", &TMainForm::ZoomInMIClick);
    connectTo("ZoomOutMI", &TMainForm::ZoomOutMIClick);
    connectTo("OptionsMI", &TMainForm::OptionsMIClick);
    connectTo("PersonalDatabaseMI", [this] {
        TPDBForm form(this);
        form.exec();
    });
    connectTo("SelectSourceMI", [this] { SelectTwainSource(this); });
    connectTo("TileMI", [this] { MdiArea->tileSubWindows(); });
    connectTo("CascadeMI", [this] { Cascade(MdiArea); });
    connectTo("ArrangeIconsMI", [this] { ArrangeIcons(MdiArea); });
    connectTo("CloseAllMI", &TMainForm::CloseAllMIClick);
    connectTo("HomePageMI", [this] { WebPageClick(0); });
    connectTo("ProductsMI", [this] { WebPageClick(1); });
    connectTo("ProductHomePageMI", [this] { WebPageClick(2); });
    connectTo("SupportMI", [this] { WebPageClick(3); });
    connectTo("CheckforUpdatesMI", [this] { WebPageClick(5); });
    connectTo("NetMessagesMI", [this] { ShowNetMessages(this, Product, true); });
    connectTo("AboutMI", [this] { ShowAbout(this, Product); });
    connectTo("HelpTopicsMI", [this] { help::ShowHelpTopics(this); });
    connectTo("PrintMI", &TMainForm::PrintMIClick);
    connectTo("PrintPreviewMI", &TMainForm::PrintPreviewMIClick);
    connectTo("PrintSetupMI", &TMainForm::PrintSetupMIClick);
    // Disabled from the start. enable() also keeps these names off on every later UpdateMenus.
    for (const QString& name : kUnavailable)
        if (QAction* a = m_actions.value(name))
            a->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Start-up

QString TMainForm::iconTheme()
{
    // The hicolor theme folder below the program folder. It is used for the window icon and for
    // the desktop registration.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/icons/hicolor");
}

void TMainForm::registerAtStart()
{
    // The folder is written with native separators. The executable path goes into the icon and
    // open-command entries.
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString exe = QCoreApplication::applicationFilePath();
    // The help file: the built help's table of contents, named relative to
    // the program folder.
    const QString helpFile = help::HelpFileName();
    // If openKey returns false, only its own entry is skipped. An exception ends the whole block,
    // so every entry after the failing one stays unwritten.
    try {
        reg::Registry r(reg::Root::LocalMachine);
        if (r.openKey(QStringLiteral("\\Software\\VEK Development\\Corvane Series\\") + Product.ProductName, true))
            r.writeString(QStringLiteral("InstallDir"), folder);
        if (r.openKey(QStringLiteral("\\Software\\Microsoft\\Windows\\Help"), true))
            r.writeString(helpFile, folder);
        reg::Registry c(reg::Root::ClassesRoot);
        if (c.openKey(QStringLiteral("\\QUIL.2000.Document"), true))
            c.writeString(QString(), Product.ProductName + QStringLiteral(" Document"));
        if (c.openKey(QStringLiteral("\\QUIL.2000.Document\\DefaultIcon"), true))
            c.writeString(QString(), exe + QStringLiteral(",0"));
        if (c.openKey(QStringLiteral("\\QUIL.2000.Document\\Shell\\Open\\Command"), true))
            c.writeString(QString(), exe + QStringLiteral(" \"%1\""));
        if (c.openKey(QStringLiteral("\\.qul"), true))
            c.writeString(QString(), QStringLiteral("QUIL.2000.Document"));
    } catch (const std::exception&) {
        // Entries that cannot be written are skipped silently.
    }

    // The freedesktop way: the document types, the program's icons and menu
    // entry, and the program as the default application of its documents,
    // so that designs open from the file manager. Whatever cannot be done
    // is logged; the program goes on.
    const desktop::Outcome outcome = desktop::Install(desktop::UserTarget(Product.ProductName, exe, iconTheme()));
    // Each problem reported by the desktop install becomes a warning, and start-up goes on.
    for (const QString& problem : outcome.problems)
        qWarning("Desktop registration: %s", qPrintable(problem));
}

// Only the first show does this work. Later shows, such as restoring from minimised, just refresh
// the menus through the base path.
void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // Files given at start take precedence: when there are any, the design wizard is not offered,
    // even if the option asks for it.
    if (!m_startFiles.isEmpty()) {
        for (const QString& f : m_startFiles)
            OpenFile(f, true);
    } else if (Options.ShowDesignWizard) {
        StartupTimer.start();
    }
    UpdateMenus();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    {
        // While the windows close, m_closing is true, so CanReceiveFiles refuses handed-over
        // files. The rollback restores the flag when the block ends, including on the early
        // return.
        const QScopedValueRollback<bool> closing(m_closing, true);
        for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
            // One window refusing to close (for example, the user cancels its save question)
            // cancels the whole close. Windows that already closed stay closed.
            if (!sub->close()) {
                e->ignore();
                return;
            }
        }
    }
    if (m_guard) {
        // Files handed over meanwhile keep the program running: they open
        // now. Otherwise later copies no longer reach a program that ends.
        if (m_guard->HasPendingFiles()) {
            e->ignore();
            return;
        }
        // Receiving stops only once nothing is pending and the frame is sure to close.
        m_guard->StopReceiving();
    }
    // The toolbar places and the history are saved only after every window has closed, so a
    // cancelled close writes neither.
    saveToolbarPositions();
    try {
        HistoryList->SaveToRegistry();
    } catch (const std::exception&) {
        // The list is not kept when the settings cannot be written.
    }
    e->accept();
    // The program ends with its main window: windows that stand on their own
    // (the help window, once the window it was opened from has gone) close
    // with it rather than keep the program running without it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only visible windows without a parent close here. Dialogs owned by the frame go with it
        // anyway.
        if (w != this && !w->parentWidget() && w->isVisible())
            w->close();
    }
}

// ---------------------------------------------------------------------------
// Design windows

QList<TMDIChildForm*> TMainForm::DesignWindows() const
{
    // Empty once the destructor has deleted the MDI area. Otherwise the list holds the design
    // windows in the area's default order, skipping sub-windows that hold something else.
    QList<TMDIChildForm*> out;
    if (!MdiArea)
        return out;
    for (QMdiSubWindow* sub : MdiArea->subWindowList())
        if (auto* w = qobject_cast<TMDIChildForm*>(sub->widget()))
            out << w;
    return out;
}

// Null when no design window is open, or when the chosen sub-window does not hold a design.
TMDIChildForm* TMainForm::ActiveDesign() const
{
    QMdiSubWindow* sub = MdiArea->activeSubWindow();
    if (!sub) {
        // Offscreen and before activation: the last window made.
        const QList<QMdiSubWindow*> all = MdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        // In activation-history order the last entry is the most recently activated window, or the
        // newest one if none has been activated yet.
        sub = all.isEmpty() ? nullptr : all.last();
    }
    return sub ? qobject_cast<TMDIChildForm*>(sub->widget()) : nullptr;
}

// A linear search over the sub-windows. It returns null for a widget not shown in the area.
QMdiSubWindow* TMainForm::subWindowOf(TMDIChildForm* w) const
{
    for (QMdiSubWindow* sub : MdiArea->subWindowList())
        if (sub->widget() == w)
            return sub;
    return nullptr;
}

// With no active window a new one opens maximised. After that, each new window copies the
// maximised state of the active one.
bool TMainForm::NewWindowMaximised() const
{
    QMdiSubWindow* sub = MdiArea->activeSubWindow();
    return !sub || sub->isMaximized();
}

TMDIChildForm* TMainForm::CreateDesignWindow(int untitledNumber, DesignWizardData* wizardData,
                                             const QString& fileName, const LayoutRecord* layout)
{
    // The maximised state is read before the new window is added, because afterwards the new
    // window may be the one the check sees.
    const bool maximised = NewWindowMaximised();
    // A window that cannot be filled gives the focus back to the one that
    // had it, so the next command goes where the user expects.
    const QPointer<QMdiSubWindow> before = MdiArea->activeSubWindow();
    auto* w = new TMDIChildForm(this, maximised, untitledNumber, wizardData, fileName, layout);
    QMdiSubWindow* sub = MdiArea->addSubWindow(w);
    // Closing a sub-window deletes it together with its design window, so a refused window is gone
    // after close().
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(600, 450);
    if (!w->FormCreate()) {
        // The refused window is marked unmodified, so closing it does not ask to save a design
        // that was never loaded.
        w->Modified = false;
        sub->close();
        // The QPointer is null if the window that had the focus has gone meanwhile. Activation is
        // then left as it is.
        if (before)
            MdiArea->setActiveSubWindow(before);
        return nullptr;
    }
    if (maximised)
        sub->showMaximized();
    else
        sub->show();
    MdiArea->setActiveSubWindow(sub);
    // FormActivate is called here as well as from windowActivated, so the new design is activated
    // even if the area signals nothing.
    w->FormActivate();
    return w;
}

void TMainForm::windowActivated(QMdiSubWindow* sub)
{
    // A null sub-window means no design is active, for example while the frame is in the
    // background. The last design keeps its state.
    if (!sub)
        return;
    if (auto* w = qobject_cast<TMDIChildForm*>(sub->widget()))
        w->FormActivate();
}

void TMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // The frame is active again (a dialog has closed). The control that had
    // the focus may have been hidden meanwhile (the property editor hides
    // its pages when a save empties the selection); the next control of the
    // frame would then take the focus, which may lie in another design's
    // window and make that design the active one. The focus goes back to
    // the design the user was working on instead.
    QWidget* focus = focusWidget();
    // A focus widget that can still be used is left alone. Only a hidden, disabled or missing one
    // sends the focus back to the design.
    if (focus && focus->isVisible() && focus->isEnabled())
        return;
    if (TMDIChildForm* w = ActiveDesign())
        w->ScrollBox->setFocus(Qt::ActiveWindowFocusReason);
}

void TMainForm::OpenFile(const QString& fileName, bool addToHistory)
{
    // The same file, by whatever path; names differing only in case are
    // other files. A file that is gone is known by its path.
    const QFileInfo wanted(fileName);
    // Windows without a file name are untitled designs and can never match a path.
    for (TMDIChildForm* w : DesignWindows()) {
        if (w->FileName.isEmpty())
            continue;
        const QFileInfo open(w->FileName);
        // Canonical paths resolve "..", "." and symbolic links, but they are empty for files that
        // do not exist. Missing files are therefore matched by absolute path, so "dir/../card.qul"
        // and "card.qul" in the same folder still count as one file.
        const bool same = wanted.exists() ? open.canonicalFilePath() == wanted.canonicalFilePath()
                                          : open.absoluteFilePath() == wanted.absoluteFilePath();
        if (same) {
            MdiArea->setActiveSubWindow(subWindowOf(w));
            return;
        }
    }
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot, and the comparison is case-sensitive. "card.qul" gives ".qul"
    // and opens; "CARD.QUL" and a name with no dot are both refused with the message.
    const QString ext = dot < 0 ? QString() : base.mid(dot);
    if (ext != QStringLiteral(".qul") && ext != QStringLiteral(".cct")) {
        Prompter::info(this, QStringLiteral("Dropping a file here will open it for editing.\n\nPlease be sure to drop "
                                            "a design file or template and not a graphic or other file."));
        return;
    }
    // The absolute path goes to the window and to the history, so a relative name from the command
    // line still points to the same file later.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    TMDIChildForm* w = CreateDesignWindow(0, nullptr, path, nullptr);
    // Files that could not be read are not offered again.
    if (addToHistory && w)
        AddToHistory(path);
}

void TMainForm::AddToHistory(const QString& fileName)
{
    // An empty name is never added to the history.
    if (!fileName.isEmpty())
        HistoryList->AddFilename(fileName, QString());
}

void TMainForm::FormEnhanceDropFiles(const QStringList& files)
{
    // Every file is tried in turn. A refused or unreadable one does not stop the rest.
    for (const QString& f : files)
        OpenFile(f, true);
    UpdateMenus();
}

void TMainForm::SetInstanceGuard(TJustOne* guard)
{
    m_guard = guard;
    guard->SetWindow(this);
    // A design opened in the middle of something would come up under it, and
    // become the design that what is under way goes on with.
    guard->CanReceiveFiles = [this] {
        // Files are refused while the frame is closing, while a modal dialog is up, and inside any
        // nested event loop. Loop level 1 is the main loop alone; a menu or dialog running its own
        // loop raises it above 1.
        return !m_closing && !QApplication::activeModalWidget() && QThread::currentThread()->loopLevel() <= 1;
    };
    // Accepted files take the same path as dropped files.
    guard->OnFilesReceived = [this](TJustOne*, const QStringList& files) { FormEnhanceDropFiles(files); };
}

bool TMainForm::DesignNeedsPassword(bool forApply) const
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return false;
    // For applying a change to an object, only the first selected object's lock counts. With no
    // selection, or an unlocked first object, no password is needed.
    if (forApply) {
        const QList<ObjectControl*> sel = w->SelectedObjects();
        if (sel.isEmpty() || !sel.first()->record() || !sel.first()->record()->isLocked())
            return false;
    }
    // Without forApply, any design that is not unlocked needs the password.
    return !w->IsDesignUnlocked();
}

bool TMainForm::CheckDesignUnlocked(bool forApply)
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return false;
    if (!DesignNeedsPassword(forApply))
        return true;
    // The prompt is asked again after each wrong password. Cancelling, or having no AskPassword
    // set, returns false. The last entry stays in EnteredPassword even when it was wrong.
    for (;;) {
        QString password;
        if (!AskPassword || !AskPassword(this, &password))
            return false;
        w->EnteredPassword = password;
        if (w->IsDesignUnlocked())
            return true;
        Prompter::info(this, QStringLiteral("Invalid Password.\n\nPlease enter the correct password."));
    }
}

// ---------------------------------------------------------------------------
// Tools, status bar, lists

DesignTool TMainForm::CurrentTool() const
{
    // The first checked tool wins. The group is exclusive, so at most one is checked; Select is
    // the fallback when none is.
    for (auto it = m_toolActions.constBegin(); it != m_toolActions.constEnd(); ++it)
        if (it.value()->isChecked())
            return it.key();
    return DesignTool::Select;
}

// setChecked emits toggled but not triggered, so pressing a tool here does not run ToolClick
// again.
void TMainForm::PressTool(DesignTool tool) { m_toolActions.value(tool)->setChecked(true); }

void TMainForm::SetStatus(int panel, const QString& text)
{
    // Panels outside 0 to 2 are ignored, and Status returns an empty text for them.
    if (panel >= 0 && panel < 3)
        m_status[panel]->setText(text);
}

QString TMainForm::Status(int panel) const { return panel >= 0 && panel < 3 ? m_status[panel]->text() : QString(); }

void TMainForm::FillRegionList(const QStringList& names, int index)
{
    // The flag stays raised while the list is refilled, so RegionComboChange ignores the index
    // changes made by clear, addItems and setCurrentIndex. The earlier value is restored rather
    // than false, so a nested call leaves the outer caller's flag as it was.
    const bool was = PropertyEditorUpdating;
    PropertyEditorUpdating = true;
    RegionCombo->clear();
    RegionCombo->addItems(names);
    RegionCombo->setCurrentIndex(index);
    PropertyEditorUpdating = was;
}

Graphic TMainForm::BaseImage(int stockType) const { return stockOutline(stockType); }

// ---------------------------------------------------------------------------
// Menu state

void TMainForm::enable(const QString& name, bool on)
{
    // Unknown names are ignored. This covers toolbar button names that are not registered in
    // m_actions.
    if (QAction* a = m_actions.value(name))
        a->setEnabled(on && !kUnavailable.contains(name));
}

void TMainForm::updatePasteCommands(bool anyWindow)
{
    // Paste needs an open design window and clipboard data that ClipboardCanPaste accepts,
    // whichever program put it there.
    const bool paste = anyWindow && ClipboardCanPaste(QGuiApplication::clipboard()->mimeData());
    enable("PasteMI", paste);
    enable("PMPasteMI", paste);
}

void TMainForm::UpdateMenus()
{
    const QList<TMDIChildForm*> windows = DesignWindows();
    TMDIChildForm* w = ActiveDesign();
    // The three counts decide everything below. Window commands need n > 0, selection commands
    // need s > 0, Select All needs c > 0, Properties needs exactly one selected object, and group
    // alignment needs two or more. With two objects selected, Properties is off and the group
    // buttons are on.
    const int n = static_cast<int>(windows.size());
    const int s = w ? static_cast<int>(w->SelectedObjects().size()) : 0;
    const int c = w ? static_cast<int>(ObjectControls(w->CardPanel).size()) : 0;

    // With no window open, the status panels, the zoom text and the object list are cleared, and
    // the region box shows no entry.
    if (n == 0) {
        for (int i = 0; i < 3; ++i)
            m_status[i]->clear();
        ZoomCombo->setCurrentText(QString());
        ObjectCombo->clear();
        RegionCombo->setCurrentIndex(-1);
    } else if (w) {
        ZoomCombo->setCurrentText(QString::number(w->Zoom));
    }

    // Save needs a design with unsaved changes. Save As and the other window commands below need
    // only an open window.
    enable("SaveMI", w && w->Modified);
    for (const char* name : {"SaveAsMI", "SaveAsTemplateMI", "SaveAsGraphicMI", "OrderMI", "EditCurrentLayoutMI",
                             "SwitchLayoutMI", "SetPasswordMI", "CloseMI", "LinkedDBFileMI", "MarginsMI", "PrintMI",
                             "PrintPreviewMI", "BackgroundMI", "ZoomInMI", "ZoomOutMI", "ZoomBtn", "TileMI",
                             "CascadeMI", "ArrangeIconsMI", "CloseAllMI", "SelectMI", "TextMI", "GraphicMI",
                             "LineMI", "BoxMI", "RoundBoxMI", "EllipseMI"})
        enable(name, n > 0);
    ZoomCombo->setEnabled(n > 0);
    ObjectCombo->setEnabled(n > 0);
    RegionCombo->setEnabled(n > 0);
    const bool canUndo = w && w->CanUndoChange();
    const bool canRedo = w && w->CanRedoChange();
    enable("UndoMI", canUndo);
    enable("PMUndoMI", canUndo);
    enable("RedoMI", canRedo);
    enable("PMRedoMI", canRedo);
    for (const char* name : {"CutMI", "PMCutMI", "CopyMI", "PMCopyMI", "DeleteMI", "PMDeleteMI", "SelectNoneMI",
                             "PMSelectNoneMI", "AlignMI", "PMAlignMI", "AlignSelectedtoGridMI",
                             "PMAlignSelectedtoGridMI", "BringtoFrontMI", "PMBringtoFrontMI", "SendtoBackMI",
                             "PMSendtoBackMI", "FitToMarginsMI", "PMFitToMarginsMI", "AlignLeftBtn",
                             "AlignHCenterBtn", "AlignRightBtn", "AlignTopBtn", "AlignVCenterBtn", "AlignBottomBtn"})
        enable(name, s > 0);
    updatePasteCommands(n > 0);
    for (const char* name : {"SelectAllMI", "PMSelectAllMI", "AlignAlltoGridMI", "PMAlignAlltoGridMI"})
        enable(name, c > 0);
    enable("PropertiesMI", s == 1);
    enable("PMPropertiesMI", s == 1);
    for (const char* name : {"AlignGroupLeftBtn", "AlignGroupHCenterBtn", "AlignGroupRightBtn", "AlignGroupHSpaceBtn",
                             "AlignGroupTopBtn", "AlignGroupVCenterBtn", "AlignGroupBottomBtn", "AlignGroupVSpaceBtn"})
        enable(name, s > 1);
    enable("SelectSourceMI", IsTwainAvailable());
    // The property editor follows the selection of the active window.
    if (PropertyEditor)
        PropertyEditor->SelectionChanged(w);
}

// ---------------------------------------------------------------------------
// Commands

void TMainForm::NewMIClick()
{
    DesignWizardData data;
    LayoutRecord layout;
    bool ok = false;
    {
        // The wizard lives in its own block, so it is destroyed before the layouts dialog or the
        // Open dialog appears. ExecDesignWizard, when set, runs the wizard in place of exec().
        TDesignWizardForm wizard(this, &data, Options.MetricUnits, QString(), Options.ReduceColor);
        ok = ExecDesignWizard ? ExecDesignWizard(wizard) : wizard.exec() == QDialog::Accepted;
    }
    TMDIChildForm* created = nullptr;
    // Choice 1 is handled whether the wizard ended with OK or Cancel. Cancelling the layouts
    // dialog ends the command with no window.
    if (data.Choice == 1) {
        // A blank design on a layout, whether the wizard ended with OK or Cancel.
        TLayoutsForm dialog(this, Options.MetricUnits, &layout);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The untitled number is used up even when the window cannot be created, so numbers may
        // skip.
        created = CreateDesignWindow(NextUntitledNumber++, nullptr, QString(), &layout);
    } else if (ok && data.Choice == 0) {
        // Choice 0 creates a design from the wizard's data, on the template file it chose.
        created = CreateDesignWindow(NextUntitledNumber++, &data, data.TemplateFile, nullptr);
    } else if (ok && data.Choice == 2) {
        OpenMIClick();
    }
    if (created)
        UpdateMenus();
}

void TMainForm::OpenMIClick()
{
    // The dialog is made once and kept. Its title, filter, folder and name are reset on every use,
    // so the last choice is not preselected.
    if (!CardOpenDialog) {
        CardOpenDialog = new TPreviewDialog(this);
        CardOpenDialog->setObjectName(QStringLiteral("CardOpenDialog"));
        CardOpenDialog->setOption(QFileDialog::ReadOnly);
        CardOpenDialog->OnDrawPreview = [this](TPreviewDialog* sender, const QString& fileName, QPainter& canvas,
                                               const QRect& rect, bool& valid) {
            CardOpenDialogDrawPreview(sender, fileName, canvas, rect, valid);
        };
    }
    CardOpenDialog->Title = QStringLiteral("Open");
    CardOpenDialog->Filter = kDesignFilter;
    CardOpenDialog->InitialDir = DocumentsFolder(Options);
    CardOpenDialog->FileName.clear();
    if (!CardOpenDialog->Execute())
        return;
    OpenFile(CardOpenDialog->FileName, true);
    UpdateMenus();
}

void TMainForm::CardOpenDialogDrawPreview(TPreviewDialog*, const QString& fileName, QPainter& canvas,
                                          const QRect& rect, bool& valid)
{
    // The preview draws the design over the same stock outline that design windows lay under the
    // card.
    valid = DrawDesignPreview(fileName, canvas, rect, [this](int stockType) { return BaseImage(stockType); });
}

void TMainForm::ImportMIClick()
{
    const QString name = Prompter::instance().openFileName(this, QStringLiteral("Import"), DocumentsFolder(Options),
                                                           QStringLiteral("Marrowby Files (*.mrb)"));
    if (name.isEmpty())
        return;
    // An imported file opens as a new untitled design. It is not added to the re-open list.
    if (CreateDesignWindow(NextUntitledNumber++, nullptr, name, nullptr))
        UpdateMenus();
}

void TMainForm::SaveMIClick(bool saveAs)
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return;
    // SaveDesign returns the path it wrote, or an empty string when the save was cancelled or
    // failed, so only real saves reach the history.
    const QString saved = w->SaveDesign(saveAs);
    if (!saved.isEmpty())
        AddToHistory(saved);
    UpdateMenus();
}

void TMainForm::EditLayoutsMIClick()
{
    // Without a result record, the dialog only edits and saves layout groups; OK hands nothing
    // back.
    TLayoutsForm dialog(this, Options.MetricUnits, nullptr);
    dialog.exec();
}

void TMainForm::EditCurrentLayoutMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->EditCurrentLayout();
        UpdateMenus();
    }
}

void TMainForm::CloseMIClick()
{
    // With no active sub-window, the design from ActiveDesign's activation-history fallback is
    // closed. Its sub-window always exists, because ActiveDesign took it from the same list.
    if (QMdiSubWindow* sub = MdiArea->activeSubWindow())
        sub->close();
    else if (TMDIChildForm* w = ActiveDesign())
        subWindowOf(w)->close();
}

void TMainForm::CloseAllMIClick()
{
    // Every window of the list as it was at the start is asked in turn; a
    // window kept open (its question cancelled, its save not done) stops
    // the command there, as it stops File > Exit.
    const QList<QMdiSubWindow*> all = MdiArea->subWindowList();
    // QPointer skips windows deleted while earlier ones closed.
    for (const QPointer<QMdiSubWindow>& sub : QList<QPointer<QMdiSubWindow>>(all.begin(), all.end()))
        if (sub && !sub->close())
            break;
    UpdateMenus();
}

void TMainForm::UndoMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->UndoChange();
        UpdateMenus();
    }
}

void TMainForm::RedoMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->RedoChange();
        UpdateMenus();
    }
}

void TMainForm::CutMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    // The lock check comes first, so a refused password leaves the clipboard as it was and deletes
    // nothing.
    if (!w || !CheckDesignUnlocked(false))
        return;
    CopyToClipboard(*w);
    w->DeleteSelectedObjects();
    UpdateMenus();
}

void TMainForm::CopyMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        CopyToClipboard(*w);
        UpdateMenus();
    }
}

void TMainForm::PasteMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    // The menus are refreshed only when at least one object was pasted.
    if (PasteFromClipboard(*w) > 0)
        UpdateMenus();
}

void TMainForm::SwitchLayoutMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    // Switching the layout changes the design, so it needs the password like any other edit.
    if (!w || !CheckDesignUnlocked(false))
        return;
    LayoutRecord layout;
    TLayoutsForm dialog(this, Options.MetricUnits, &layout);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The menus refresh after the new layout is in place.
    SwitchLayout(*this, *w, layout);
    UpdateMenus();
}

void TMainForm::DeleteMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    // With the option on, anything other than Yes keeps the selection.
    if (Options.PromptOnDelete
        && Prompter::ask(this, QStringLiteral("Delete the selected object(s).\n\nAre your sure?")) != QMessageBox::Yes)
        return;
    w->DeleteSelectedObjects();
    UpdateMenus();
}

void TMainForm::SelectAllMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->SelectAllObjects();
        UpdateMenus();
    }
}

void TMainForm::SelectNoneMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->ClearSelection();
        UpdateMenus();
    }
}

void TMainForm::LinkedDBFileMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->LinkDBFile();
        UpdateMenus();
    }
}

void TMainForm::BringtoFrontMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    // The selected objects change their stacking order, and the design is marked modified, so Save
    // becomes available.
    w->Handles->BringToFront();
    w->SetModified(true);
    UpdateMenus();
}

void TMainForm::SendtoBackMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->Handles->SendToBack();
    w->SetModified(true);
    UpdateMenus();
}

void TMainForm::ZoomInMIClick()
{
    if (TMDIChildForm* w = ActiveDesign())
        ZoomCombo->setCurrentText(QString::number(w->SetZoom(10, true)));
    UpdateMenus();
}

void TMainForm::ZoomOutMIClick()
{
    if (TMDIChildForm* w = ActiveDesign())
        ZoomCombo->setCurrentText(QString::number(w->SetZoom(-10, true)));
    UpdateMenus();
}

void TMainForm::ZoomBtnClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return;
    bool ok = false;
    const QString typed = ZoomCombo->currentText().trimmed();
    const int value = typed.toInt(&ok);
    // The typed text must be a whole number from kMinZoom to kMaxZoom. Text like "12x" fails toInt
    // and is refused the same way an out-of-range number is.
    if (!ok || value < kMinZoom || value > kMaxZoom) {
        // Refused: the design keeps its zoom and the box shows it again.
        ZoomCombo->setCurrentText(QString::number(w->Zoom));
        Prompter::error(this, QStringLiteral("'%1' is not a zoom this program offers.\n\nPlease type a whole number "
                                             "from %2 to %3.")
                                  .arg(typed)
                                  .arg(kMinZoom)
                                  .arg(kMaxZoom));
        return;
    }
    ZoomCombo->setCurrentText(QString::number(w->SetZoom(value, false)));
    UpdateMenus();
}

void TMainForm::OptionsMIClick()
{
    TConfigForm dialog(this, &Options);
    // Cancelling leaves the open designs alone.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // A failed save is reported, but the open designs still take the new options below.
        SaveOptions(Options, Product);
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
    // The grid, units and snap settings of every open design follow the
    // options.
    for (TMDIChildForm* w : DesignWindows())
        w->ApplyOptions(Options);
    UpdateMenus();
}

void TMainForm::ToolClick(DesignTool tool)
{
    // The selection is cleared first, whichever tool is picked.
    SelectNoneMIClick();
    // Drawing tools change the design, so a locked design needs the password. Refusing puts the
    // Select tool back.
    if (tool != DesignTool::Select && ActiveDesign() && !CheckDesignUnlocked(false))
        PressTool(DesignTool::Select);
}

void TMainForm::RegionComboChange(int index)
{
    if (PropertyEditorUpdating)
        return;
    if (TMDIChildForm* w = ActiveDesign()) {
        // A refused region refills the box with its own items and the window's RegionIndex, so the
        // box shows the region actually in use.
        if (!w->SelectRegion(index))
            FillRegionList([this] {
                QStringList l;
                for (int i = 0; i < RegionCombo->count(); ++i)
                    l << RegionCombo->itemText(i);
                return l;
            }(), w->RegionIndex);
        UpdateMenus();
    }
}

void TMainForm::ObjectComboChange(int index)
{
    if (PropertyEditorUpdating)
        return;
    TMDIChildForm* w = ActiveDesign();
    // Index -1 comes from clearing the box and selects nothing.
    if (!w || index < 0)
        return;
    // Each item's data holds its object control. Items without one are ignored.
    auto* c = qobject_cast<ObjectControl*>(ObjectCombo->itemData(index).value<QObject*>());
    if (!c)
        return;
    // The chosen object replaces the whole selection, and the property editor shows it.
    w->ClearSelection();
    w->Handles->Attach(c);
    w->LockSelectionToObjects();
    w->FillPropertyEditor(false);
    UpdateMenus();
}

void TMainForm::WebPageClick(int index) { OpenWebPage(Product, index); }

// ---------------------------------------------------------------------------
// Templates and picture export

void TMainForm::SaveAsTemplateMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return;
    // A template is a design file the program opens again: it joins the
    // re-open list.
    if (w->SaveDesignAsTemplate())
        AddToHistory(w->FileName);
    UpdateMenus();
}

void TMainForm::OrderMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return;
    try {
        // The design window hands over the design file to order from. The ordering wizard then
        // runs modally on that file. Exceptions from either are reported rather than let through.
        w->OrderPrintedCopies([this](const QString& designFile) {
            TOWMainForm wizard(this);
            wizard.SetDesignFile(designFile);
            wizard.exec();
        });
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
    UpdateMenus();
}

void TMainForm::SaveAsGraphicMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w)
        return;
    // A picture file is not a design, so it stays out of the re-open list.
    try {
        // Failures come back as exceptions and are reported in a message.
        w->SaveDesignAsGraphic();
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
    UpdateMenus();
}

// ---------------------------------------------------------------------------
// Printing

QPrinter* TMainForm::Printer()
{
    // The printer is made once, at high resolution. Its settings then last for the rest of the
    // run.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TMainForm::PrintMIClick()
{
    if (TMDIChildForm* w = ActiveDesign())
        w->PrintDesign(false);
}

void TMainForm::PrintPreviewMIClick()
{
    if (TMDIChildForm* w = ActiveDesign())
        w->PrintDesign(true);
}

void TMainForm::PrintSetupMIClick()
{
    const TMDIChildForm* w = ActiveDesign();
    // The proposed print file uses the active design's file name and caption when there is a
    // design, and empty ones otherwise. Both cases start from the last print folder.
    const QString proposal = w ? PrintFileProposal(w->FileName, w->windowTitle(), LastPrintFolder())
                               : PrintFileProposal(QString(), QString(), LastPrintFolder());
    QPrinter* printer = Printer();
    // The printer keeps what the user chose here for as long as the program
    // runs. When printing sets the paper and orientation from the layout,
    // the dialog shows those of the active design; otherwise the user's own.
    const QPageLayout kept = printer->pageLayout();
    // The printer's current orientation is passed as a hint when the design's sheet is worked out
    // and applied.
    if (w && Options.SetOrientation)
        ApplySheetToPrinter(ComputePrintSheet(w->Layout, Options.SetOrientation,
                                              kept.orientation() == QPageLayout::Landscape),
                            Options.SetOrientation, *printer);
    // Cancelling the setup puts back the page layout the printer had before, undoing the sheet
    // applied just above.
    if (!Prompter::instance().printerSetup(this, printer, proposal))
        printer->setPageLayout(kept);
}

void TMainForm::PropertiesMIClick()
{
    // The dock is shown, and raised when floating so it is not left behind the frame. The focus
    // goes to its pages, so the keyboard works there at once.
    PropertyEditorWindow->setVisible(true);
    if (PropertyEditorWindow->Floating())
        PropertyEditorWindow->window()->raise();
    PropertyEditor->PropertyEditorPageControl->setFocus();
}
