/*
 * Exercises TStretchHandle, the frame widget that selects child controls of one parent, moves and
 * sizes them by mouse, arrow keys or SetBounds, and passes presses it does not handle to whatever
 * lies beneath. The HandleTest fixture shows a 400 x 300 Recorder as parent, creates the handle on
 * it, and records OnMouseDown, OnMouseUp and the last OnMouseMove point; add places Recorder
 * controls whose logs show which presses reached them. Throughout, the frame is the union of the
 * selected controls grown by 2 pixels at the top and left and 3 at the right and bottom, so a
 * control at (10, 20, 100, 50) gives (8, 18, 105, 55). HitTest and ModifiedRect are also checked
 * directly as static functions.
 */
#include "Handles.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable rectangles in failure messages.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

namespace {

// Points as "x,y", the format used in every event log.
std::string at(const QPoint& p)
{
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

// Compared as text in x, y, width, height order so both rectangles show in full when they differ.
std::string rectText(const QRect& r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + ","
        + std::to_string(r.height()) + ")";
}

// A control that records the presses and releases it receives, and counts
// the moves and resizes it goes through.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    // One entry per press or release: kind, Qt button number (1 left, 2 right) and the point in
    // this control's coordinates.
    std::vector<std::string> log;
    // Counts every move and resize event; add resets it after placing the control, so only later
    // changes count.
    int geometryChanges = 0;
    // Runs after a press is logged; the select-on-press test uses it to attach the pressed control
    // to the handle.
    std::function<void(Recorder*)> onPress;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        log.push_back("press " + std::to_string(int(e->button())) + " " + at(e->position().toPoint()));
        if (onPress)
            onPress(this);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        log.push_back("release " + std::to_string(int(e->button())) + " " + at(e->position().toPoint()));
    }
    void moveEvent(QMoveEvent*) override { ++geometryChanges; }
    void resizeEvent(QResizeEvent*) override { ++geometryChanges; }
};

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = std::make_unique<Recorder>();
        parent->resize(400, 300);
        // Created on the parent but hidden and disabled until something is attached.
        handle = new TStretchHandle(parent.get());
        parent->show();
        // The window must be on screen before synthesized mouse events can reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
        // Presses are logged with button and point, releases with point, and for moves only the
        // latest point is kept.
        handle->OnMouseDown = [this](TStretchHandle* s, QMouseEvent* e) {
            EXPECT_EQ(s, handle);
            events.push_back("down " + std::to_string(int(e->button())) + " " + at(e->position().toPoint()));
        };
        handle->OnMouseUp = [this](TStretchHandle*, QMouseEvent* e) {
            events.push_back("up " + at(e->position().toPoint()));
        };
        handle->OnMouseMove = [this](TStretchHandle*, QMouseEvent* e) { lastMove = e->position().toPoint(); };
    }
    // Destroying the parent also destroys the handle and every control added, as all were created
    // on it.
    void TearDown() override { parent.reset(); }

    Recorder* add(const QRect& r)
    {
        auto* c = new Recorder(parent.get());
        c->setGeometry(r);
        c->show();
        // Reset after show so the count starts at zero for the test's own checks.
        c->geometryChanges = 0;
        return c;
    }
    // A move of the mouse with no button held.
    void hover(const QPoint& pt)
    {
        // The event carries the local point, its window and global mappings and no button, so the
        // handle treats it as hovering and picks a drag style and cursor for that point.
        QMouseEvent e(QEvent::MouseMove, QPointF(pt), QPointF(handle->mapTo(handle->window(), pt)),
                      QPointF(handle->mapToGlobal(pt)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &e);
    }
    void drag(const QPoint& from, const QPoint& to)
    {
        // A left press, a single move and a release, all at handle-local points.
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, to);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    }

    std::unique_ptr<Recorder> parent;
    TStretchHandle* handle = nullptr;
    std::vector<std::string> events;
    QPoint lastMove;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(HandleTest, StartsHiddenDisabledAndWithoutGrid)
{
    EXPECT_TRUE(handle->isHidden());
    EXPECT_FALSE(handle->isEnabled());
    // Also the size the handle returns to on Detach.
    EXPECT_EQ(handle->size(), QSize(24, 24));
    EXPECT_EQ(handle->GridX(), 1);
    EXPECT_EQ(handle->GridY(), 1);
    EXPECT_FALSE(handle->SnapToGrid());
    EXPECT_FALSE(handle->Locked());
    EXPECT_FALSE(handle->IsAttached());
    EXPECT_EQ(handle->Color(), gdi::clBlack);
    EXPECT_EQ(handle->SecondaryColor(), 0x808080u);
}

TEST_F(HandleTest, AttachFramesTheControls)
{
    Recorder* a = add({10, 20, 100, 50});
    handle->Attach(a);
    // a spans x 10 to 109 and y 20 to 69; grown 2 before and 3 after, that gives x 8, y 18, 105 x
    // 55.
    EXPECT_EQ(handle->geometry(), QRect(8, 18, 105, 55));
    EXPECT_TRUE(handle->isVisible());
    EXPECT_TRUE(handle->isEnabled());
    EXPECT_EQ(handle->parentWidget(), parent.get());
    EXPECT_EQ(handle->GetChildCount(), 1);
    EXPECT_EQ(handle->DragStyle(), dsMove);
    EXPECT_EQ(parent->children().last(), handle);  // in front of the controls

    Recorder* b = add({300, 100, 40, 30});
    handle->Attach(b);
    // Adding b at (300, 100, 40, 30) makes the union (10, 20) to (340, 130), 330 x 110, so the
    // frame is 335 x 115; attaching moves neither control.
    EXPECT_EQ(handle->geometry(), QRect(8, 18, 335, 115));
    EXPECT_EQ(a->geometryChanges + b->geometryChanges, 0);

    // Duplicates and null are ignored, so the count stays 2 and the indexes keep attach order.
    handle->Attach(a);        // already attached
    handle->Attach(nullptr);  // nothing
    EXPECT_EQ(handle->GetChildCount(), 2);
    EXPECT_EQ(handle->IndexOf(a), 0);
    EXPECT_EQ(handle->IndexOf(b), 1);
    EXPECT_EQ(handle->IndexOf(nullptr), -1);
    EXPECT_EQ(handle->GetChildControl(1), b);
    // Indexes outside 0 to count - 1 give null.
    EXPECT_EQ(handle->GetChildControl(-1), nullptr);
    EXPECT_EQ(handle->GetChildControl(2), nullptr);

    // The frame follows a control moved behind its back once refitted.
    b->move(320, 100);
    // b's right edge now at 360 widens the union to 350 and the frame to 355.
    handle->UpdateBounds();
    EXPECT_EQ(handle->geometry(), QRect(8, 18, 355, 115));
}

TEST_F(HandleTest, ReleasingAControlRefitsOverTheRest)
{
    Recorder* a = add({300, 50, 20, 20});
    Recorder* b = add({10, 60, 30, 10});
    Recorder* c = add({150, 200, 10, 10});
    handle->Attach(a);
    handle->Attach(b);
    handle->Attach(c);
    handle->ReleaseChild(c);
    EXPECT_EQ(handle->GetChildCount(), 2);
    // Without c the union is a and b only, x 10 to 320 and y 50 to 70, so (10, 50, 310, 20) grows
    // to (8, 48, 315, 25).
    EXPECT_EQ(handle->geometry(), QRect(8, 48, 315, 25));

    handle->SetLocked(true);
    // Releasing a control while locked is allowed and keeps the lock; releasing the last one
    // clears it and returns the handle to its unattached state.
    handle->ReleaseChild(a);
    EXPECT_TRUE(handle->Locked());
    handle->ReleaseChild(b);
    EXPECT_FALSE(handle->IsAttached());
    EXPECT_FALSE(handle->Locked());
    EXPECT_TRUE(handle->isHidden());
    EXPECT_FALSE(handle->isEnabled());
    EXPECT_EQ(handle->parentWidget(), nullptr);
}

TEST_F(HandleTest, DetachReturnsToTheStart)
{
    handle->Attach(add({10, 20, 100, 50}));
    handle->Attach(add({50, 60, 10, 10}));
    handle->SetLocked(true);
    // Undoes what Attach and SetLocked did, including the lock and any rubber band.
    handle->Detach();
    EXPECT_EQ(handle->GetChildCount(), 0);
    EXPECT_FALSE(handle->Locked());
    EXPECT_EQ(handle->size(), QSize(24, 24));
    EXPECT_FALSE(handle->isEnabled());
    EXPECT_TRUE(handle->isHidden());
    EXPECT_EQ(handle->parentWidget(), nullptr);
    EXPECT_EQ(handle->RubberBandRect(), QRect(0, 0, 0, 0));
    EXPECT_EQ(handle->GetChildControl(0), nullptr);

    // Attaching again puts it back on the parent.
    Recorder* c = add({5, 5, 10, 10});
    // Attach takes the control's parent again; (5, 5, 10, 10) frames to (3, 3, 15, 15).
    handle->Attach(c);
    EXPECT_EQ(handle->parentWidget(), parent.get());
    EXPECT_EQ(handle->geometry(), QRect(3, 3, 15, 15));
}

TEST_F(HandleTest, AttachRefusesWindowsAndFollowsANewParent)
{
    QWidget window;
    try {
        // A widget with no parent is a window and is refused with EBadChild; nothing is attached.
        handle->Attach(&window);
        FAIL() << "no exception";
    } catch (const EBadChild& e) {
        EXPECT_STREQ(e.what(), "Handles can not be attached to a Form!");
    }
    EXPECT_FALSE(handle->IsAttached());

    handle->Attach(add({10, 10, 20, 20}));
    handle->Attach(add({40, 10, 20, 20}));
    QWidget other(parent.get());
    other.setGeometry(100, 100, 200, 150);
    other.show();
    QWidget inner(&other);
    inner.setGeometry(30, 40, 50, 60);
    inner.show();
    // A control on another parent replaces the whole selection and moves the handle to that
    // parent; inner's (30, 40, 50, 60) frames to (28, 38, 55, 65) in other's coordinates.
    handle->Attach(&inner);
    EXPECT_EQ(handle->GetChildCount(), 1);
    EXPECT_EQ(handle->parentWidget(), &other);
    EXPECT_EQ(handle->geometry(), QRect(28, 38, 55, 65));
    // Takes the handle off other before other and inner, which live on the stack, are destroyed.
    handle->Detach();
}

TEST_F(HandleTest, HandleGoesWithItsOwnerEvenWhenDetached)
{
    auto owner = std::make_unique<QWidget>();
    QPointer<TStretchHandle> h = new TStretchHandle(owner.get());
    QWidget* c = new QWidget(owner.get());
    c->setGeometry(1, 2, 3, 4);
    h->Attach(c);
    // After Detach the handle has no parent widget, yet destroying the widget it was created with
    // still destroys it, as the QPointer turning null shows.
    h->Detach();
    ASSERT_EQ(h->parentWidget(), nullptr);
    owner.reset();
    EXPECT_TRUE(h.isNull());
}

TEST_F(HandleTest, ADeletedControlLeavesTheSelection)
{
    Recorder* a = add({10, 20, 100, 50});
    Recorder* b = add({200, 20, 10, 10});
    handle->Attach(a);
    handle->Attach(b);
    // Deleting a selected control drops it from the selection and refits the frame to a alone;
    // deleting the last one leaves the handle unattached and hidden.
    delete b;
    EXPECT_EQ(handle->GetChildCount(), 1);
    EXPECT_EQ(handle->geometry(), QRect(8, 18, 105, 55));
    delete a;
    EXPECT_FALSE(handle->IsAttached());
    EXPECT_TRUE(handle->isHidden());
}

TEST_F(HandleTest, SetBoundsMovesAndSizesEveryControlByTheSameAmount)
{
    Recorder* a = add({10, 20, 40, 30});
    Recorder* b = add({100, 60, 60, 20});
    handle->Attach(a);
    handle->Attach(b);
    const QRect f = handle->geometry();
    EXPECT_EQ(f, QRect(8, 18, 155, 65));
    // The frame moves by (+5, -7) and grows by (+10, +3); each control gets the same offsets, so a
    // (10, 20, 40, 30) becomes (15, 13, 50, 33), and the frame is refitted to the new union.
    handle->SetBounds(f.x() + 5, f.y() - 7, f.width() + 10, f.height() + 3);
    EXPECT_EQ(a->geometry(), QRect(15, 13, 50, 33));
    EXPECT_EQ(b->geometry(), QRect(105, 53, 70, 23));
    EXPECT_EQ(handle->geometry(), QRect(13, 11, 165, 68));

    // Shrinking the group stops each member at 1 x 1 and refits the frame.
    handle->SetBounds(13, 11, 165 - 50, 68 - 30);
    // Width and height drop by 50 and 30: a's 50 x 33 would be 0 x 3 and is held at 1 x 3, b's 70
    // x 23 becomes 20 x 1; the union (15, 13) to (125, 54) gives a 115 x 46 frame.
    EXPECT_EQ(a->geometry(), QRect(15, 13, 1, 3));
    EXPECT_EQ(b->geometry(), QRect(105, 53, 20, 1));
    EXPECT_EQ(handle->geometry(), QRect(13, 11, 115, 46));

    // Locked: nothing moves.
    handle->SetLocked(true);
    handle->SetBounds(0, 0, 300, 300);
    EXPECT_EQ(a->geometry(), QRect(15, 13, 1, 3));
    EXPECT_EQ(handle->geometry(), QRect(13, 11, 115, 46));
}

TEST(HandleGeometry, HitAreas)
{
    struct Case { int x, y, w, h; TDragStyle style; };
    // On 105 x 55 the corner areas reach 5 pixels in (an x or y of 6 is already dsMove, the far
    // corners start at 100 and 50), and the middle areas cover x 49 to 56 and y 24 to 31, a few
    // pixels either side of each middle. Points past an edge, such as x -5 or y 60, still give
    // that edge's style.
    const Case cases[] = {
        // A frame of 105 x 55 (middles at 52.5 and 27.5).
        {0, 0, 105, 55, dsSizeTopLeft},     {5, 5, 105, 55, dsSizeTopLeft},
        {6, 0, 105, 55, dsMove},            {0, 6, 105, 55, dsMove},
        {105, 55, 105, 55, dsSizeBottomRight}, {100, 50, 105, 55, dsSizeBottomRight},
        {99, 55, 105, 55, dsMove},          {104, 0, 105, 55, dsSizeTopRight},
        {0, 54, 105, 55, dsSizeBottomLeft}, {52, 0, 105, 55, dsSizeTop},
        {49, 5, 105, 55, dsSizeTop},        {48, 0, 105, 55, dsMove},
        {56, 0, 105, 55, dsSizeTop},        {57, 0, 105, 55, dsMove},
        {52, 54, 105, 55, dsSizeBottom},    {52, 60, 105, 55, dsSizeBottom},
        {0, 27, 105, 55, dsSizeLeft},       {0, 24, 105, 55, dsSizeLeft},
        {0, 23, 105, 55, dsMove},           {104, 31, 105, 55, dsSizeRight},
        {104, 32, 105, 55, dsMove},         {50, 25, 105, 55, dsMove},
        {-5, 27, 105, 55, dsSizeLeft},
        // On a small frame the areas overlap and the later test wins.
        {5, 0, 10, 10, dsSizeTop},          {0, 5, 10, 10, dsSizeLeft},
        {5, 5, 10, 10, dsSizeRight},        {10, 10, 10, 10, dsSizeBottomRight},
        {10, 0, 10, 10, dsSizeTopRight},
    };
    // HitTest depends only on the point and the frame size.
    for (const auto& c : cases)
        EXPECT_EQ(TStretchHandle::HitTest(c.x, c.y, c.w, c.h), c.style)
            << c.x << "," << c.y << " in " << c.w << "x" << c.h;
}

TEST(HandleGeometry, ModifiedRectangles)
{
    // The frame of a control at (10, 20) sized 100 x 50; expected values are
    // the control's rectangle inside the new frame.
    const QRect frame(8, 18, 105, 55);
    struct Case { TDragStyle style; int dx, dy, grid; QRect control; };
    // With grid 1 each dragged edge moves exactly dx or dy. With grid 8 a moved left or top is
    // rounded down to a multiple of 8: moving by (20, 13) puts them at 30 and 33, giving 24 and
    // 32. A dragged right or bottom cuts the size down instead: a right edge taken to 113 with the
    // left at 10 gives width 103, cut to 96. Edges not dragged stay put, so dsSizeTopLeft by (-3,
    // -3) keeps the right at 110.
    const Case cases[] = {
        // No grid: the dragged edges move exactly as far as the mouse.
        {dsMove, 10, -3, 1, {20, 17, 100, 50}},
        {dsSizeTopLeft, 5, 4, 1, {15, 24, 95, 46}},
        {dsSizeTopRight, 7, -5, 1, {10, 15, 107, 55}},
        {dsSizeBottomLeft, -4, 6, 1, {6, 20, 104, 56}},
        {dsSizeBottomRight, -30, 10, 1, {10, 20, 70, 60}},
        {dsSizeTop, 0, 9, 1, {10, 29, 100, 41}},
        {dsSizeLeft, -10, 0, 1, {0, 20, 110, 50}},
        {dsSizeBottom, 0, -20, 1, {10, 20, 100, 30}},
        {dsSizeRight, 3, 0, 1, {10, 20, 103, 50}},
        // Grid 8: moved edges land on multiples of 8, sizes are multiples of 8.
        {dsMove, 5, 0, 8, {8, 16, 100, 50}},    // frame left gx(15) - 2 = 6
        {dsMove, 20, 13, 8, {24, 32, 100, 50}},
        {dsSizeTopLeft, -3, -3, 8, {0, 16, 110, 54}},
        {dsSizeBottomRight, 3, -1, 8, {10, 20, 96, 48}},
        {dsSizeRight, 6, 0, 8, {10, 20, 104, 50}},
        {dsSizeBottom, 0, 7, 8, {10, 20, 100, 56}},
        // Never smaller than 1 x 1; an edge dragged past the opposite one
        // stops there.
        {dsSizeBottomRight, -200, -200, 1, {10, 20, 1, 1}},
        {dsSizeRight, -99, 0, 8, {10, 20, 1, 50}},
        {dsSizeLeft, 300, 0, 1, {109, 20, 1, 50}},
        {dsSizeTopLeft, 300, 300, 1, {109, 69, 1, 1}},
        {dsSizeTop, 0, 100, 8, {10, 69, 100, 1}},
    };
    for (const auto& c : cases) {
        const QRect expected = c.control;
        const QRect got = TStretchHandle::ModifiedRect(c.style, frame, c.dx, c.dy, c.grid, c.grid);
        // Removing the 2 and 3 pixel margins compares the control's rectangle; even at the 1 x 1
        // minimum the frame stays at least 5 x 5.
        EXPECT_EQ(rectText(got.adjusted(2, 2, -3, -3)), rectText(expected))
            << "style " << c.style << " by " << c.dx << "," << c.dy << " grid " << c.grid;
        EXPECT_GE(got.width(), 5);
        EXPECT_GE(got.height(), 5);
    }
    // A control already on the grid does not jump back when dragged by one.
    const QRect onGrid(6, 14, 105, 55);
    // The control's left of 8 goes to 9 and rounds down to 8 again, so the frame is unchanged; a
    // control 40 wide grown to 41 is likewise cut back to 40.
    EXPECT_EQ(TStretchHandle::ModifiedRect(dsMove, onGrid, 1, 1, 8, 8), onGrid);
    EXPECT_EQ(TStretchHandle::ModifiedRect(dsSizeBottomRight, QRect(6, 14, 45, 45), 1, 1, 8, 8),
              QRect(6, 14, 45, 45));
}

TEST_F(HandleTest, PressAndReleaseWithoutMovingRaisesDownAndUpAndMovesNothing)
{
    Recorder* a = add({10, 20, 100, 50});
    handle->SetSnapToGrid(true);
    handle->Attach(a);
    // Handle (50, 25) is parent (58, 43), inside a, so the press starts a drag; snapping is on,
    // but with no movement nothing is rounded or moved.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_TRUE(handle->Dragging());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(events, (Strings{"down 1 50,25", "up 50,25"}));
    EXPECT_EQ(a->geometryChanges, 0);
    EXPECT_EQ(a->geometry(), QRect(10, 20, 100, 50));
    EXPECT_EQ(handle->geometry(), QRect(8, 18, 105, 55));
    EXPECT_FALSE(handle->Dragging());
    // A left press and release over a selected control stay with the handle and never reach the
    // control.
    EXPECT_TRUE(a->log.empty());

    // A right click over the control raises OnMouseDown but ends no drag:
    // its release goes to the control beneath and raises no OnMouseUp.
    events.clear();
    QTest::mousePress(handle, Qt::RightButton, {}, QPoint(50, 25));
    QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(50, 25));
    EXPECT_EQ(events, (Strings{"down 2 50,25"}));
    // 48,23 is parent (58, 43) in a's coordinates.
    EXPECT_EQ(a->log, (Strings{"release 2 48,23"}));
}

TEST_F(HandleTest, DragMovesTheSelectionSnappedToTheGrid)
{
    Recorder* a = add({10, 20, 100, 50});
    Recorder* b = add({150, 100, 20, 20});
    handle->SetSnapToGrid(true);
    handle->Attach(a);
    handle->Attach(b);
    // a (10, 20, 100, 50) and b (150, 100, 20, 20) give the frame (8, 18, 165, 105).
    const QRect frame = handle->geometry();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 25));
    QTest::mouseMove(handle, QPoint(55, 30));
    // The rubber band shows where the controls will go.
    const QRect band = TStretchHandle::ModifiedRect(dsMove, frame, 5, 5, 8, 8);
    EXPECT_EQ(handle->RubberBandRect(), band);
    ASSERT_NE(handle->RubberBandWidget(), nullptr);
    EXPECT_TRUE(handle->RubberBandWidget()->isVisible());
    // The rubber band is placed in global coordinates and covers only the controls' area: the band
    // moved in by 2 at the top left and made 5 smaller.
    EXPECT_EQ(handle->RubberBandWidget()->geometry(),
              QRect(parent->mapToGlobal(band.topLeft() + QPoint(2, 2)), band.size() - QSize(5, 5)));
    EXPECT_EQ(lastMove, QPoint(55, 30));
    EXPECT_EQ(a->geometryChanges, 0);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(55, 30));

    // Moving by (5, 5) puts a's left and top at 15 and 25, rounded down on the grid to 8 and 24;
    // the resulting offset (-2, +4) is applied to b as well, keeping the controls' spacing.
    EXPECT_EQ(a->geometry(), QRect(8, 24, 100, 50));
    EXPECT_EQ(b->geometry(), QRect(148, 104, 20, 20));
    EXPECT_EQ(handle->geometry(), QRect(6, 22, 165, 105));
    EXPECT_EQ(events, (Strings{"down 1 50,25", "up 55,30"}));
    EXPECT_EQ(handle->RubberBandRect(), QRect(0, 0, 0, 0));
    EXPECT_FALSE(handle->RubberBandWidget()->isVisible());
    EXPECT_FALSE(handle->Dragging());
}

TEST_F(HandleTest, DragPointStaysInsideTheParent)
{
    handle->Attach(add({10, 20, 100, 50}));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 25));
    // The drag point is held within the parent's 0 to 400 by 0 to 300, far edges included; x -500
    // becomes parent 0, which is handle -8 since the handle sits at (8, 18).
    QTest::mouseMove(handle, QPoint(-500, 25));
    EXPECT_EQ(lastMove, QPoint(-8, 25));
    QTest::mouseMove(handle, QPoint(50, 1000));
    EXPECT_EQ(lastMove, QPoint(50, 300 - 18));
    QTest::mouseMove(handle, QPoint(1000, -1000));
    EXPECT_EQ(lastMove, QPoint(400 - 8, -18));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(1000, -1000));
    EXPECT_EQ(events.back(), "up 392,-18");
    // The last clamped point moves by (392 - 50, -18 - 25) = (342, -43); with no grid the control
    // can end partly outside the parent.
    EXPECT_EQ(handle->GetChildControl(0)->geometry(), QRect(10 + 342, 20 - 43, 100, 50));
}

TEST_F(HandleTest, CornersAndEdgesResizeOneControl)
{
    struct Case { QPoint grab; TDragStyle style; Qt::CursorShape cursor; int dx, dy; QRect control; };
    // Grab points are handle-local on the frame (8, 18, 105, 55); the part of a delta that runs
    // along an edge is ignored, so dsSizeBottom by (3, -20) changes only the height.
    const Case cases[] = {
        {{1, 1}, dsSizeTopLeft, Qt::SizeFDiagCursor, 5, 4, {15, 24, 95, 46}},
        {{102, 1}, dsSizeTopRight, Qt::SizeBDiagCursor, 7, -5, {10, 15, 107, 55}},
        {{1, 52}, dsSizeBottomLeft, Qt::SizeBDiagCursor, -4, 6, {6, 20, 104, 56}},
        {{102, 52}, dsSizeBottomRight, Qt::SizeFDiagCursor, -30, 10, {10, 20, 70, 60}},
        {{52, 1}, dsSizeTop, Qt::SizeVerCursor, 0, 9, {10, 29, 100, 41}},
        {{52, 52}, dsSizeBottom, Qt::SizeVerCursor, 3, -20, {10, 20, 100, 30}},
        {{1, 27}, dsSizeLeft, Qt::SizeHorCursor, -8, 2, {2, 20, 108, 50}},
        {{102, 27}, dsSizeRight, Qt::SizeHorCursor, 3, 0, {10, 20, 103, 50}},
        {{30, 30}, dsMove, Qt::ArrowCursor, 10, -3, {20, 17, 100, 50}},
        {{102, 52}, dsSizeBottomRight, Qt::SizeFDiagCursor, -200, -200, {10, 20, 1, 1}},
    };
    for (const auto& c : cases) {
        Recorder* a = add({10, 20, 100, 50});
        handle->Attach(a);
        hover(c.grab);
        // Hovering alone sets the drag style and its cursor before any button is pressed.
        EXPECT_EQ(handle->DragStyle(), c.style) << at(c.grab);
        EXPECT_EQ(handle->cursor().shape(), c.cursor) << at(c.grab);
        drag(c.grab, c.grab + QPoint(c.dx, c.dy));
        EXPECT_EQ(rectText(a->geometry()), rectText(c.control)) << "style " << c.style;
        // After each drag the frame is refitted around the control with the 2 and 3 pixel margins.
        EXPECT_EQ(handle->geometry(), a->geometry().adjusted(-2, -2, 3, 3));
        // The next case starts with a fresh single control.
        handle->Detach();
        delete a;
    }
}

TEST_F(HandleTest, SeveralControlsAreOnlyMoved)
{
    Recorder* a = add({10, 20, 100, 50});
    Recorder* b = add({150, 20, 10, 10});
    handle->Attach(a);
    handle->Attach(b);
    // With more than one control the corners offer only a move, with the arrow cursor.
    hover(QPoint(1, 1));  // a corner of the frame
    EXPECT_EQ(handle->DragStyle(), dsMove);
    EXPECT_EQ(handle->cursor().shape(), Qt::ArrowCursor);
    // Each control moves by (10, 5).
    drag(QPoint(3, 3), QPoint(13, 8));
    EXPECT_EQ(a->geometry(), QRect(20, 25, 100, 50));
    EXPECT_EQ(b->geometry(), QRect(160, 25, 10, 10));
}

TEST_F(HandleTest, LockedHandleIgnoresDragsKeysAndBounds)
{
    Recorder* a = add({10, 20, 100, 50});
    handle->Attach(a);
    handle->SetLocked(true);
    hover(QPoint(102, 52));
    // Locked shows the forbidden cursor over corners and body alike.
    EXPECT_EQ(handle->cursor().shape(), Qt::ForbiddenCursor);
    hover(QPoint(30, 30));
    EXPECT_EQ(handle->cursor().shape(), Qt::ForbiddenCursor);

    int keyMoves = 0;
    handle->OnKeyMove = [&](TStretchHandle*, const std::vector<QRect>&) { ++keyMoves; };
    drag(QPoint(30, 30), QPoint(60, 60));
    QTest::keyClick(handle, Qt::Key_Right);
    QTest::keyClick(handle, Qt::Key_Down);
    // None of the drag, the arrow keys or SetBounds changes the control, and OnKeyMove never
    // fires.
    handle->SetBounds(0, 0, 10, 10);
    EXPECT_EQ(a->geometry(), QRect(10, 20, 100, 50));
    EXPECT_EQ(a->geometryChanges, 0);
    EXPECT_EQ(keyMoves, 0);
    // The press still reports; the release ends no drag and reports nothing.
    EXPECT_EQ(events, (Strings{"down 1 30,30"}));
    EXPECT_FALSE(handle->Dragging());

    // Z-order changes are refused too.
    Recorder* front = add({300, 200, 5, 5});
    handle->raise();
    // raise() is plain QWidget and still works; only the handle's SendToBack is refused, so a
    // stays first among the children and the raised handle stays after front.
    handle->SendToBack();
    EXPECT_EQ(parent->children().indexOf(a), 0);
    EXPECT_LT(parent->children().indexOf(front), parent->children().indexOf(handle));
}

TEST_F(HandleTest, PressesBesideTheControlsReachTheControlBeneath)
{
    Recorder* beneath = add({100, 20, 40, 20});
    Recorder* a = add({10, 10, 50, 50});
    Recorder* b = add({200, 10, 50, 50});
    handle->Attach(a);
    handle->Attach(b);
    // The union x 10 to 250 and y 10 to 60 gives this frame; subtracting origin turns parent
    // points into handle-local ones.
    ASSERT_EQ(handle->geometry(), QRect(8, 8, 245, 55));
    const QPoint origin = handle->pos();

    // On the frame between the two controls, over another control.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(110, 25) - origin);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(110, 25) - origin);
    // Parent (110, 25) is beneath-local (10, 5); press and release are both passed on, and the
    // handle raises no events for them.
    EXPECT_EQ(beneath->log, (Strings{"press 1 10,5", "release 1 10,5"}));
    QTest::mousePress(handle, Qt::RightButton, {}, QPoint(139, 39) - origin);
    QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(139, 39) - origin);
    EXPECT_EQ(beneath->log.size(), 4u);
    // (139, 39) is beneath's last column and row, so the press still lands on beneath, at 39,19.
    EXPECT_EQ(beneath->log[2], "press 2 39,19");
    // Over no control: the parent gets the press at its own coordinates.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(170, 50) - origin);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(170, 50) - origin);
    EXPECT_EQ(parent->log, (Strings{"press 1 170,50", "release 1 170,50"}));
    // Up to two pixels beside a control still counts as on it (right and
    // bottom edges excluded).
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(61, 61) - origin);
    // (61, 61) is two past a's last pixel at 59 and counts as on a, raising down and up at handle
    // (53, 53); (62, 40) is three past and goes to the parent.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(61, 61) - origin);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(62, 40) - origin);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(62, 40) - origin);
    EXPECT_EQ(parent->log.size(), 4u);
    EXPECT_EQ(parent->log[2], "press 1 62,40");

    // Only the press on the control raised handle events.
    EXPECT_EQ(events, (Strings{"down 1 53,53", "up 53,53"}));
    EXPECT_TRUE(a->log.empty());
    EXPECT_TRUE(b->log.empty());
}

TEST_F(HandleTest, ArrowKeysMoveByOnePixelAndReportTheMove)
{
    Recorder* a = add({10, 20, 100, 50});
    Recorder* b = add({150, 30, 20, 20});
    handle->SetSnapToGrid(true);
    handle->Attach(a);
    handle->Attach(b);
    std::vector<std::string> keys;
    handle->OnKeyMove = [&](TStretchHandle* s, const std::vector<QRect>& old) {
        EXPECT_EQ(s, handle);
        std::string text = "move";
        for (const QRect& r : old)
            text += " " + rectText(r);
        keys.push_back(text);
    };
    handle->OnKeyDown = [&](TStretchHandle*, QKeyEvent* e) { keys.push_back("key " + std::to_string(e->key())); };
    // Snapping is on, yet each arrow moves one pixel: right, down, left, left, up nets (-1, 0), so
    // a ends at (9, 20).
    QTest::keyClick(handle, Qt::Key_Right);
    QTest::keyClick(handle, Qt::Key_Down);
    QTest::keyClick(handle, Qt::Key_Left);
    QTest::keyClick(handle, Qt::Key_Left);
    QTest::keyClick(handle, Qt::Key_Up);
    QTest::keyClick(handle, Qt::Key_A);
    EXPECT_EQ(a->geometry(), QRect(9, 20, 100, 50));
    EXPECT_EQ(b->geometry(), QRect(149, 30, 20, 20));
    EXPECT_EQ(handle->geometry(), QRect(7, 18, 165, 55));
    // Each arrow gives OnKeyMove with the rectangles from before that step and then OnKeyDown, 5 x
    // 2 = 10 entries; A raises only OnKeyDown, making 11.
    ASSERT_EQ(keys.size(), 11u);
    EXPECT_EQ(keys[0], "move (10,20,100,50) (150,30,20,20)");
    EXPECT_EQ(keys[1], "key " + std::to_string(Qt::Key_Right));
    // The second move reports what the first left: a one pixel to the right.
    EXPECT_EQ(keys[2], "move (11,20,100,50) (151,30,20,20)");
    EXPECT_EQ(keys[10], "key " + std::to_string(Qt::Key_A));
    // No mouse events for key moves.
    EXPECT_TRUE(events.empty());
}

TEST_F(HandleTest, AttachingWithNoButtonHeldLeavesTheMouseAlone)
{
    handle->Attach(add({10, 20, 100, 50}));
    handle->Attach(add({200, 20, 10, 10}));
    // Nothing grabs the mouse because no button is held while attaching.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// Through the window, the way the user's mouse reaches the controls: a press
// on an unselected object selects it (as the design window does), and the
// drag that follows moves it through the handle.
TEST_F(HandleTest, PressOnAnObjectThenDragMovesIt)
{
    Recorder* a = add({10, 20, 100, 50});
    Recorder* b = add({200, 100, 40, 40});
    // Detach then Attach inside the press handler swap the selection while the button is still
    // down.
    for (Recorder* c : {a, b})
        c->onPress = [this](Recorder* self) {
            handle->Detach();
            handle->Attach(self);
        };
    QWindow* w = parent->windowHandle();
    ASSERT_NE(w, nullptr);

    // Click without moving: selected, no mouse-up from the handle.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(220, 120));
    EXPECT_EQ(handle->GetChildControl(0), b);
    // Attached with the button down, the handle holds the mouse grab for the rest of the gesture;
    // the release frees it.
    EXPECT_EQ(QWidget::mouseGrabber(), handle);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(220, 120));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // The press went to b, not the handle, so no OnMouseDown was raised.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(b->geometry(), QRect(200, 100, 40, 40));

    // Press on the other object and drag it.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(handle->GetChildControl(0), a);
    QTest::mouseMove(w, QPoint(31, 31));
    QTest::mouseMove(w, QPoint(45, 38));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(45, 38));
    // a moves by (14, 7), the distance from the first move at (31, 31) to the release at (45, 38),
    // not from the press at (30, 30).
    EXPECT_EQ(a->geometry(), QRect(24, 27, 100, 50));
    // Only OnMouseUp, from the release.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(HandleTest, SquaresMarkTheCornersAndMiddles)
{
    Recorder* a = add({20, 20, 101, 30});
    handle->Attach(a);
    // 101 + 5 by 30 + 5.
    ASSERT_EQ(handle->size(), QSize(106, 35));
    const auto render = [&] {
        QImage img(handle->size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        // Drawn onto white, so any pixel outside the eight squares staying white shows the handle
        // paints nothing else for a single control.
        handle->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    // r is 105 x 34 at the frame's origin; the middle squares run from 50 to
    // 55 across and from 15 to 20 down.
    const QRect squares[] = {{0, 0, 5, 5},   {100, 0, 5, 5},  {0, 29, 5, 5}, {100, 29, 5, 5},
                             {50, 0, 5, 5},  {50, 29, 5, 5},  {0, 15, 5, 5}, {100, 15, 5, 5}};
    QImage img = render();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            bool in = false;
            for (const QRect& s : squares)
                in = in || s.contains(x, y);
            ASSERT_EQ(img.pixel(x, y), in ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
        }

    // Several controls: corner squares only, in the secondary colour.
    handle->SetColors(gdi::rgb(0, 0, 255), gdi::rgb(255, 0, 0));
    Recorder* b = add({150, 40, 10, 10});
    handle->Attach(b);
    img = render();
    const QPoint at0 = handle->mapFromParent(QPoint(18, 18));
    // at0 is parent (18, 18), a's top left less 2, inside a's corner square in the second colour;
    // 52 pixels right, where a middle square would be, is white.
    EXPECT_EQ(img.pixel(at0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(at0 + QPoint(52, 0)), qRgb(255, 255, 255));
    // b's last column is 159 and last row 49; its corner square reaches two past them to (161,
    // 51), and column 162 is white.
    const QPoint at1 = handle->mapFromParent(QPoint(148 + 13, 38 + 13));
    EXPECT_EQ(img.pixel(at1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(at1 + QPoint(1, 0)), qRgb(255, 255, 255));
}

TEST_F(HandleTest, ZOrderCommandsMoveTheSelection)
{
    Recorder* a = add({10, 10, 10, 10});
    Recorder* b = add({30, 10, 10, 10});
    Recorder* c = add({50, 10, 10, 10});
    handle->Attach(a);
    handle->Attach(b);
    // The selected controls are raised in attach order and the handle is kept above them: c, a, b,
    // handle.
    handle->BringToFront();
    auto order = [&] {
        std::vector<QObject*> v;
        for (QObject* o : parent->children())
            if (o == a || o == b || o == c || o == handle)
                v.push_back(o);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<QObject*>{c, a, b, handle}));
    // Lowered one by one in attach order, so b, lowered last, ends first.
    handle->SendToBack();
    EXPECT_EQ(order(), (std::vector<QObject*>{b, a, c, handle}));
}

TEST_F(HandleTest, GridSettings)
{
    // Turning snapping on sets both steps to 8; turning it off sets them to 1.
    handle->SetSnapToGrid(true);
    EXPECT_EQ(handle->GridX(), 8);
    EXPECT_EQ(handle->GridY(), 8);
    EXPECT_TRUE(handle->SnapToGrid());
    handle->SetSnapToGrid(false);
    EXPECT_EQ(handle->GridX(), 1);
    EXPECT_FALSE(handle->SnapToGrid());
    handle->SetGridY(2);
    // Any step above 1 counts as snapping, so a GridY of 2 turns SnapToGrid on.
    EXPECT_TRUE(handle->SnapToGrid());
    handle->SetGridX(0);
    // Steps are held between 1 and 32: 0 becomes 1 and 40 becomes 32.
    handle->SetGridY(40);
    EXPECT_EQ(handle->GridX(), 1);
    EXPECT_EQ(handle->GridY(), 32);
}
