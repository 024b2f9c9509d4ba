// Tool windows and dock bars: the events a move fires and their order, data
// dropped on a window, docks on other forms, right-click menus, the cursor
// kept on the work area while sizing, and a window that floats on top of all
// forms outliving its form.
#include "DockTestForm.h"
#include "Dockcmn.h"
#include "TestUtil.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QScreen>

namespace {

// Records every event of a window as "name" or "name:dock" (dock name, "-"
// for floating) together with whether the window was shown at that moment.
struct EventLog {
    QStringList entries;

    void attach(TCustomToolWindow* w)
    {
        auto plain = [this](const char* name) {
            return [this, name](TCustomToolWindow* t) { add(t, name, nullptr, false); };
        };
        auto withDock = [this](const char* name) {
            return [this, name](TCustomToolWindow* t, TDockBar* d) { add(t, name, d, true); };
        };
        w->OnDockChanging = plain("DockChanging");
        w->OnDockChangingEx = withDock("DockChangingEx");
        w->OnDockChangingHidden = withDock("DockChangingHidden");
        w->OnRecreating = plain("Recreating");
        w->OnRecreated = plain("Recreated");
        w->OnDockChanged = plain("DockChanged");
    }
    void add(TCustomToolWindow* t, const char* name, TDockBar* d, bool hasDock)
    {
        QString e = QString::fromLatin1(name);
        if (hasDock)
            e += ':' + (d ? d->objectName() : QStringLiteral("-"));
        // A floating window's shown state is read from its floating host, which is the top-level
        // that is actually shown or hidden; a docked window's is read from itself.
        const bool shown = t->Floating() ? t->floatingHost()->isVisible() : t->isVisible();
        entries << e + (shown ? " shown" : " hidden");
    }
};

} // namespace

// Each case applies one move, lets the form settle and compares the whole log, so both the set of
// events and their order are checked. The last case expects an empty log: docking onto the dock a
// window is already on fires nothing.
TEST(ToolWindowEvents, AMoveFiresItsEventsInOrderAndHiddenWhereItSaysSo)
{
    DockTestForm f;
    EventLog log;
    log.attach(f.a);
    struct Case {
        const char* what;
        std::function<void()> move;
        QStringList expected;
    };
    // The cases run in order and build on each other: each starts where the previous one left the
    // window, and the fourth repeats the third's target.
    const Case cases[] = {
        {"docked to another dock", [&] { f.a->setDockedTo(f.bottom); },
         {"DockChanging shown", "DockChangingEx:BottomDock shown", "Recreating shown",
          "DockChangingHidden:BottomDock hidden", "Recreated shown", "DockChanged shown"}},
        {"floated", [&] { f.a->setDockedTo(nullptr); },
         {"DockChanging shown", "DockChangingEx:- shown", "Recreating shown", "DockChangingHidden:- hidden",
          "Recreated shown", "DockChanged shown"}},
        {"docked again", [&] { f.a->setDockedTo(f.top); },
         {"DockChanging shown", "DockChangingEx:TopDock shown", "Recreating shown",
          "DockChangingHidden:TopDock hidden", "Recreated shown", "DockChanged shown"}},
        {"put on the dock it is on", [&] { f.a->setDockedTo(f.top); }, {}},
    };
    for (const auto& c : cases) {
        // Cleared first so that each case sees only the events of its own move.
        log.entries.clear();
        c.move();
        DockTestForm::settle();
        EXPECT_EQ(log.entries, c.expected) << c.what;
    }
}

TEST(ToolWindowEvents, ResizeIsReportedForEverySizeChange)
{
    DockTestForm f;
    int resizes = 0;
    QSize seen;
    // The handler records both a count and the size it sees, so the test checks how often it fires
    // and that the new size is already applied when it runs.
    f.a->OnResize = [&](TCustomToolWindow* t) {
        ++resizes;
        seen = t->size();
    };
    f.a->setClientAreaWidth(140);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(seen, f.a->size());
    // Setting the same width again must not fire OnResize; only a real change counts.
    f.a->setClientAreaWidth(140);
    EXPECT_EQ(resizes, 1);
}

TEST(ToolWindowEvents, DataDroppedOnAWindowGoesThroughDragOverAndDragDrop)
{
    DockTestForm f;
    QMimeData data;
    data.setText("label");
    struct Seen {
        QString text;
        QPoint at;
    } seen;
    auto sendMove = [&](QPoint p) {
        QDragMoveEvent e(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(f.a)->event(&e); // straight to the window, as a drag in progress would
        return e.isAccepted();
    };
    auto sendDrop = [&](QPoint p) {
        QDropEvent e(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(f.a)->event(&e); // straight to the window, as a drag in progress would
        return e.isAccepted();
    };
    // Without handlers nothing is taken.
    EXPECT_FALSE(sendMove(QPoint(10, 5)));
    // Without OnDragDrop a drop is refused in the same way that a drag-over is.
    EXPECT_FALSE(sendDrop(QPoint(10, 5)));
    // The handler sees the data and the point and may refuse.
    f.a->OnDragOver = [&](TCustomToolWindow*, const QMimeData* m, int x, int y, bool& accept) {
        seen = {m->text(), QPoint(x, y)};
        accept = x < 50;
    };
    // The drop handler appends "!" so that `seen` shows whether the last update came from the drop
    // and not from a drag-over.
    f.a->OnDragDrop = [&](TCustomToolWindow*, const QMimeData* m, int x, int y) { seen = {m->text() + "!", {x, y}}; };
    EXPECT_TRUE(sendMove(QPoint(20, 6)));
    EXPECT_EQ(seen.text, "label");
    EXPECT_EQ(seen.at, QPoint(20, 6));
    EXPECT_FALSE(sendMove(QPoint(60, 6)));
    // The drop is accepted with no accept flag of its own, because OnDragDrop has no such
    // parameter.
    EXPECT_TRUE(sendDrop(QPoint(21, 7)));
    EXPECT_EQ(seen.text, "label!");
    EXPECT_EQ(seen.at, QPoint(21, 7));
}

TEST(ToolWindowDockForms, DocksOfAddedFormsAreCandidatesUntilRemoved)
{
    DockTestForm f;
    DockTestForm other(false);
    auto has = [&](TDockBar* d) {
        const auto docks = f.a->candidateDocks();
        return std::find(docks.begin(), docks.end(), d) != docks.end();
    };
    EXPECT_TRUE(has(f.right));
    EXPECT_FALSE(has(other.right));
    f.a->AddDockForm(other.form.get());
    // The second AddDockForm call for the same form must add nothing; the size check below proves
    // it.
    f.a->AddDockForm(other.form.get());
    const auto docks = f.a->candidateDocks();
    // 8 = the own form's four docks plus the other form's four. A duplicate entry would make this
    // 12.
    ASSERT_EQ(docks.size(), 8u);
    // The window's own form's docks come first.
    EXPECT_EQ(docks[0], f.top);
    // Index 4 is the first of the other form's docks, listed in the same order as the own form's,
    // with top first.
    EXPECT_EQ(docks[4], other.top);
    // A window of this form docks on the other form's dock and comes back.
    f.a->setDockedTo(other.left);
    DockTestForm::settle();
    EXPECT_EQ(f.a->DockedTo(), other.left);
    EXPECT_TRUE(other.left->ToolbarVisibleOnDock(f.a));
    f.a->setDockedTo(f.top);
    // The window is docked back on its own form first, so removing the other form leaves it on a
    // dock that is still a candidate.
    f.a->RemoveDockForm(other.form.get());
    EXPECT_FALSE(has(other.right));
    // A destroyed extra form simply drops out.
    f.a->AddDockForm(other.form.get());
    // The form is destroyed while still registered; no RemoveDockForm is called, yet the count
    // falls back to the own four.
    other.form.reset();
    EXPECT_EQ(f.a->candidateDocks().size(), 4u);
}

TEST(DockPopupMenu, RightClickShowsTheAssignedMenu)
{
    DockTestForm f;
    QMenu dockMenu, windowMenu;
    dockMenu.addAction("Dock");
    windowMenu.addAction("Window");
    struct Case {
        QWidget* target;
        QMenu* menu;
    };
    f.top->setPopupMenu(&dockMenu);
    f.a->setPopupMenu(&windowMenu);
    for (const Case& c : {Case{f.top, &dockMenu}, Case{f.a, &windowMenu}}) {
        // The click point is 3 pixels in from the right edge, at mid height, and is given both in
        // local and in global coordinates.
        const QPoint local(c.target->width() - 3, c.target->height() / 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, local, c.target->mapToGlobal(local));
        QCoreApplication::sendEvent(c.target, &e);
        EXPECT_TRUE(c.menu->isVisible()) << c.target->objectName().toStdString();
        // Hidden so that the next case starts with no menu showing.
        c.menu->hide();
    }
    // Without a menu nothing pops up (and a deleted menu is forgotten).
    f.b->setPopupMenu(nullptr);
    {
        auto* gone = new QMenu;
        f.top->setPopupMenu(gone);
        // After the delete the getter returns null, so the dock holds the menu in a way that
        // notices its destruction.
        delete gone;
        EXPECT_EQ(f.top->PopupMenu(), nullptr);
    }
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), f.b->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(f.b, &e);
    // With no menu the event stays unaccepted and is left for the widgets further up.
    EXPECT_FALSE(e.isAccepted());
}

TEST(ToolWindowSizing, CursorStaysOnTheWorkAreaWhileSizing)
{
    DockTestForm f;
    // The work area that sizing must stay within is that of the monitor containing (300, 300).
    const QRect wa = GetRectOfMonitorContainingPoint(QPoint(300, 300));
    // The window starts 250 pixels left of the work area's right edge, so at the start its whole
    // width lies inside the area.
    f.a->setFloatingPosition(QPoint(wa.right() - 250, 200));
    f.a->setDockedTo(nullptr);
    f.a->setClientAreaWidth(150);
    f.a->setClientAreaHeight(120);
    DockTestForm::settle();
    // x = width - 1 is the window's rightmost column, so the press lands on the right border and
    // starts sizing, not moving.
    const QPoint edge(f.a->width() - 1, 60);
    QTest::mousePress(f.a, Qt::LeftButton, Qt::NoModifier, edge);
    ASSERT_TRUE(f.a->dragging());
    // Far beyond the work area's right edge: the outline ends at the edge.
    const QPoint beyond(wa.right() + 300, f.a->mapToGlobal(edge).y());
    QTest::mouseMove(f.a, f.a->mapFromGlobal(beyond));
    const QRect outline = f.a->dragOutline();
    // The gap between the pressed point and the window's right edge is kept constant, so the
    // cursor itself is clamped to wa.right(). For example, a gap of 2 puts the outline's right
    // edge at wa.right() + 2.
    const int startRightGap = DockTestForm::screenRect(f.a).right() - f.a->mapToGlobal(edge).x();
    EXPECT_EQ(outline.right(), wa.right() + startRightGap);
    QTest::mouseRelease(f.a, Qt::LeftButton, Qt::NoModifier, f.a->mapFromGlobal(beyond));
    DockTestForm::settle();
    // After the release the window's own edge keeps the same limit as the outline did.
    EXPECT_LE(DockTestForm::screenRect(f.a).right(), wa.right() + startRightGap);
}

TEST(ToolWindowFloatingMode, OnTopOfAllFormsOutlivesItsForm)
{
    struct Case {
        TToolWindowFloatingMode mode;
        bool survives;
    };
    for (const Case c : {Case{fmOnTopOfAllForms, true}, Case{fmOnTopOfParentForm, false}}) {
        DockTestForm f;
        f.a->setFloatingMode(c.mode);
        f.a->setFloatingPosition(QPoint(100, 100));
        f.a->setDockedTo(nullptr);
        DockTestForm::settle();
        ASSERT_TRUE(f.a->Floating());
        // QPointer becomes null when its object is destroyed, so survival can be checked without
        // touching freed memory.
        QPointer<TCustomToolWindow> window = f.a;
        QPointer<TFloatingWindowParent> host = f.a->floatingHost();
        // Destroying the form is the event under test; only the on-top-of-all-forms mode may
        // outlive it.
        f.form.reset();
        DockTestForm::settle();
        EXPECT_EQ(!window.isNull(), c.survives) << c.mode;
        EXPECT_EQ(!host.isNull(), c.survives) << c.mode;
        if (window) {
            EXPECT_TRUE(window->Floating());
            EXPECT_EQ(window->floatingHost(), host.data());
            EXPECT_EQ(host->parentForm(), nullptr);
            EXPECT_TRUE(host->isVisible());
            // The window's last dock belonged to the destroyed form and now reads as null.
            EXPECT_EQ(window->LastDock(), nullptr);
            // A double-click with no dock left does nothing.
            testutil::doubleClick(window, Qt::LeftButton, QPoint(20, 20));
            EXPECT_TRUE(window->Floating());
            // Deleting the surviving window also destroys its host, so the host does not outlive
            // the window.
            delete window.data();
            EXPECT_TRUE(host.isNull());
        }
    }
}

TEST(ToolWindowFloatingMode, ChangingTheModeWhileFloatingMovesTheHostsOwner)
{
    DockTestForm f;
    f.a->setFloatingPosition(QPoint(100, 100));
    f.a->setDockedTo(nullptr);
    DockTestForm::settle();
    TFloatingWindowParent* host = f.a->floatingHost();
    // In the default mode the floating host is a child widget of the form.
    EXPECT_EQ(host->parentWidget(), f.form.get());
    f.a->setFloatingMode(fmOnTopOfAllForms);
    // Switching to on-top-of-all-forms unparents the host and sets the stays-on-top flag;
    // switching back reverses both.
    EXPECT_EQ(host->parentWidget(), nullptr);
    EXPECT_TRUE(host->windowFlags() & Qt::WindowStaysOnTopHint);
    f.a->setFloatingMode(fmOnTopOfParentForm);
    EXPECT_EQ(host->parentWidget(), f.form.get());
    EXPECT_FALSE(host->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a widget when it is reparented or its window flags change, so visibility is checked
    // only after settling, once it has been shown again.
    DockTestForm::settle();
    EXPECT_TRUE(host->isVisible());
}
