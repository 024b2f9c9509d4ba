// Tool windows: the geometry rules, and dragging, floating, sizing and
// closing driven with real mouse events.
#include "Docktlwn.h"
#include "DockTestForm.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// ---- geometry rules ------------------------------------------------------------

TEST(ToolWindowGeometry, DockingTest)
{
    // A 100 x 26 window grabbed at (5, 10); a top dock 600 x 26 at (0, 50).
    const QSize start(100, 26), outline(100, 26);
    const QPoint grab(5, 10);
    const QRect dock(0, 50, 600, 26);
    struct Case {
        QPoint p;
        bool holds;
    } cases[] = {
        {{300, 60}, true},
        {{300, 50 - 12}, true},   // up to 20 - ty above the dock (ty = 8)
        {{300, 50 - 13}, false},
        {{300, 75 + 8}, true},    // ty below it
        {{300, 75 + 9}, false},
        {{-30, 60}, true},        // 32 - tx before its left (tx = 2)
        {{-31, 60}, false},
        {{601, 60}, true},
        {{602, 60}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dockingTestHolds(c.p, outline, grab, start, dock, false), c.holds) << c.p.x() << "," << c.p.y();
    // An empty dock is widened by one pixel so that it can be hit.
    EXPECT_TRUE(dockingTestHolds({300, 55}, outline, grab, start, QRect(0, 50, 600, 0), false));
    // A left/right dock needs the cursor within its own height.
    const QRect side(0, 50, 0, 300);
    EXPECT_TRUE(dockingTestHolds({2, 100}, outline, grab, start, side, true));
    EXPECT_FALSE(dockingTestHolds({2, 360}, outline, grab, start, side, true));
}

TEST(ToolWindowGeometry, FloatingOutlineStaysOnWorkArea)
{
    const QRect wa(0, 0, 800, 600);
    const int border = 4, captionTop = 4 + 15;
    struct Case {
        QRect in;
        QPoint out;
    } cases[] = {
        {{100, 100, 120, 80}, {100, 100}},
        {{900, 100, 120, 80}, {800 - 8 - 1, 100}},      // right of the area: touches it
        {{-500, 100, 120, 80}, {8 - 120 + 1, 100}},     // left of it
        {{100, 700, 120, 80}, {100, 600 - 8 - 1}},      // below it
        {{100, -500, 120, 80}, {100, 4 - captionTop}},  // above: client 4 below the top
        {{100, -10, 120, 80}, {100, -10}},              // client already 9 below the top
        {{100, -30, 120, 80}, {100, 4 - captionTop}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepFloatingOutlineOnWorkArea(c.in, wa, border, captionTop).topLeft(), c.out)
            << c.in.x() << "," << c.in.y();
}

TEST(ToolWindowGeometry, SizingKeepsMinimumAndMovesTheRightEdges)
{
    const QRect start(100, 100, 200, 150);
    const QSize min(60, 50);
    struct Case {
        TToolWindowSizeHandle h;
        QPoint delta;
        QRect out;
    } cases[] = {
        {twshRight, {30, 40}, {100, 100, 230, 150}},
        {twshLeft, {30, 40}, {130, 100, 170, 150}},
        {twshBottom, {30, 40}, {100, 100, 200, 190}},
        {twshTop, {30, -40}, {100, 60, 200, 190}},
        {twshBottomRight, {-500, -500}, {100, 100, 60, 50}},
        {twshTopLeft, {500, 500}, {240, 200, 60, 50}},
        {twshTopRight, {10, 10}, {100, 110, 210, 140}},
        {twshBottomLeft, {10, 10}, {110, 100, 190, 160}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizingRect(start, c.h, c.delta, min), c.out) << int(c.h);
}

TEST(ToolWindowGeometry, FloatingHitTest)
{
    const QSize size(200, 150);
    const int border = 4, caption = 15;
    using H = ToolWindowHit;
    struct Case {
        QPoint p;
        bool corners;
        H hit;
    } cases[] = {
        {{100, 8}, true, H::Client},       // caption bar
        {{190, 8}, true, H::Close},        // close button at its right end
        {{100, 80}, true, H::Client},
        {{1, 80}, true, H::Left},
        {{196, 80}, true, H::Right},       // border + 1 on the right
        {{195, 80}, true, H::Right},
        {{194, 80}, true, H::Client},
        {{1, 10}, true, H::TopLeft},       // within caption - 1 + border of the top
        {{1, 140}, true, H::BottomLeft},
        {{100, 1}, true, H::Top},
        {{10, 1}, true, H::TopLeft},
        {{100, 146}, true, H::Bottom},
        {{190, 146}, true, H::BottomRight},
        {{1, 10}, false, H::Left},         // without corners only the four bands
        {{100, 1}, false, H::Top},
        {{1, 1}, false, H::Top},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatingHitTest(c.p, size, border, caption, true, true, true, c.corners), c.hit)
            << c.p.x() << "," << c.p.y();
    EXPECT_EQ(floatingHitTest({190, 8}, size, border, caption, true, false, true, true), H::Client);
    EXPECT_EQ(floatingHitTest({1, 80}, size, border, caption, true, true, false, true), H::Client);
}

TEST(ToolWindowGeometry, CaptionEllipsis)
{
    const auto within = [](int n) { return [n](const QString& t) { return t.size() <= n; }; };
    EXPECT_EQ(fitCaption("Property Editor", within(20)), "Property Editor");
    EXPECT_EQ(fitCaption("Property Editor", within(10)), "Propert...");
    // The text stops losing characters once it is shorter than 5.
    EXPECT_EQ(fitCaption("Property Editor", within(2)), "Prop...");
    EXPECT_EQ(fitCaption("Bar", within(1)), "Bar...");
}

// ---- real mouse events ---------------------------------------------------------

// Where a docked window's drag handle is.
QPoint handleOf(const TCustomToolWindow* w)
{
    return GetDockTypeOf(w->DockedTo()) == dtLeftRight ? QPoint(w->width() / 2, 5) : QPoint(5, w->height() / 2);
}

// Presses at from (in w), moves in steps to the screen point to and releases.
void drag(TCustomToolWindow* w, QPoint from, QPoint to, bool release = true)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint start = w->mapToGlobal(from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(w, w->mapFromGlobal(start + (to - start) * i / 4));
    if (release)
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->mapFromGlobal(to));
    DockTestForm::settle();
}

TEST(ToolWindowDrag, ToAnotherDock)
{
    DockTestForm f;
    ASSERT_EQ(f.a->DockedTo(), f.top);
    const QRect right = DockTestForm::screenRect(f.right);
    drag(f.a, handleOf(f.a), QPoint(right.left() + 10, right.top() + 200));
    EXPECT_FALSE(f.a->dragging());
    EXPECT_EQ(f.a->DockedTo(), f.right);
    EXPECT_EQ(f.a->LastDock(), f.right);
    EXPECT_EQ(f.right->GetToolbarCount(), 2);
    EXPECT_EQ(f.top->GetToolbarCount(), 1);
    EXPECT_TRUE(DockTestForm::screenRect(f.right).contains(DockTestForm::screenRect(f.a)));
    // On a right dock the window is a column: its client width across.
    EXPECT_EQ(f.a->width(), 100 + 4);
}

TEST(ToolWindowDrag, ToANewRowAndBack)
{
    DockTestForm f;
    const QRect top = DockTestForm::screenRect(f.top);
    ASSERT_EQ(top.height(), 26);
    // Below the row: a new row at the end.
    drag(f.b, handleOf(f.b), QPoint(top.left() + 300, top.bottom() + 6));
    EXPECT_EQ(f.b->DockedTo(), f.top);
    EXPECT_EQ(f.b->DockRow(), 1);
    EXPECT_EQ(f.a->DockRow(), 0);
    EXPECT_EQ(f.top->height(), 52);
    // Into the first 5 pixels of the top dock: a new row before row 0.
    const QRect top2 = DockTestForm::screenRect(f.top);
    drag(f.b, handleOf(f.b), QPoint(top2.left() + 300, top2.top() + 2));
    EXPECT_EQ(f.b->DockRow(), 0);
    EXPECT_EQ(f.a->DockRow(), 1);
    EXPECT_EQ(f.top->height(), 52);
    // Onto the middle of A's row: both share it again.
    const QRect rowA = DockTestForm::screenRect(f.a);
    drag(f.b, handleOf(f.b), QPoint(rowA.left() + 300, rowA.center().y()));
    EXPECT_EQ(f.b->DockRow(), f.a->DockRow());
    EXPECT_EQ(f.top->height(), 26);
}

TEST(ToolWindowDrag, FullSizeWindowTakesARowAfterTheOneItIsDroppedOn)
{
    DockTestForm f;
    f.c->setFullSize(true);
    const QRect rowA = DockTestForm::screenRect(f.a);
    // C's grab point is at the middle of its handle, so the outline's centre
    // across the row is near the cursor.
    drag(f.c, handleOf(f.c), QPoint(rowA.left() + 300, rowA.center().y()));
    ASSERT_EQ(f.c->DockedTo(), f.top);
    EXPECT_EQ(f.a->DockRow(), 0);
    EXPECT_EQ(f.b->DockRow(), 0);
    EXPECT_EQ(f.c->DockRow(), 1);
    EXPECT_EQ(f.c->x(), 0);
    EXPECT_EQ(f.c->width(), f.top->width());
    EXPECT_EQ(f.top->height(), 26 + f.c->ClientAreaHeight() + 4);
}

TEST(ToolWindowDrag, DoubleClickWithoutAnyDockDoesNothing)
{
    DockTestForm f;
    f.a->setUseLastDock(false);
    f.a->setFloatingPosition(QPoint(200, 200));
    f.a->setDockedTo(nullptr);
    DockTestForm::settle();
    ASSERT_TRUE(f.a->Floating());
    ASSERT_EQ(f.a->LastDock(), nullptr);
    testutil::doubleClick(f.a, Qt::LeftButton, QPoint(20, 8));
    DockTestForm::settle();
    EXPECT_TRUE(f.a->Floating());
    // With a default dock it goes to the start of that dock's first row.
    f.a->setDefaultDock(f.top);
    testutil::doubleClick(f.a, Qt::LeftButton, QPoint(20, 8));
    DockTestForm::settle();
    EXPECT_EQ(f.a->DockedTo(), f.top);
    EXPECT_EQ(f.a->DockRow(), 0);
    EXPECT_EQ(f.a->x(), 0);
}

TEST(ToolWindowDrag, DoubleClickHandsTheActivationBackToTheForm)
{
    DockTestForm f;
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    // Floated by a double-click on its handle: the form stays active.
    testutil::doubleClick(f.a, Qt::LeftButton, handleOf(f.a));
    DockTestForm::settle();
    ASSERT_TRUE(f.a->Floating());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    EXPECT_EQ(QApplication::activeWindow(), f.form.get());

    // The window system activates a floating window under the second press
    // of a double-click on its caption, which reaches the window only as the
    // double-click; docking it hands the activation back to the form.
    f.a->floatingHost()->windowHandle()->requestActivate(); // still on its way
    const QPoint caption(20, 8);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, caption, f.a->mapToGlobal(caption), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(f.a, &dbl);
    QTest::mouseRelease(f.a, Qt::LeftButton, Qt::NoModifier, caption);
    DockTestForm::settle();
    ASSERT_EQ(f.a->DockedTo(), f.top);
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    EXPECT_EQ(QApplication::activeWindow(), f.form.get());
}

TEST(ToolWindowDrag, ToFloatingAndBack)
{
    DockTestForm f;
    const QRect centre = DockTestForm::screenRect(f.centre);
    const QPoint drop = centre.center();
    drag(f.a, handleOf(f.a), drop);
    ASSERT_TRUE(f.a->Floating());
    EXPECT_EQ(f.a->LastDock(), f.top);
    EXPECT_TRUE(f.a->floatingHost()->isVisible());
    const QRect r = DockTestForm::screenRect(f.a);
    EXPECT_TRUE(r.contains(drop));
    EXPECT_EQ(f.a->contentsRect().size(), QSize(100, 22));
    EXPECT_EQ(f.top->GetToolbarCount(), 1);
    // Still a member of the top dock through its last dock: its row stays.
    EXPECT_TRUE(f.top->memberList().contains(f.a));

    // Dragged by its caption onto the empty left dock.
    const QRect left = DockTestForm::screenRect(f.left);
    ASSERT_EQ(left.width(), 0);
    drag(f.a, QPoint(20, 8), QPoint(left.left(), left.top() + 100));
    EXPECT_EQ(f.a->DockedTo(), f.left);
    EXPECT_EQ(f.left->width(), 100 + 4);
    EXPECT_FALSE(f.top->memberList().contains(f.a));

    // Double-click floats a docked window and puts a floating one back.
    testutil::doubleClick(f.a, Qt::LeftButton, handleOf(f.a));
    DockTestForm::settle();
    ASSERT_TRUE(f.a->Floating());
    EXPECT_EQ(f.left->width(), 0);
    testutil::doubleClick(f.a, Qt::LeftButton, QPoint(20, 8));
    DockTestForm::settle();
    EXPECT_EQ(f.a->DockedTo(), f.left);
}

TEST(ToolWindowDrag, CancelledAndRefusedDrops)
{
    DockTestForm f;
    const QRect before = DockTestForm::screenRect(f.a);
    // Press and release without moving: nothing changes.
    QTest::mouseClick(f.a, Qt::LeftButton, Qt::NoModifier, handleOf(f.a));
    EXPECT_EQ(DockTestForm::screenRect(f.a), before);
    EXPECT_EQ(f.a->DockedTo(), f.top);

    // Escape during the drag.
    drag(f.a, handleOf(f.a), DockTestForm::screenRect(f.centre).center(), false);
    EXPECT_TRUE(f.a->dragging());
    EXPECT_FALSE(f.a->dragOutline().isEmpty());
    QTest::keyPress(f.a, Qt::Key_Escape);
    QTest::mouseRelease(f.a, Qt::LeftButton);
    EXPECT_FALSE(f.a->dragging());
    EXPECT_EQ(f.a->DockedTo(), f.top);

    // A window that may not float, over no dock: no outline, the
    // not-allowed cursor, and nothing dropped.
    f.a->setDockMode(dmCannotFloat);
    drag(f.a, handleOf(f.a), DockTestForm::screenRect(f.centre).center(), false);
    EXPECT_TRUE(f.a->dragOutline().isEmpty());
    EXPECT_EQ(f.a->cursor().shape(), Qt::ForbiddenCursor);
    QTest::mouseRelease(f.a, Qt::LeftButton, Qt::NoModifier, f.a->mapFromGlobal(DockTestForm::screenRect(f.centre).center()));
    EXPECT_EQ(f.a->DockedTo(), f.top);
    EXPECT_EQ(DockTestForm::screenRect(f.a), before);

    // Ctrl held over a dock floats the window instead.
    f.a->setDockMode(dmCanFloat);
    const QRect right = DockTestForm::screenRect(f.right);
    QTest::mousePress(f.a, Qt::LeftButton, Qt::ControlModifier, handleOf(f.a));
    QTest::mouseMove(f.a, f.a->mapFromGlobal(QPoint(right.left() + 10, right.top() + 200)));
    QTest::mouseRelease(f.a, Qt::LeftButton, Qt::ControlModifier, f.a->mapFromGlobal(QPoint(right.left() + 10, right.top() + 200)));
    DockTestForm::settle();
    EXPECT_TRUE(f.a->Floating());

    // A dock that refuses through its request hook is passed over.
    f.b->setDockMode(dmCanFloat);
    f.right->OnRequestDock = [](TDockBar*, TCustomToolWindow*, bool& accept) { accept = false; };
    drag(f.b, handleOf(f.b), QPoint(right.left() + 10, right.top() + 200));
    EXPECT_TRUE(f.b->Floating());
}

TEST(ToolWindowDrag, SizingAFloatingWindowStopsAtTheMinimum)
{
    DockTestForm f;
    f.a->setFloatingPosition(QPoint(200, 200));
    f.a->setDockedTo(nullptr);
    f.a->setClientAreaWidth(150);
    f.a->setClientAreaHeight(120);
    DockTestForm::settle();
    const QRect before = DockTestForm::screenRect(f.a);
    const QPoint corner(f.a->width() - 2, f.a->height() - 2);
    drag(f.a, corner, f.a->mapToGlobal(corner) + QPoint(40, 30));
    EXPECT_EQ(f.a->ClientAreaWidth(), 190);
    EXPECT_EQ(f.a->ClientAreaHeight(), 150);
    EXPECT_EQ(DockTestForm::screenRect(f.a).topLeft(), before.topLeft());
    const QPoint corner2(f.a->width() - 2, f.a->height() - 2);
    drag(f.a, corner2, f.a->mapToGlobal(corner2) - QPoint(400, 400));
    EXPECT_EQ(f.a->ClientAreaWidth(), f.a->MinClientWidth());
    EXPECT_EQ(f.a->ClientAreaHeight(), f.a->MinClientHeight());
    EXPECT_EQ(f.a->contentsRect().size(), QSize(32, 32));
    // The left edge follows the mouse, the right edge stays.
    const int rightEdge = DockTestForm::screenRect(f.a).right();
    drag(f.a, QPoint(1, 30), f.a->mapToGlobal(QPoint(1, 30)) - QPoint(50, 0));
    EXPECT_EQ(f.a->ClientAreaWidth(), 82);
    EXPECT_EQ(DockTestForm::screenRect(f.a).right(), rightEdge);
}

TEST(ToolWindowDrag, CloseButtonHidesTheWindow)
{
    DockTestForm f;
    f.a->setFloatingPosition(QPoint(200, 200));
    f.a->setDockedTo(nullptr);
    DockTestForm::settle();
    int closed = 0;
    f.a->OnClose = [&](TCustomToolWindow*) { ++closed; };
    const QPoint button = f.a->floatingCloseButtonRect().center();
    // Released outside the button: nothing.
    QTest::mousePress(f.a, Qt::LeftButton, Qt::NoModifier, button);
    QTest::mouseMove(f.a, button + QPoint(-40, 30));
    QTest::mouseRelease(f.a, Qt::LeftButton, Qt::NoModifier, button + QPoint(-40, 30));
    EXPECT_TRUE(f.a->Visible());
    EXPECT_EQ(closed, 0);
    QTest::mouseClick(f.a, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_FALSE(f.a->Visible());
    EXPECT_FALSE(f.a->floatingHost()->isVisible());
    EXPECT_EQ(closed, 1);
    f.a->setVisible(true);
    EXPECT_TRUE(f.a->floatingHost()->isVisible());
}

// Whether a drag outline is on the screen.
bool outlineShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::ToolTip)
            return true;
    return false;
}

TEST(ToolWindowDrag, LosingTheMouseEndsTheLoopAsEscapeDoes)
{
    // Ways the mouse is taken from a loop: by the loss itself, then undone.
    struct Loss {
        const char* name;
        std::function<std::function<void()>(DockTestForm&)> take;
    };
    const std::vector<Loss> losses = {
        {"another window takes the mouse",
         [](DockTestForm& f) {
             f.centre->grabMouse();
             return std::function<void()>([&f] { f.centre->releaseMouse(); });
         }},
        {"a menu comes up",
         [](DockTestForm& f) {
             auto* menu = new QMenu(f.form.get());
             menu->addAction("Item");
             menu->popup(f.form->mapToGlobal(QPoint(300, 200)));
             return std::function<void()>([menu] { delete menu; });
         }},
        {"a dialog comes up",
         [](DockTestForm& f) {
             auto* dialog = new QDialog(f.form.get());
             dialog->setModal(true);
             dialog->show();
             return std::function<void()>([dialog] { delete dialog; });
         }},
    };
    enum Loop { Drag, Sizing, CloseButton };
    for (const auto& loss : losses) {
        for (Loop loop : {Drag, Sizing, CloseButton}) {
            SCOPED_TRACE(std::string(loss.name) + (loop == Drag ? ", drag" : loop == Sizing ? ", sizing" : ", close"));
            DockTestForm f;
            int closed = 0;
            f.a->OnClose = [&](TCustomToolWindow*) { ++closed; };
            if (loop != Drag) {
                f.a->setFloatingPosition(QPoint(200, 200));
                f.a->setDockedTo(nullptr);
                DockTestForm::settle();
            }
            const QRect before = DockTestForm::screenRect(f.a);
            QPoint from, to;
            if (loop == Drag) {
                from = handleOf(f.a);
                to = f.a->mapFromGlobal(DockTestForm::screenRect(f.centre).center());
            } else if (loop == Sizing) {
                from = QPoint(f.a->width() - 2, f.a->height() - 2);
                to = from + QPoint(60, 40);
            } else {
                from = to = f.a->floatingCloseButtonRect().center();
            }
            QTest::mousePress(f.a, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(f.a, (from + to) / 2);
            QTest::mouseMove(f.a, to);
            ASSERT_TRUE(f.a->dragging() || loop == CloseButton);
            EXPECT_EQ(outlineShown(), loop != CloseButton);

            const auto undo = loss.take(f);
            QTest::mouseMove(f.a, to + QPoint(1, 1));
            DockTestForm::settle();
            EXPECT_FALSE(f.a->dragging());
            EXPECT_TRUE(f.a->dragOutline().isEmpty());
            EXPECT_FALSE(outlineShown());
            EXPECT_NE(QWidget::mouseGrabber(), f.a);
            EXPECT_NE(QWidget::keyboardGrabber(), f.a);
            undo();
            DockTestForm::settle();

            // The release that follows drops, sizes and closes nothing.
            QTest::mouseRelease(f.a, Qt::LeftButton, Qt::NoModifier, to);
            DockTestForm::settle();
            EXPECT_EQ(f.a->Floating(), loop != Drag);
            EXPECT_EQ(DockTestForm::screenRect(f.a), before);
            EXPECT_TRUE(f.a->Visible());
            EXPECT_EQ(closed, 0);
        }
    }
}

TEST(ToolWindowVisibility, FloatingFollowsItsForm)
{
    DockTestForm f;
    f.a->setFloatingPosition(QPoint(200, 200));
    f.a->setDockedTo(nullptr);
    DockTestForm::settle();
    ASSERT_TRUE(f.a->floatingHost()->isVisible());
    f.form->hide();
    DockTestForm::settle();
    EXPECT_FALSE(f.a->floatingHost()->isVisible());
    f.form->show();
    DockTestForm::settle();
    EXPECT_TRUE(f.a->floatingHost()->isVisible());
    // Hidden docked windows leave the dock's visible list and its space.
    f.a->setDockedTo(f.top);
    f.b->setVisible(false);
    f.a->setVisible(false);
    DockTestForm::settle();
    EXPECT_EQ(f.top->GetToolbarCount(), 0);
    EXPECT_EQ(f.top->height(), 0);
    f.top->setFixAlign(true);
    EXPECT_EQ(f.top->height(), 1);
}

TEST(ToolWindowVisibility, ClosingAToolWindowHidesItAloneAsItsCloseButtonDoes)
{
    // The ways a tool window is closed besides its own button.
    struct Way {
        const char* name;
        bool floating;
        std::function<void(TToolWindow*)> close;
    };
    const std::vector<Way> ways = {
        // The window manager's close (Alt+F4, the desktop's close): a close
        // request to the floating window's own top-level window.
        {"window manager", true, [](TToolWindow* w) { w->floatingHost()->windowHandle()->close(); }},
        {"floating window closed", true, [](TToolWindow* w) { w->floatingHost()->close(); }},
        {"floating tool window closed", true, [](TToolWindow* w) { w->close(); }},
        {"docked tool window closed", false, [](TToolWindow* w) { w->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        DockTestForm f;
        int formCloses = 0;
        struct CloseCounter : QObject {
            int* count;
            explicit CloseCounter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Close)
                    ++*count;
                return false;
            }
        } counter(&formCloses);
        f.form->installEventFilter(&counter);
        int closed = 0;
        f.a->OnClose = [&](TCustomToolWindow*) { ++closed; };
        if (way.floating) {
            f.a->setFloatingPosition(QPoint(200, 200));
            f.a->setDockedTo(nullptr);
            DockTestForm::settle();
            ASSERT_TRUE(f.a->floatingHost()->isVisible());
        }
        ASSERT_TRUE(f.a->isVisible());
        const QRect place = DockTestForm::screenRect(f.a);
        way.close(f.a);
        DockTestForm::settle();
        EXPECT_EQ(formCloses, 0);
        EXPECT_TRUE(f.form->isVisible());
        EXPECT_FALSE(f.a->Visible());
        EXPECT_FALSE(f.a->isVisible());
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(f.a->Floating(), way.floating);
        EXPECT_TRUE(f.b->isVisible());
        if (way.floating) {
            EXPECT_FALSE(f.a->floatingHost()->isVisible());
        } else {
            EXPECT_EQ(f.top->GetToolbarCount(), 1); // only B is left on its dock
        }
        // Shown again where it was.
        f.a->setVisible(true);
        DockTestForm::settle();
        EXPECT_TRUE(f.a->isVisible());
        EXPECT_EQ(DockTestForm::screenRect(f.a), place);
        if (way.floating) {
            EXPECT_TRUE(f.a->floatingHost()->isVisible());
        }
    }
}

TEST(DockBar, InvalidOperations)
{
    DockTestForm f;
    try {
        TDockBar inner(f.a);
        FAIL() << "no error";
    } catch (const DockInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "A TDockBar control cannot be placed inside a tool window or another TDockBar");
    }
    EXPECT_THROW(TDockBar(f.top), DockInvalidOperation);
    try {
        f.top->setPosition(dpLeft);
        FAIL() << "no error";
    } catch (const DockInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot change Position of a TDockBar if it already contains controls");
    }
    TDockBar empty(f.form.get(), dpTop);
    empty.setPosition(dpBottom);
    EXPECT_EQ(empty.Position(), dpBottom);
    EXPECT_EQ(GetDockTypeOf(&empty), dtTopBottom);
    EXPECT_EQ(GetDockTypeOf(f.left), dtLeftRight);
    EXPECT_EQ(GetDockTypeOf(nullptr), dtNotDocked);
    try {
        f.a->SetParentEx(f.centre);
        FAIL() << "no error";
    } catch (const DockInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "A tool window can only be placed on a TDockBar or directly on the form");
    }
    EXPECT_EQ(f.a->DockedTo(), f.top);
}

TEST(DockBar, DestroyingADockOrWindowLeavesNoDanglingMember)
{
    DockTestForm f;
    f.b->setDockedTo(f.left);
    f.b->setDockedTo(nullptr); // floating, last dock LeftDock
    delete f.left;
    EXPECT_EQ(f.b->LastDock(), nullptr);
    delete f.a;
    EXPECT_EQ(f.top->GetToolbarCount(), 0);
    EXPECT_EQ(f.top->height(), 0);
    delete f.b;
    DockTestForm::settle();
}

} // namespace
