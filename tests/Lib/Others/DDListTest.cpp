/*
 * Tests the drag-and-drop list at two levels: first the insertion rule DragListInsert on plain
 * DragListState values, then TDragDropListBox widgets driven by simulated mouse and key events.
 * The rule tables check items, focus index and multi-selection after a move or copy within one
 * list or between two lists. The widget tests place two lists side by side and drag with the real
 * pointer path. They check the insertion line's position and drawing, the scroll zones and their
 * timer, cancelling with Escape, lists that do not take part, callbacks that refuse a drop, and
 * images drawn beside items.
 */
#include "DDList.h"
#include "TestUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

// ---------------------------------------------------------------------------
// The insertion rule on its own

namespace {

// Builds a state for the rule tests. By default nothing has focus, nothing is selected and only
// single selection is on. `insert` lets the list receive items and `del` makes it give them up.
DragListState list(const QStringList& items, bool insert, bool del, int itemIndex = -1,
                   const QList<int>& selected = {}, bool multi = false)
{
    DragListState s;
    s.items = items;
    s.insert = insert;
    s.deleteItems = del;
    s.itemIndex = itemIndex;
    s.selected = selected;
    s.multiSelect = multi;
    return s;
}

const QStringList kFive = {"a", "b", "c", "d", "e"};

} // namespace

TEST(DragListInsert, WithinOneList)
{
    struct Case {
        const char* name;
        DragListState state;
        int index;
        QStringList items;
        int itemIndex;
        QList<int> selected;
    };
    // The index counts positions in the list before the move. In "down by one", b goes to position
    // 3 (before d); once b is taken out that place is position 2, where focus ends up. Copying
    // grows the list instead. Focus -1 or an empty multi-selection moves nothing. Multi-selected
    // items keep their order and focus follows the focused item: in "around the drop point" a and
    // e land before c, giving b,a,e,c,d with a at 1.
    const Case cases[] = {
        {"first to below the last", list(kFive, true, true, 0), 5, {"b", "c", "d", "e", "a"}, 4, {}},
        {"last to the top", list(kFive, true, true, 4), 0, {"e", "a", "b", "c", "d"}, 0, {}},
        {"down by one", list(kFive, true, true, 1), 3, {"a", "c", "b", "d", "e"}, 2, {}},
        {"up past others", list(kFive, true, true, 3), 1, {"a", "d", "b", "c", "e"}, 1, {}},
        {"onto itself", list(kFive, true, true, 2), 2, kFive, 2, {}},
        {"index past the end is clamped", list(kFive, true, true, 1), 99, {"a", "c", "d", "e", "b"}, 4, {}},
        {"negative index is clamped", list(kFive, true, true, 3), -4, {"d", "a", "b", "c", "e"}, 0, {}},
        {"copy without delete", list(kFive, true, false, 0), 3, {"a", "b", "c", "a", "d", "e"}, 3, {}},
        {"nothing selected", list(kFive, true, true, -1), 3, kFive, -1, {}},
        {"multi: two apart to the end", list(kFive, true, true, 2, {0, 2}, true), 5, {"b", "d", "e", "a", "c"}, 4,
         {3, 4}},
        {"multi: two to the top, focus on the first", list(kFive, true, true, 3, {3, 4}, true), 0,
         {"d", "e", "a", "b", "c"}, 0, {0, 1}},
        {"multi: around the drop point", list(kFive, true, true, 0, {0, 4}, true), 2, {"b", "a", "e", "c", "d"}, 1,
         {1, 2}},
        {"multi: none selected", list(kFive, true, true, 2, {}, true), 0, kFive, 2, {}},
    };
    for (const auto& c : cases) {
        DragListState s = c.state;
        // Passing one state as both target and source models a drag within one list.
        DragListInsert(s, s, c.index);
        EXPECT_EQ(s.items, c.items) << c.name;
        EXPECT_EQ(s.itemIndex, c.itemIndex) << c.name;
        // The selection is checked only when multi-select is on.
        if (s.multiSelect) {
            EXPECT_EQ(s.selected, c.selected) << c.name;
        }
    }
}

TEST(DragListInsert, BetweenLists)
{
    struct Case {
        const char* name;
        DragListState target, source;
        int index;
        QStringList targetItems, sourceItems;
        int targetIndex, sourceIndex;
    };
    // Cases: "move" takes e out of the source, whose focus of 4 falls back to its new last row, 3.
    // A target that does not insert still makes a deleting source lose its item. An index past the
    // end of an empty target is clamped to 0. A source emptied by the move is left with focus -1.
    const Case cases[] = {
        {"move", list({"x", "y"}, true, false), list(kFive, false, true, 4), 1, {"x", "e", "y"},
         {"a", "b", "c", "d"}, 1, 3},
        {"copy", list({"x", "y"}, true, false), list(kFive, false, false, 1), 0, {"b", "x", "y"}, kFive, 0, 1},
        {"target does not insert, source still loses the item", list({"x"}, false, false, -1),
         list(kFive, false, true, 2), 0, {"x"}, {"a", "b", "d", "e"}, -1, 2},
        {"into an empty list past its end", list({}, true, false), list(kFive, false, true, 0), 7, {"a"},
         {"b", "c", "d", "e"}, 0, 0},
        {"last item of the source leaves it empty", list({"x"}, true, false), list({"only"}, false, true, 0), 1,
         {"x", "only"}, {}, 1, -1},
    };
    for (const auto& c : cases) {
        DragListState t = c.target, s = c.source;
        DragListInsert(t, s, c.index);
        EXPECT_EQ(t.items, c.targetItems) << c.name;
        EXPECT_EQ(s.items, c.sourceItems) << c.name;
        EXPECT_EQ(t.itemIndex, c.targetIndex) << c.name;
        EXPECT_EQ(s.itemIndex, c.sourceIndex) << c.name;
    }

    // The items' objects travel with them.
    DragListState s = list({"a", "b"}, false, true, -1, {0, 1}, true);
    s.objects = {QVariant(1), QVariant(2)};
    DragListState t = list({"x"}, true, false, -1, {}, true);
    t.objects = {QVariant(9)};
    DragListInsert(t, s, 0);
    EXPECT_EQ(t.items, QStringList({"a", "b", "x"}));
    EXPECT_EQ(t.objects, QList<QVariant>({1, 2, 9}));
    // The moved items stay selected at their new positions in the target.
    EXPECT_EQ(t.selected, QList<int>({0, 1}));
    EXPECT_TRUE(s.items.isEmpty());
    EXPECT_TRUE(s.objects.isEmpty());
}

// ---------------------------------------------------------------------------
// Dragging with the mouse

namespace {

// Returns the item texts in row order.
QStringList texts(const QListWidget& l)
{
    QStringList t;
    for (int i = 0; i < l.count(); ++i)
        t << l.item(i)->text();
    return t;
}

// A shown window with two lists that both drag, insert and delete. The fixed sizes keep row and
// viewport geometry the same from test to test.
struct TwoLists {
    QWidget window;
    TDragDropListBox* left;
    TDragDropListBox* right;
    TwoLists()
    {
        auto* lay = new QHBoxLayout(&window);
        left = new TDragDropListBox;
        right = new TDragDropListBox;
        lay->addWidget(left);
        lay->addWidget(right);
        for (auto* l : {left, right}) {
            l->DragDropEnabled = true;
            l->DragDropInsert = true;
            l->DragDropDelete = true;
            l->setFixedSize(150, 200);
        }
        window.show();
        // Waiting for exposure matters because drags map points through screen coordinates, which
        // need a mapped window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QPoint rowCentre(TDragDropListBox* l, int row) { return l->visualItemRect(l->item(row)).center(); }

    // Presses in `from` at p, moves in steps to q (in `to`'s viewport) and releases there.
    void drag(TDragDropListBox* from, QPoint p, TDragDropListBox* to, QPoint q, bool release = true)
    {
        QWidget* v = from->viewport();
        // The pointer stays grabbed by the widget where it was pressed, so every move is sent to
        // `from` in its own coordinates, even when the point lies over `to`.
        const QPoint target = v->mapFromGlobal(to->viewport()->mapToGlobal(q));
        QTest::mousePress(v, Qt::LeftButton, {}, p);
        // A small first move, then one past the start distance, starts the drag. The halfway step
        // gives the lists an event in between before the target point.
        QTest::mouseMove(v, p + QPoint(0, 3));
        QTest::mouseMove(v, p + QPoint(0, QApplication::startDragDistance() + 4));
        QTest::mouseMove(v, (p + target) / 2);
        QTest::mouseMove(v, target);
        if (release)
            QTest::mouseRelease(v, Qt::LeftButton, {}, target);
    }
};

} // namespace

TEST(DragDropListBox, DraggingTheFirstItemBelowTheLastMovesAndFocusesIt)
{
    TwoLists w;
    w.left->addItems(kFive);
    const int h = w.left->ItemHeight();
    // y = 5h+2 lies just below the fifth row, so the drop goes past the end of the list.
    w.drag(w.left, w.rowCentre(w.left, 0), w.left, QPoint(10, 5 * h + 2));
    EXPECT_EQ(texts(*w.left), QStringList({"b", "c", "d", "e", "a"}));
    EXPECT_EQ(w.left->currentRow(), 4);
    EXPECT_FALSE(w.left->Dragging());
    // After the drop the drag state is cleared and no insertion line is left.
    EXPECT_EQ(w.left->InsertLineY(), TDragDropListBox::kNoLine);
}

TEST(DragDropListBox, DraggingBetweenListsMovesTheItem)
{
    TwoLists w;
    w.left->addItems(kFive);
    w.right->addItems({"x", "y", "z"});
    const int h = w.right->ItemHeight();
    // Drop on the boundary between x and y.
    w.drag(w.left, w.rowCentre(w.left, 2), w.right, QPoint(10, h + 2));
    EXPECT_EQ(texts(*w.left), QStringList({"a", "b", "d", "e"}));
    EXPECT_EQ(texts(*w.right), QStringList({"x", "c", "y", "z"}));
    EXPECT_EQ(w.right->currentRow(), 1);
}

TEST(DragDropListBox, WithoutInsertNoLineAndNothingArrivesButTheSourceStillLoses)
{
    TwoLists w;
    w.left->addItems(kFive);
    w.right->addItems({"x"});
    w.right->DragDropInsert = false;
    const int h = w.right->ItemHeight();
    // The mouse is still down, so the state during the drag can be inspected.
    w.drag(w.left, w.rowCentre(w.left, 1), w.right, QPoint(10, h + 2), false);
    EXPECT_TRUE(w.left->Dragging());
    EXPECT_EQ(w.right->InsertLineY(), TDragDropListBox::kNoLine);
    // The viewport is captured before release, while a line would still be showing.
    const QImage img = w.right->viewport()->grab().toImage();
    QTest::mouseRelease(w.left->viewport(), Qt::LeftButton, {},
                        w.left->viewport()->mapFromGlobal(w.right->viewport()->mapToGlobal(QPoint(10, h + 2))));
    EXPECT_EQ(texts(*w.right), QStringList({"x"}));
    // Row 1 (b) leaves the source even though the target refused it.
    EXPECT_EQ(texts(*w.left), QStringList({"a", "c", "d", "e"}));
    // The row where a line would be is plain background.
    EXPECT_EQ(img.pixel(60, h), w.right->palette().base().color().rgb());
}

TEST(DragDropListBox, TheInsertionLineShowsWhereTheItemsWillGo)
{
    TwoLists w;
    w.right->addItems({"x", "y", "z"});
    w.left->addItems(kFive);
    const int h = w.right->ItemHeight();
    // y = 2h-3 snaps to the nearest row boundary, 2h.
    w.drag(w.left, w.rowCentre(w.left, 0), w.right, QPoint(60, 2 * h - 3), false);
    EXPECT_EQ(w.right->InsertLineY(), 2 * h);
    // The line inverts the background across the list.
    const QImage img = w.right->viewport()->grab().toImage();
    const QRgb base = w.right->palette().base().color().rgb();
    EXPECT_NE(img.pixel(60, 2 * h), base);
    // The second check, one row higher near the left edge, shows that the line covers more than
    // one pixel row and reaches across the width.
    EXPECT_NE(img.pixel(5, 2 * h - 1), base);
    // Past the last item the line stays just below it.
    QTest::mouseMove(w.left->viewport(), w.left->viewport()->mapFromGlobal(w.right->viewport()->mapToGlobal(QPoint(60, 6 * h))));
    // Past the last row the line settles at 3h+1, just below the third item.
    EXPECT_EQ(w.right->InsertLineY(), 3 * h + 1);
    // Escape cancels: nothing moves.
    QTest::keyClick(w.left, Qt::Key_Escape);
    QTest::mouseRelease(w.left->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w.left->Dragging());
    EXPECT_EQ(w.right->InsertLineY(), TDragDropListBox::kNoLine);
    EXPECT_EQ(texts(*w.left), kFive);
    EXPECT_EQ(texts(*w.right), QStringList({"x", "y", "z"}));
}

TEST(DragDropListBox, ADropInTheLowerScrollZoneInsertsAfterTheItemUnderTheLine)
{
    TwoLists w;
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QString("item %1").arg(i);
    w.left->addItems(many);
    w.right->addItems(many);
    const int h = w.right->ItemHeight();
    const int vh = w.right->viewport()->height();
    ASSERT_LT(vh, 30 * h);
    // The bottom edge of the visible part: the line snaps to a row boundary
    // there, and the item just above that boundary is the one under the line.
    const int y = vh - 2;
    // Worked case: with h = 16 and vh = 198, y = 196, 196/16 = 12.25 rounds to 12, so boundary =
    // 192 and under = 11. The drop then lands after row 11.
    const int boundary = int(std::nearbyint(double(y) / h)) * h;
    const int under = boundary / h - 1;
    // The mouse is not yet released, so the scroll zone can be checked first. Releasing right away
    // keeps the view from having scrolled.
    w.drag(w.left, w.rowCentre(w.left, 0), w.right, QPoint(10, y), false);
    EXPECT_EQ(w.right->ScrollZone(), sdDown);
    QTest::mouseRelease(w.left->viewport(), Qt::LeftButton, {},
                        w.left->viewport()->mapFromGlobal(w.right->viewport()->mapToGlobal(QPoint(10, y))));
    // 31 rows: one item moved in from the left list.
    ASSERT_EQ(w.right->count(), 31);
    EXPECT_EQ(w.right->item(under)->text(), QString("item %1").arg(under));
    EXPECT_EQ(w.right->item(under + 1)->text(), "item 0");
}

TEST(DragDropListBox, AutoScrollStopsAtTheLastFullPageAndAtTheTop)
{
    TwoLists w;
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QString::number(i);
    w.left->addItems(many);
    w.right->addItems({"x"});
    const int h = w.left->ItemHeight();
    // Counts the rows that fit fully in the viewport.
    const int page = w.left->viewport()->height() / h;
    // Drag within the list and rest at the bottom edge.
    w.drag(w.left, w.rowCentre(w.left, 1), w.left, QPoint(10, w.left->viewport()->height() - 1), false);
    ASSERT_EQ(w.left->ScrollZone(), sdDown);
    // 60 ticks are more than the 40 rows, so scrolling reaches its stop.
    for (int i = 0; i < 60; ++i)
        w.left->TimerTriggered();
    // Scrolling down stops once the last row is on a full page, at top index 40 - page.
    EXPECT_EQ(w.left->TopIndex(), 40 - page);
    // And at the top edge.
    QTest::mouseMove(w.left->viewport(), QPoint(10, 1));
    ASSERT_EQ(w.left->ScrollZone(), sdUp);
    for (int i = 0; i < 60; ++i)
        w.left->TimerTriggered();
    EXPECT_EQ(w.left->TopIndex(), 0);
    // Escape, then release, ends the drag without moving anything.
    QTest::keyClick(w.left, Qt::Key_Escape);
    QTest::mouseRelease(w.left->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    // The timer itself drives the scrolling while the cursor rests in a zone.
    w.drag(w.left, w.rowCentre(w.left, 1), w.left, QPoint(10, w.left->viewport()->height() - 1), false);
    // Here no ticks are called by hand, so the top index moving by two rows shows that the
    // widget's own timer drives the scrolling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.left->TopIndex() >= 2; }, testutil::kPatienceMs));
    QTest::keyClick(w.left, Qt::Key_Escape);
    QTest::mouseRelease(w.left->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // The drags that were cancelled moved nothing, so all 40 rows remain.
    EXPECT_EQ(w.left->count(), 40);
}

TEST(DragDropListBox, ListsThatDoNotTakePartAreLeftAlone)
{
    TwoLists w;
    w.left->addItems(kFive);
    w.right->addItems({"x"});
    w.right->DragDropEnabled = false;
    const int h = w.right->ItemHeight();
    w.drag(w.left, w.rowCentre(w.left, 0), w.right, QPoint(10, h + 2));
    // Unlike a target that only refuses to insert, a list that does not take part at all leaves
    // the source untouched.
    EXPECT_EQ(texts(*w.left), kFive);
    EXPECT_EQ(texts(*w.right), QStringList({"x"}));

    // A list without dragging does not start one.
    w.left->DragDropEnabled = false;
    w.drag(w.left, w.rowCentre(w.left, 0), w.left, QPoint(10, 5 * h + 2), false);
    EXPECT_FALSE(w.left->Dragging());
    QTest::mouseRelease(w.left->viewport(), Qt::LeftButton, {}, QPoint(10, 5 * h + 2));
    EXPECT_EQ(texts(*w.left), kFive);
}

TEST(DragDropListBox, EventsSeeTheDragAndCanRefuseIt)
{
    TwoLists w;
    w.left->addItems(kFive);
    w.right->addItems({"x"});
    int overs = 0, drops = 0, ends = 0;
    // Starts as a non-null value, so the later null check shows that OnEndDrag really wrote null.
    QObject* endTarget = reinterpret_cast<QObject*>(1);
    w.right->OnDragOver = [&](TDragDropListBox* sender, QObject* source, int, int, bool& accept) {
        EXPECT_EQ(sender, w.right);
        EXPECT_EQ(source, w.left);
        ++overs;
        // Refusing here means the target gets no drop, and the source sees the drag end with no
        // target.
        accept = false;
    };
    w.right->OnDragDrop = [&](TDragDropListBox*, QObject*, int, int) { ++drops; };
    w.left->OnEndDrag = [&](TDragDropListBox* sender, QObject* target, int, int) {
        EXPECT_EQ(sender, w.left);
        endTarget = target;
        ++ends;
    };
    const int h = w.right->ItemHeight();
    w.drag(w.left, w.rowCentre(w.left, 0), w.right, QPoint(10, h + 2));
    EXPECT_GT(overs, 0);
    EXPECT_EQ(drops, 0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endTarget, nullptr);
    // A refused drop moves nothing.
    EXPECT_EQ(texts(*w.left), kFive);

    // Without a DragOver handler the drop is accepted, and OnEndDrag reports the right list as the
    // target.
    w.right->OnDragOver = nullptr;
    w.drag(w.left, w.rowCentre(w.left, 0), w.right, QPoint(10, h + 2));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(endTarget, w.right);
}

TEST(DragDropListBox, ImagesAreDrawnBesideTheItems)
{
    TDragDropListBox l;
    l.resize(150, 100);
    l.addItems({"one", "two"});
    TDragDropImages images;
    QPixmap red(8, 8);
    red.fill(Qt::red);
    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    images.add(red);
    images.add(blue);
    l.SetImages(&images);
    // Row 0 asks for image 1 (blue). Row 1 asks for -1, meaning no image.
    l.OnGetImageIndex = [](TDragDropListBox*, int index, int& imageIndex) { imageIndex = index == 0 ? 1 : -1; };
    l.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    const QRect r0 = l.visualItemRect(l.item(0));
    const QRect r1 = l.visualItemRect(l.item(1));
    const QImage img = l.viewport()->grab().toImage();
    // Images are drawn 2 px in from the row's left edge. Another 4 px reaches the middle of the
    // 8-px image.
    EXPECT_EQ(img.pixelColor(r0.left() + 2 + 4, r0.center().y()), QColor(Qt::blue));
    // Row 1 gets no image, so the red image 0 does not appear there.
    EXPECT_NE(img.pixelColor(r1.left() + 2 + 4, r1.center().y()), QColor(Qt::red));
    // Freeing the image list leaves a list that draws plainly.
    {
        // Deleting the image list that was set clears the list's Images() pointer. The grab
        // afterwards draws without images.
        TDragDropImages* gone = new TDragDropImages;
        l.SetImages(gone);
        delete gone;
    }
    EXPECT_EQ(l.Images(), nullptr);
    (void)l.viewport()->grab();
}
