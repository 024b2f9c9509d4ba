// The frame's docks, toolbars and property editor window, and where they
// are kept between runs.
#include "Main.h"

#include "Dockbar.h"
#include "Dockcmn.h"
#include "Dockctls.h"
#include "Docktlbr.h"
#include "Docktlwn.h"
#include "Mdichild.h"
#include "Propedit.h"

#include <algorithm>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The glyphs are drawn at this size on the 25 x 25 buttons.
constexpr int kGlyphSize = 20;

// Loads "<glyph folder>/<name>.png". A missing or unreadable file gives a null image, returned as
// is. Images larger than 20 on either side are scaled down with their aspect kept, e.g. 32 x 24
// becomes 20 x 15. Smaller ones keep their own size.
QImage loadGlyph(const QString& name)
{
    QImage img(TMainForm::toolbarGlyphFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (img.isNull())
        return img;
    img = img.convertToFormat(QImage::Format_ARGB32);
    if (img.width() > kGlyphSize || img.height() > kGlyphSize)
        img = img.scaled(kGlyphSize, kGlyphSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img;
}

// The toolbar's object name is the name it is found and saved by; the caption is what its window
// shows.
TToolbar* makeToolbar(QWidget* form, const char* name, const char* caption)
{
    auto* bar = new TToolbar(form, QString::fromLatin1(name));
    bar->setCaption(QString::fromLatin1(caption));
    return bar;
}

// A blank separator takes a separator's place in the layout without the drawn line. The caller
// still has to move it to its place.
TToolbarSep* addSeparator(TToolbar* bar, bool blank = false)
{
    auto* sep = new TToolbarSep(bar);
    sep->setBlank(blank);
    return sep;
}

// The next free place along a toolbar being filled, so that ordering the
// controls by their coordinates keeps the order they were added in.
int nextPlace(TToolbar* bar)
{
    // An empty bar gives 0. Separators count as 6 wide, whatever their widget width. For example,
    // a 25-wide button at 0 and a separator at 25 give 31 as the next place.
    int x = 0;
    for (QWidget* c : bar->orderList())
        x = std::max(x, c->x() + (qobject_cast<TToolbarSep*>(c) ? 6 : c->width()));
    return x;
}

} // namespace

// Glyphs are read from a "toolbar" folder beside the executable, not from resources.
QString TMainForm::toolbarGlyphFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/toolbar"); }

QString TMainForm::ToolbarPositionsKey() const
{
    // Each product name gets its own key, so products that share this program keep separate
    // toolbar layouts.
    return QStringLiteral("Software\\VEK Development\\Corvane Series\\") + Product.ProductName + QStringLiteral("\\TS");
}

TToolbarButton* TMainForm::addButton(TToolbar* bar, const QString& name, const QString& hint, const QString& glyph,
                                     QAction* action, int width)
{
    // Each new button goes right of everything already on the bar, at y 0 and 25 high. Vertical
    // bars move their buttons afterwards.
    const int x = nextPlace(bar);
    auto* b = new TToolbarButton(bar);
    b->setObjectName(name);
    b->setGeometry(x, 0, width, 25);
    b->setHint(hint);
    b->setGlyph(loadGlyph(glyph));
    // A null action (for example, a name not found in m_actions) leaves the button without a
    // command.
    if (action)
        b->setAction(action);
    // Registering by name is what lets button(name), used below for "SelectBtn", find the button
    // later.
    m_buttons.insert(name, b);
    return b;
}

void TMainForm::buildToolbars()
{
    QWidget* centre = centralWidget();
    auto dock = [this, centre](const char* name, TDockPosition pos) {
        auto* d = new TDockBar(centre, pos);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    // The left and right docks flank the MDI area inside a horizontal row. The top and bottom
    // docks span the full width above and below that row. The MDI area alone takes the spare room
    // (stretch 1).
    TopDock = dock("TopDock", dpTop);
    TopDock->setBoundLines(blTop);
    LeftDock = dock("LeftDock", dpLeft);
    LeftDock->setBoundLines(blTop);
    BottomDock = dock("BottomDock", dpBottom);
    RightDock = dock("RightDock", dpRight);
    auto* v = new QVBoxLayout(centre);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* h = new QHBoxLayout;
    h->setSpacing(0);
    h->addWidget(LeftDock);
    h->addWidget(MdiArea, 1);
    h->addWidget(RightDock);
    v->addWidget(TopDock);
    v->addLayout(h, 1);
    v->addWidget(BottomDock);

    // The tool windows float above the frame, so the frame is their form.
    MainBar = makeToolbar(this, "MainBar", "MainBar");
    // Rows with a null name stand for separators. Each button is bound to the menu action named in
    // the last column, so button and menu item share enabled and checked state.
    const struct { const char* name; const char* hint; const char* glyph; const char* action; } mainButtons[] = {
        {"NewBtn", "New", "document-new", "NewMI"},
        {"OpenBtn", "Open", "document-open", "OpenMI"},
        {"SaveBtn", "Save", "document-save", "SaveMI"},
        {nullptr, nullptr, nullptr, nullptr},
        {"PrintBtn", "Print", "document-print", "PrintMI"},
        {"PrintPreviewBtn", "Print Preview", "document-print-preview", "PrintPreviewMI"},
        {nullptr, nullptr, nullptr, nullptr},
        {"UndoBtn", "Undo", "edit-undo", "UndoMI"},
        {"RedoBtn", "Redo", "edit-redo", "RedoMI"},
        {nullptr, nullptr, nullptr, nullptr},
        {"CutBtn", "Cut", "edit-cut", "CutMI"},
        {"CopyBtn", "Copy", "edit-copy", "CopyMI"},
        {"PasteBtn", "Paste", "edit-paste", "PasteMI"},
        {nullptr, nullptr, nullptr, nullptr},
        {"BackgroundBtn", "Background", "background", "BackgroundMI"},
        {nullptr, nullptr, nullptr, nullptr},
        {"PersonalDatabaseBtn", "Personal Database", "personal-database", "PersonalDatabaseMI"},
    };
    for (const auto& b : mainButtons) {
        if (!b.name) {
            addSeparator(MainBar)->move(nextPlace(MainBar), 0);
            continue;
        }
        addButton(MainBar, b.name, b.hint, b.glyph, m_actions.value(b.action));
    }

    // The zoom bar is laid out left to right: zoom in, zoom out, a separator, the editable zoom
    // list, a blank gap, then the button that applies the typed or chosen level.
    ZoomBar = makeToolbar(this, "ZoomBar", "ZoomBar");
    addButton(ZoomBar, "ZoomInBtn", "Zoom In", "zoom-in", m_actions.value("ZoomInMI"));
    addButton(ZoomBar, "ZoomOutBtn", "Zoom Out", "zoom-out", m_actions.value("ZoomOutMI"));
    addSeparator(ZoomBar)->move(nextPlace(ZoomBar), 0);
    ZoomCombo = new QComboBox(ZoomBar);
    ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
    ZoomCombo->setEditable(true);
    ZoomCombo->setToolTip(QStringLiteral("Select a Zoom Level the Click the Button to the Right"));
    for (int z : {25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 300, 350, 400, 450, 500, 550, 600, 650, 700,
                  750, 800, 850, 900, 950, 1000})
        ZoomCombo->addItem(QString::number(z));
    ZoomCombo->setCurrentText(QStringLiteral("100"));
    // The list holds only its own zooms: what is typed is a zoom to apply
    // (Enter or the zoom button), never a new item, and it is taken as typed,
    // not completed to a longer item ("30" is not "300").
    ZoomCombo->setInsertPolicy(QComboBox::NoInsert);
    ZoomCombo->setCompleter(nullptr);
    // Enter in the combo's edit field runs the same handler as the zoom button, so typing a level
    // and pressing Enter applies it.
    connect(ZoomCombo->lineEdit(), &QLineEdit::returnPressed, this, &TMainForm::ZoomBtnClick);
    ZoomCombo->setGeometry(nextPlace(ZoomBar), 0, 70, 22);
    addSeparator(ZoomBar, true)->move(nextPlace(ZoomBar), 0);
    QAction* zoomBtn = addAction(nullptr, "ZoomBtn", "Zoom");
    zoomBtn->setToolTip(QStringLiteral("Zoom to Selected Level"));
    connect(zoomBtn, &QAction::triggered, this, &TMainForm::ZoomBtnClick);
    addButton(ZoomBar, "ZoomBtn", "Zoom to Selected Level", "zoom-level", zoomBtn);

    // The drawing tools: one pressed at a time, the selection tool first.
    ToolsBar = makeToolbar(this, "ToolsBar", "ToolsBar");
    // Every tool is 25 wide except the text tool at 24. The bar is vertical, so width is the only
    // size that differs.
    const struct { DesignTool tool; const char* name; const char* hint; const char* glyph; int width; } tools[] = {
        {DesignTool::Select, "SelectBtn", "Selection Tool", "select", 25},
        {DesignTool::Text, "TextBtn", "Text Tool", "text", 24},
        {DesignTool::Graphic, "GraphicBtn", "Graphic Tool", "graphic", 25},
        {DesignTool::Line, "LineBtn", "Line Tool", "line", 25},
        {DesignTool::Box, "BoxBtn", "Box Tool", "box", 25},
        {DesignTool::RoundBox, "RoundBoxBtn", "Round Box Tool", "roundbox", 25},
        {DesignTool::Ellipse, "EllipseBtn", "Ellipse Tool", "ellipse", 25},
    };
    // This is the vertical counterpart of nextPlace: the lowest bottom edge so far, with
    // separators counted as 6 high.
    auto placeDown = [](TToolbar* bar) {
        int y = 0;
        for (QWidget* c : bar->orderList())
            y = std::max(y, c->y() + (qobject_cast<TToolbarSep*>(c) ? 6 : c->height()));
        return y;
    };
    for (const auto& t : tools) {
        const int y = placeDown(ToolsBar);
        TToolbarButton* b = addButton(ToolsBar, t.name, t.hint, t.glyph, m_toolActions.value(t.tool), t.width);
        // Each tool goes at column 0, directly below the previous control.
        b->move(0, y);
        // Group index 1 puts all tool buttons, the hidden one included, into one group. Pressing
        // one releases the others.
        b->setGroupIndex(1);
        // Pressing any tool button runs SelectNoneMIClick first.
        b->OnMouseDown = [this](TToolbarButton*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            SelectNoneMIClick();
        };
        if (t.tool == DesignTool::Select) {
            // Two separators after the selection tool set it apart from the drawing tools.
            addSeparator(ToolsBar)->move(0, placeDown(ToolsBar));
            addSeparator(ToolsBar)->move(0, placeDown(ToolsBar));
        }
    }
    // The embedded-object tool is not offered.
    TToolbarButton* ole = addButton(ToolsBar, "OLEBtn", QString(), QString(), nullptr);
    ole->move(0, placeDown(ToolsBar));
    // The hidden button stays in the tools group and in the ordering, but is never shown.
    ole->setGroupIndex(1);
    ole->hide();

    AlignmentBar = makeToolbar(this, "AlignmentBar", "AlignmentBar");
    const struct { const char* name; const char* hint; const char* glyph; } alignButtons[] = {
        {"AlignLeftBtn", "Align Left", "align-left"},
        {"AlignHCenterBtn", "Align Horizontal Center", "align-hcenter"},
        {"AlignRightBtn", "Align Right", "align-right"},
        {nullptr, nullptr, nullptr},
        {"AlignTopBtn", "Align Top", "align-top"},
        {"AlignVCenterBtn", "Align Vertical Center", "align-vcenter"},
        {"AlignBottomBtn", "Align Bottom", "align-bottom"},
        {nullptr, nullptr, nullptr},
        {"AlignGroupLeftBtn", "Align Group Left", "align-group-left"},
        {"AlignGroupHCenterBtn", "Align Group Horizontal Center", "align-group-hcenter"},
        {"AlignGroupRightBtn", "Align Group Right", "align-group-right"},
        {"AlignGroupHSpaceBtn", "Space Equally Horizontal", "align-group-hspace"},
        {nullptr, nullptr, nullptr},
        {"AlignGroupTopBtn", "Align Group Top", "align-group-top"},
        {"AlignGroupVCenterBtn", "Align Group Vertical Center", "align-group-vcenter"},
        {"AlignGroupBottomBtn", "Align Group Bottom", "align-group-bottom"},
        {"AlignGroupVSpaceBtn", "Space Equally Vertical", "align-group-vspace"},
    };
    // Tags number the alignment buttons 1 to 14 in table order, skipping separators; AlignTopBtn,
    // for example, gets 4. The actions start disabled until connectAlignmentCommands wires them.
    int tag = 0;
    for (const auto& b : alignButtons) {
        if (!b.name) {
            addSeparator(AlignmentBar)->move(nextPlace(AlignmentBar), 0);
            continue;
        }
        QAction* a = addAction(nullptr, b.name, b.hint);
        a->setEnabled(false);
        addButton(AlignmentBar, b.name, b.hint, b.glyph, a)->setTag(++tag);
    }
    connectAlignmentCommands();

    RegionsBar = makeToolbar(this, "RegionsBar", "Region Bar");
    RegionCombo = new QComboBox(RegionsBar);
    RegionCombo->setObjectName(QStringLiteral("RegionCombo"));
    RegionCombo->setGeometry(0, 0, 225, 22);
    // activated fires only on a user's choice, not when code sets the current item. Refilling or
    // selecting in the list does not call RegionComboChange.
    connect(RegionCombo, &QComboBox::activated, this, &TMainForm::RegionComboChange);

    // The property editor, docked on the right.
    PropertyEditorWindow = new TToolWindow(this, QStringLiteral("PropertyEditor"));
    PropertyEditorWindow->setCaption(QStringLiteral("Property Editor"));
    // The editor's size must be known before the window is sized, so it is built and laid out
    // first.
    PropertyEditor = new TPropertyEditor(this, PropertyEditorWindow);
    auto* pl = new QVBoxLayout(PropertyEditorWindow);
    pl->setSizeConstraint(QLayout::SetNoConstraint);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    pl->addWidget(PropertyEditor);
    // 249 x 332, or as large as the widest and tallest page needs in the
    // desktop's font, so no caption or button is cut off.
    const QSize pages = PropertyEditor->PropertyEditorPageControl->minimumSizeHint();
    const QMargins m = PropertyEditor->layout()->contentsMargins();
    const int comboHeight = PropertyEditor->PropertyEditorPanel->sizeHint().height();
    // Example: a page minimum of 230 wide plus 9 + 9 margins gives 248, so 249 is used. A page of
    // 260 gives 278.
    PropertyEditorWindow->setClientAreaWidth(std::max(249, pages.width() + m.left() + m.right()));
    PropertyEditorWindow->setClientAreaHeight(
        std::max(332, pages.height() + comboHeight + PropertyEditor->layout()->spacing() + m.top() + m.bottom()));
    ObjectCombo = PropertyEditor->ObjectCombo;

    struct Place {
        TCustomToolWindow* window;
        TDockBar* dock;
        int pos;
    };
    // pos is the offset along the dock's row 0. ZoomBar sits at 343 beside MainBar on the top
    // dock, and RegionsBar at 381 beside AlignmentBar on the bottom dock.
    for (const Place& p : {Place{MainBar, TopDock, 0}, Place{ZoomBar, TopDock, 343}, Place{ToolsBar, LeftDock, 0},
                           Place{AlignmentBar, BottomDock, 0}, Place{RegionsBar, BottomDock, 381},
                           Place{PropertyEditorWindow, RightDock, 0}}) {
        p.window->setDockRow(0);
        p.window->setDockPos(p.pos);
        p.window->setDockedTo(p.dock);
        p.window->setVisible(true);
    }
    // Ordering is taken from the controls' coordinates, so it must run after every control has
    // been placed.
    for (TToolbar* bar : {MainBar, ZoomBar, ToolsBar, AlignmentBar, RegionsBar})
        bar->InitializeOrdering();
    // The selection tool starts pressed, matching the first tool in its group.
    button("SelectBtn")->SetDown(true);

    // View > Toolbars: each item shows and hides its toolbar and follows it.
    const struct { const char* item; TToolbar* bar; } toggles[] = {
        {"MainBarMI", MainBar}, {"ToolsBarMI", ToolsBar}, {"AlignmentBarMI", AlignmentBar},
        {"RegionsBarMI", RegionsBar}, {"ZoomBarMI", ZoomBar},
    };
    // Each menu item and toolbar drive each other. Toggling the item shows or hides the bar, and a
    // bar hidden by other means unchecks the item through OnVisibleChanged.
    for (const auto& t : toggles) {
        QAction* a = m_actions.value(t.item);
        TToolbar* bar = t.bar;
        connect(a, &QAction::toggled, bar, [bar](bool on) { bar->setVisible(on); });
        bar->OnVisibleChanged = [a](TCustomToolWindow* w) { a->setChecked(w->Visible()); };
    }
    if (auto* toolbarsMenu = findChild<QMenu*>(QStringLiteral("ToolbarsPM"))) {
        // Each time the Toolbars menu opens, every item is rechecked against its bar's current
        // visibility, so a missed change never shows a wrong mark.
        connect(toolbarsMenu, &QMenu::aboutToShow, this, [this, toggles] {
            for (const auto& t : toggles)
                m_actions.value(t.item)->setChecked(t.bar->Visible());
        });
    }
}

void TMainForm::loadToolbarPositions()
{
    // The docks take their lengths from the frame's size first, so that the
    // windows are laid out on them once, at the size the frame is shown at.
    ensurePolished();
    // Both layouts are activated so the docks have their real lengths before saved positions are
    // applied against them.
    layout()->activate();
    centralWidget()->layout()->activate();
    // A failed restore is only logged. The windows keep the places buildToolbars gave them.
    try {
        RegLoadToolbarPositions(this, ToolbarPositionsKey());
    } catch (const std::exception& e) {
        // The windows stay where they were made.
        qWarning("Toolbar positions not restored: %s", e.what());
    }
    // A window restored on a dock the frame no longer shows, or hidden with
    // its menu item unchecked, is still reachable: every toolbar has its
    // View > Toolbars item and the property editor Edit > Properties.
    for (TToolbar* bar : {MainBar, ZoomBar, ToolsBar, AlignmentBar, RegionsBar})
        if (bar->OnVisibleChanged)
            bar->OnVisibleChanged(bar);
}

// A failed save is only logged, so closing the frame goes on.
void TMainForm::saveToolbarPositions()
{
    try {
        RegSaveToolbarPositions(this, ToolbarPositionsKey());
    } catch (const std::exception& e) {
        qWarning("Toolbar positions not saved: %s", e.what());
    }
}
