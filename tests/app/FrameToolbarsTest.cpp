// The frame's docks and toolbars: their buttons, the tool group, View >
// Toolbars, and the places kept from one run to the next.
#include "Dockbar.h"
#include "Dockctls.h"
#include "Docktlbr.h"
#include "Docktlwn.h"
#include "Main.h"
#include "Mdichild.h"
#include "Propedit.h"
#include "Prompter.h"
#include "Registry.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QAbstractButton>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <QLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test starts without stored places and leaves none behind.
struct CleanPositions {
    // Registry key whose stored toolbar places are wiped; the same key is passed to both the
    // constructor and the destructor.
    QString key;
    // Deleting the key at construction means places saved by an earlier test or run cannot move
    // any bar before the assertions read it.
    explicit CleanPositions(const QString& k) : key(k) { reg::Registry().deleteKey(key); }
    // Deleting again at destruction keeps places saved by this test's frame (for example on close)
    // out of the next test.
    ~CleanPositions() { reg::Registry().deleteKey(key); }
};

// Builds a frame the tests can read straight away: the design wizard is turned off and the size is
// fixed at 1000 by 800, so every test starts from the same frame.
std::unique_ptr<TMainForm> makeFrame()
{
    auto f = std::make_unique<TMainForm>();
    f->Options.ShowDesignWizard = false;
    f->resize(1000, 800);
    return f;
}

// Turns a toolbar's order list into names: a separator becomes "|", or "blank" when Blank() is
// set, and anything else gives its objectName. For example, the zoom bar gives ZoomInBtn,
// ZoomOutBtn, |, ZoomCombo, blank, ZoomBtn.
QStringList orderOf(TToolbar* bar)
{
    QStringList names;
    for (QWidget* c : bar->orderList())
        names << (qobject_cast<TToolbarSep*>(c) ? (static_cast<TToolbarSep*>(c)->Blank() ? "blank" : "|")
                                                : c->objectName());
    return names;
}

// Checks each toolbar's home dock, caption, order and buttons, then the command behind each
// button, the combo widths and the property editor window's dock and size.
TEST(FrameToolbars, ButtonsHintsTagsAndDocks)
{
    auto frame = makeFrame();
    CleanPositions clean(frame->ToolbarPositionsKey());
    TMainForm& f = *frame;
    // The expected dock, caption and order for each of the five toolbars; the regions bar holds
    // only its combo.
    struct Bar {
        TToolbar* bar;
        TDockBar* dock;
        QString caption;
        QStringList order;
    } bars[] = {
        {f.MainBar, f.TopDock, "MainBar",
         {"NewBtn", "OpenBtn", "SaveBtn", "|", "PrintBtn", "PrintPreviewBtn", "|", "UndoBtn", "RedoBtn", "|",
          "CutBtn", "CopyBtn", "PasteBtn", "|", "BackgroundBtn", "|", "PersonalDatabaseBtn"}},
        {f.ZoomBar, f.TopDock, "ZoomBar", {"ZoomInBtn", "ZoomOutBtn", "|", "ZoomCombo", "blank", "ZoomBtn"}},
        {f.ToolsBar, f.LeftDock, "ToolsBar",
         {"SelectBtn", "|", "|", "TextBtn", "GraphicBtn", "LineBtn", "BoxBtn", "RoundBoxBtn", "EllipseBtn", "OLEBtn"}},
        {f.AlignmentBar, f.BottomDock, "AlignmentBar",
         {"AlignLeftBtn", "AlignHCenterBtn", "AlignRightBtn", "|", "AlignTopBtn", "AlignVCenterBtn", "AlignBottomBtn",
          "|", "AlignGroupLeftBtn", "AlignGroupHCenterBtn", "AlignGroupRightBtn", "AlignGroupHSpaceBtn", "|",
          "AlignGroupTopBtn", "AlignGroupVCenterBtn", "AlignGroupBottomBtn", "AlignGroupVSpaceBtn"}},
        {f.RegionsBar, f.BottomDock, "Region Bar", {"RegionCombo"}},
    };
    // The two counts build up over all five bars, so the totals below cover the frame's whole set
    // of toolbars.
    int buttons = 0, separators = 0;
    for (const Bar& b : bars) {
        EXPECT_EQ(b.bar->DockedTo(), b.dock) << b.caption.toStdString();
        EXPECT_EQ(b.bar->Caption(), b.caption);
        EXPECT_EQ(orderOf(b.bar), b.order) << b.caption.toStdString();
        // The loop walks orderList() rather than only the visible widgets, so the hidden OLEBtn is
        // still counted and checked.
        for (QWidget* c : b.bar->orderList()) {
            separators += qobject_cast<TToolbarSep*>(c) ? 1 : 0;
            auto* btn = qobject_cast<TToolbarButton*>(c);
            if (!btn)
                continue;
            ++buttons;
            // TextBtn alone is 24 wide; every other button is 25 by 25.
            EXPECT_EQ(btn->size(), QSize(btn->objectName() == "TextBtn" ? 24 : 25, 25)) << btn->objectName().toStdString();
            EXPECT_FALSE(btn->usesDropdown());
            EXPECT_FALSE(btn->Repeating());
            EXPECT_TRUE(btn->Caption().isEmpty());
            // OLEBtn is hidden and has no hint, so it skips the hint and picture checks that every
            // shown button must pass.
            if (btn->objectName() == "OLEBtn") {
                EXPECT_TRUE(btn->isHidden());
                EXPECT_TRUE(btn->Hint().isEmpty());
                continue;
            }
            EXPECT_FALSE(btn->Hint().isEmpty()) << btn->objectName().toStdString();
            EXPECT_FALSE(btn->Glyph().isNull()) << btn->objectName().toStdString() << " has no picture";
        }
    }
    // 37 buttons is 12 on the main bar, 3 on the zoom bar (the combo is not a button), 8 on the
    // tools bar and 14 on the alignment bar. The 12 separators are 5, 2 (counting the blank one),
    // 2 and 3.
    EXPECT_EQ(buttons, 37);
    EXPECT_EQ(separators, 12);
    EXPECT_EQ(f.button("NewBtn")->Hint(), "New");
    EXPECT_EQ(f.button("ZoomBtn")->Hint(), "Zoom to Selected Level");
    EXPECT_EQ(f.button("SelectBtn")->Hint(), "Selection Tool");
    EXPECT_EQ(f.button("AlignGroupVSpaceBtn")->Hint(), "Space Equally Vertical");
    const char* align[] = {"AlignLeftBtn", "AlignHCenterBtn", "AlignRightBtn", "AlignTopBtn", "AlignVCenterBtn",
                           "AlignBottomBtn", "AlignGroupLeftBtn", "AlignGroupHCenterBtn", "AlignGroupRightBtn",
                           "AlignGroupHSpaceBtn", "AlignGroupTopBtn", "AlignGroupVCenterBtn", "AlignGroupBottomBtn",
                           "AlignGroupVSpaceBtn"};
    // Tags run from 1 to 14 in the alignment bar's own left-to-right order, as the align array
    // lists them.
    for (int tag = 1; tag <= 14; ++tag)
        EXPECT_EQ(f.button(align[tag - 1])->Tag(), tag);
    // Each button runs its command.
    const std::pair<const char*, const char*> commands[] = {
        {"NewBtn", "NewMI"}, {"OpenBtn", "OpenMI"}, {"SaveBtn", "SaveMI"}, {"PrintBtn", "PrintMI"},
        {"PrintPreviewBtn", "PrintPreviewMI"}, {"UndoBtn", "UndoMI"}, {"RedoBtn", "RedoMI"}, {"CutBtn", "CutMI"},
        {"CopyBtn", "CopyMI"}, {"PasteBtn", "PasteMI"}, {"BackgroundBtn", "BackgroundMI"},
        {"PersonalDatabaseBtn", "PersonalDatabaseMI"}, {"ZoomInBtn", "ZoomInMI"}, {"ZoomOutBtn", "ZoomOutMI"},
        {"ZoomBtn", "ZoomBtn"}, {"SelectBtn", "SelectMI"}, {"TextBtn", "TextMI"}, {"GraphicBtn", "GraphicMI"},
        {"LineBtn", "LineMI"}, {"BoxBtn", "BoxMI"}, {"RoundBoxBtn", "RoundBoxMI"}, {"EllipseBtn", "EllipseMI"},
        {"AlignLeftBtn", "AlignLeftBtn"}, {"AlignGroupVSpaceBtn", "AlignGroupVSpaceBtn"},
    };
    // Each button must be bound to the named QAction. ZoomBtn and the align buttons are bound to
    // actions with their own names rather than to a menu item.
    for (const auto& [btn, command] : commands) {
        ASSERT_NE(f.button(btn), nullptr) << btn;
        EXPECT_EQ(f.button(btn)->Action(), f.action(command)) << btn;
    }
    // The combos live on their toolbars.
    EXPECT_EQ(f.ZoomCombo->parentWidget(), f.ZoomBar);
    // The combos have fixed widths: 70 for zoom and 225 for regions.
    EXPECT_EQ(f.ZoomCombo->width(), 70);
    EXPECT_EQ(f.RegionCombo->parentWidget(), f.RegionsBar);
    EXPECT_EQ(f.RegionCombo->width(), 225);
    // The property editor is a tool window on the right.
    EXPECT_EQ(f.PropertyEditorWindow->DockedTo(), f.RightDock);
    EXPECT_EQ(f.PropertyEditorWindow->Caption(), "Property Editor");
    // The window's client area is only given a minimum; the exact size is tested against the pages
    // below.
    EXPECT_GE(f.PropertyEditorWindow->ClientAreaWidth(), 249);
    EXPECT_GE(f.PropertyEditorWindow->ClientAreaHeight(), 332);
    // It is as large as its pages need in the desktop's font: no caption or
    // button on any page is cut off.
    {
        // The frame is shown and the panel made visible so that each page gets a real layout
        // before its captions are measured.
        TPropertyEditor* pe = f.PropertyEditor;
        f.show();
        pe->PropertyPanel->setVisible(true);
        QTabWidget* tabs = pe->PropertyEditorPageControl;
        for (int k = 0; k < tabs->count(); ++k) {
            // A page may be hidden as a tab, so it is made visible and current before it is
            // measured.
            tabs->setTabVisible(k, true);
            tabs->setCurrentIndex(k);
            // Processing events lets the new current page lay itself out before it is measured.
            QApplication::processEvents();
            // On every page the editor must fill the tool window's client area exactly, so no page
            // makes the editor larger or smaller.
            EXPECT_EQ(pe->size(), QSize(f.PropertyEditorWindow->ClientAreaWidth(),
                                        f.PropertyEditorWindow->ClientAreaHeight()));
            // Comparing the joined list with an empty string prints the names of any cut-off
            // captions when the check fails.
            EXPECT_EQ(testutil::cutOffCaptions(tabs->widget(k)).join("; ").toStdString(), "")
                << qPrintable(tabs->widget(k)->objectName());
        }
        // The panel is hidden again, so the remaining checks see it in its usual state.
        pe->PropertyPanel->setVisible(false);
    }
    EXPECT_EQ(f.PropertyEditor->parentWidget(), f.PropertyEditorWindow);
    // Side by side on the top dock, in one row.
    EXPECT_EQ(f.ZoomBar->DockRow(), f.MainBar->DockRow());
    EXPECT_GE(f.ZoomBar->x(), f.MainBar->x() + f.MainBar->width());
}

// Clicking tool buttons or choosing Tool menu items always leaves exactly one button pressed on
// the tools bar.
TEST(FrameToolbars, OneToolPressedAtATime)
{
    auto frame = makeFrame();
    CleanPositions clean(frame->ToolbarPositionsKey());
    TMainForm& f = *frame;
    // A 2 by 2 layout for the design window the tools act on.
    const LayoutRecord l = [] {
        LayoutRecord r;
        r.Name = "Tools";
        r.Rows = 2;
        r.Columns = 2;
        r.Width = 300;
        r.Height = 200;
        return r;
    }();
    // Post-increment uses up the next untitled number, just as a real new design does.
    f.CreateDesignWindow(f.NextUntitledNumber++, nullptr, QString(), &l);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Menus and buttons are brought up to date once the design exists and the frame is exposed,
    // before any button state is read.
    f.UpdateMenus();
    TToolbarButton* select = f.button("SelectBtn");
    TToolbarButton* text = f.button("TextBtn");
    TToolbarButton* box = f.button("BoxBtn");
    EXPECT_TRUE(select->Down()) << "the selection tool at start";
    for (TToolbarButton* b : {text, box}) {
        // The point (10, 10) lies inside the 25 by 25 buttons.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_TRUE(b->Down()) << b->objectName().toStdString();
        int down = 0;
        // Every toolbar button on the tools bar is counted, not only the tool buttons, so any
        // extra pressed button would fail the check.
        for (auto* other : f.ToolsBar->findChildren<TToolbarButton*>())
            down += other->Down() ? 1 : 0;
        EXPECT_EQ(down, 1);
    }
    // Box was the last one clicked, so it is the current tool.
    EXPECT_EQ(f.CurrentTool(), DesignTool::Box);
    // Clicking the pressed tool again keeps it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(box->Down());
    EXPECT_EQ(f.CurrentTool(), DesignTool::Box);
    // The Tool menu presses the button too.
    f.action("EllipseMI")->trigger();
    EXPECT_TRUE(f.button("EllipseBtn")->Down());
    EXPECT_FALSE(box->Down());
}

// Each View > Toolbars item is checked at start and hides then shows its bar, whether measured by
// Visible() or by the widget's isVisible().
TEST(FrameToolbars, ViewToolbarsShowsAndHidesEach)
{
    auto frame = makeFrame();
    CleanPositions clean(frame->ToolbarPositionsKey());
    TMainForm& f = *frame;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const struct { const char* item; TToolbar* bar; } items[] = {
        {"MainBarMI", f.MainBar}, {"ToolsBarMI", f.ToolsBar}, {"AlignmentBarMI", f.AlignmentBar},
        {"RegionsBarMI", f.RegionsBar}, {"ZoomBarMI", f.ZoomBar},
    };
    for (const auto& i : items) {
        QAction* a = f.action(i.item);
        EXPECT_TRUE(a->isChecked());
        a->trigger();
        EXPECT_FALSE(i.bar->Visible()) << i.item;
        EXPECT_FALSE(i.bar->isVisible());
        a->trigger();
        EXPECT_TRUE(i.bar->Visible()) << i.item;
        EXPECT_TRUE(i.bar->isVisible());
        // Closed by its own close button, the item follows.
        i.bar->setVisible(false);
        EXPECT_FALSE(a->isChecked());
        a->trigger();
        EXPECT_TRUE(i.bar->isVisible());
    }
}

// Closing a floating tool window with the desktop's close only hides that window; it never reaches
// the frame or the design.
TEST(FrameToolbars, ClosingAFloatingToolWindowHidesItAndKeepsTheDesign)
{
    auto frame = makeFrame();
    CleanPositions clean(frame->ToolbarPositionsKey());
    ScriptedPrompter prompter;
    TMainForm& f = *frame;
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    LayoutRecord l;
    l.Name = "Labels";
    l.Rows = l.Columns = 1;
    l.Width = 300;
    l.Height = 200;
    TMDIChildForm* design = f.CreateDesignWindow(f.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(design, nullptr);
    // The design is marked modified, so a close that reached the frame would ask about saving; the
    // prompter log must stay empty.
    design->SetModified(true);
    // Each window, with the command that shows it again (its View > Toolbars
    // item, or Edit > Properties for the property editor).
    const struct { TCustomToolWindow* window; const char* item; } tools[] = {
        {f.PropertyEditorWindow, nullptr}, {f.MainBar, "MainBarMI"}, {f.ZoomBar, "ZoomBarMI"},
        {f.ToolsBar, "ToolsBarMI"}, {f.AlignmentBar, "AlignmentBarMI"}, {f.RegionsBar, "RegionsBarMI"},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.window->objectName().toStdString());
        prompter.log.clear();
        // Docking to nullptr floats the window in a host window of its own.
        t.window->setDockedTo(nullptr);
        ASSERT_TRUE(testutil::settleLayout(&f));
        ASSERT_TRUE(t.window->Floating());
        ASSERT_TRUE(t.window->floatingHost()->isVisible());
        // The desktop's close (Alt+F4, the window manager's close button).
        t.window->floatingHost()->windowHandle()->close();
        ASSERT_TRUE(testutil::runQueuedEvents());
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.DesignWindows().size(), 1);
        EXPECT_TRUE(design->Modified);
        EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('|').toStdString();
        EXPECT_FALSE(t.window->Visible());
        EXPECT_FALSE(t.window->floatingHost()->isVisible());
        // The window comes back through its menu item, or through Edit > Properties for the
        // property editor, and it is still floating.
        if (t.item) {
            EXPECT_FALSE(f.action(t.item)->isChecked());
            f.action(t.item)->trigger();
        } else {
            f.PropertiesMIClick();
        }
        EXPECT_TRUE(t.window->Visible());
        EXPECT_TRUE(t.window->Floating());
    }
}

TEST(FrameToolbars, PlacesSurviveARestart)
{
    // A short-lived probe frame supplies the key, so the places can be cleared before the frame
    // under test saves anything.
    QString key;
    {
        auto probe = makeFrame();
        key = probe->ToolbarPositionsKey();
    }
    CleanPositions clean(key);
    {
        auto frame = makeFrame();
        TMainForm& f = *frame;
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        // Three changes to the places: the tools bar docked right, the zoom bar floating at (300,
        // 250) and 60 wide, and the alignment bar hidden.
        f.ToolsBar->setDockedTo(f.RightDock);
        f.ZoomBar->setFloatingPosition(QPoint(300, 250));
        f.ZoomBar->setDockedTo(nullptr);
        f.ZoomBar->SetFloatingWidth(60);
        f.action("AlignmentBarMI")->trigger();
        EXPECT_FALSE(f.AlignmentBar->Visible());
        // Closing the frame stores the places that the new frame below reads back.
        f.close();
    }
    auto frame = makeFrame();
    TMainForm& f = *frame;
    EXPECT_EQ(f.ToolsBar->DockedTo(), f.RightDock);
    EXPECT_TRUE(f.ZoomBar->Floating());
    EXPECT_EQ(f.ZoomBar->FloatingPosition(), QPoint(300, 250));
    EXPECT_EQ(f.ZoomBar->FloatingWidth(), 60);
    // While floating, the zoom bar still remembers the top dock it came from.
    EXPECT_EQ(f.ZoomBar->LastDock(), f.TopDock);
    // Shown with the frame, floating on its own.
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(testutil::settleLayout(&f));
    EXPECT_TRUE(f.ZoomBar->isVisible());
    // A bar that floats belongs to its own window rather than to the frame.
    EXPECT_NE(f.ZoomBar->window(), &f);
    EXPECT_EQ(f.MainBar->DockedTo(), f.TopDock);
    // Hidden at exit, hidden at start, and View > Toolbars brings it back.
    EXPECT_FALSE(f.AlignmentBar->Visible());
    // A bar hidden at quit keeps its dock and comes back there when View > Toolbars shows it.
    EXPECT_EQ(f.AlignmentBar->DockedTo(), f.BottomDock);
    EXPECT_FALSE(f.action("AlignmentBarMI")->isChecked());
    f.action("AlignmentBarMI")->trigger();
    EXPECT_TRUE(f.AlignmentBar->Visible());
}

// Empty dock rows are only partly closed at each start. The stored rows show how many blank rows
// each start removes.
TEST(FrameToolbars, BlankRowsAreClosedOnceAStart)
{
    QString key;
    {
        auto probe = makeFrame();
        key = probe->ToolbarPositionsKey();
    }
    // The rows stored for the two toolbars of the top dock, and the rows
    // they are stored in after one start and quit: a blank row is closed
    // for every other blank row walked from row 0.
    struct Case {
        int main, zoom;
        int mainAfter, zoomAfter;
    };
    // Worked example: main at 0 and zoom at 3 leave blank rows 1 and 2, and one of them closes, so
    // zoom lands on 2. With 2 and 7 there are six blanks (0, 1, 3, 4, 5 and 6) and three close:
    // main has 2 blanks below it and drops 1 to row 1, while zoom drops 3 to row 4. Rows 0 and 1
    // have no gap and stay as they are.
    const Case cases[] = {{0, 3, 0, 2}, {0, 5, 0, 3}, {2, 7, 1, 4}, {0, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main << "/" << c.zoom);
        CleanPositions clean(key);
        // The frame's remembered place and size, other than its own.
        CleanPositions placement(QStringLiteral("\\Software\\VEK Development\\Corvane Series\\WS"));
        reg::RegIniFile(QStringLiteral("\\Software\\VEK Development\\Corvane Series"))
            .writeString("WS", "Right", "700");
        {
            reg::RegIniFile ini(key);
            // Rev 3 is a revision the frame reads. The unknown revision 9 in the next test is
            // ignored.
            for (auto [name, row] : {std::pair{"MainBar", c.main}, std::pair{"ZoomBar", c.zoom}}) {
                ini.writeString(name, "Rev", "3");
                ini.writeString(name, "Visible", "1");
                ini.writeString(name, "DockedTo", "TopDock");
                ini.writeString(name, "DockRow", QString::number(row));
                ini.writeString(name, "DockPos", "0");
            }
        }
        {
            // The frame restores its size and the places while it is made,
            // before it is shown, as at every start.
            TMainForm f;
            f.Options.ShowDesignWizard = false;
            f.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
            // Resizes that come late (a dock shown for the first time) have come.
            ASSERT_TRUE(testutil::settleLayout(&f));
            EXPECT_EQ(f.MainBar->DockRow(), c.mainAfter);
            EXPECT_EQ(f.ZoomBar->DockRow(), c.zoomAfter);
            EXPECT_EQ(f.width(), 700);
            // Compacting rows must never merge the two bars onto one row.
            EXPECT_LT(f.MainBar->y(), f.ZoomBar->y()) << "each on a row of its own";
            f.close();
        }
        // After the quit the stored rows are the compacted ones, so the next start closes rows
        // from there.
        reg::RegIniFile ini(key);
        EXPECT_EQ(ini.readString("MainBar", "DockRow", "").toStdString(), std::to_string(c.mainAfter));
        EXPECT_EQ(ini.readString("ZoomBar", "DockRow", "").toStdString(), std::to_string(c.zoomAfter));
    }
}

// Bad stored places never lose a bar: bars with bad docks stay docked on the top dock, one floats
// back onto the screen, and one is pulled inside its dock.
TEST(FrameToolbars, DamagedPlacesLoseNoToolbar)
{
    QString key;
    {
        auto probe = makeFrame();
        key = probe->ToolbarPositionsKey();
    }
    CleanPositions clean(key);
    // The screen area is read before the frame exists and is used to check where the floating
    // tools bar ends up.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        reg::RegIniFile ini(key);
        // A dock that does not exist, and one spelt in another case.
        ini.writeString("MainBar", "Rev", "3");
        ini.writeString("MainBar", "DockedTo", "NoSuchDock");
        ini.writeString("ZoomBar", "Rev", "3");
        ini.writeString("ZoomBar", "DockedTo", "topdock");
        // Floating far off every screen, with garbage numbers.
        ini.writeString("ToolsBar", "Rev", "3");
        ini.writeString("ToolsBar", "DockedTo", "+");
        ini.writeString("ToolsBar", "FloatLeft", "99999");
        ini.writeString("ToolsBar", "FloatTop", "-99999");
        ini.writeString("ToolsBar", "FloatRightX", "-7");
        ini.writeString("ToolsBar", "DockRow", "lots");
        // An unknown revision: ignored entirely, visibility included.
        ini.writeString("AlignmentBar", "Rev", "9");
        ini.writeString("AlignmentBar", "Visible", "0");
        // A huge row and position on a real dock.
        ini.writeString("RegionsBar", "Rev", "3");
        ini.writeString("RegionsBar", "DockedTo", "BottomDock");
        ini.writeString("RegionsBar", "DockRow", "2000000000");
        ini.writeString("RegionsBar", "DockPos", "2000000000");
    }
    auto frame = makeFrame();
    TMainForm& f = *frame;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QApplication::processEvents();
    // "NoSuchDock" and the lowercase "topdock" both leave their bars on the top dock, which is
    // their home dock.
    EXPECT_EQ(f.MainBar->DockedTo(), f.TopDock);
    EXPECT_EQ(f.ZoomBar->DockedTo(), f.TopDock);
    EXPECT_TRUE(f.AlignmentBar->Visible());
    // The place stored for the tools bar leaves it floating. Its far-off corner is moved so that
    // it meets the screen, and the negative width is read back as 0.
    ASSERT_TRUE(f.ToolsBar->Floating());
    const QRect tools(f.ToolsBar->FloatingPosition(), f.ToolsBar->size());
    EXPECT_TRUE(screen.intersects(tools)) << "moved back onto the screen";
    EXPECT_EQ(f.ToolsBar->FloatingWidth(), 0);
    EXPECT_EQ(f.RegionsBar->DockedTo(), f.BottomDock);
    const QRect regions(f.RegionsBar->mapTo(&f, QPoint(0, 0)), f.RegionsBar->size());
    // A row and position of 2000000000 are pulled back so that the bar lies wholly within the
    // frame.
    EXPECT_TRUE(f.rect().contains(regions)) << "pulled back inside its dock";
    // Every bar ends visible, including the alignment bar, whose stored Visible=0 was ignored
    // along with its unknown revision.
    for (TToolbar* bar : {f.MainBar, f.ZoomBar, f.ToolsBar, f.AlignmentBar, f.RegionsBar})
        EXPECT_TRUE(bar->Visible()) << bar->objectName().toStdString();
}

} // namespace
