// The dock bar's row layout and row lookup, without widgets.
#include "Dockbar.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds an item with bar size 22, visible and not full-size unless told otherwise; the placed
// fields are left for arrangeRows to fill.
DockLayoutItem item(int id, int row, int pos, int size, int barSize = 22, bool visible = true, bool fullSize = false)
{
    DockLayoutItem it;
    it.id = id;
    it.row = row;
    it.pos = pos;
    it.size = size;
    it.barSize = barSize;
    it.visible = visible;
    it.fullSize = fullSize;
    return it;
}

// Looks items up by id because arrangeRows reorders the vector; a missing id throws, so a lost
// item fails the test.
const DockLayoutItem& byId(const std::vector<DockLayoutItem>& items, int id)
{
    for (const auto& it : items)
        if (it.id == id)
            return it;
    throw std::runtime_error("no item");
}

// Expected state of one window after arranging.
struct Expect {
    // row and pos are the stored values after arranging; placedPos and placedOffset give where the
    // window is shown along and across the dock, and placedLength and placedThickness give its
    // shown size.
    int id, row, pos, placedPos, placedOffset, placedLength, placedThickness;
};

struct ArrangeCase {
    const char* name;
    std::vector<DockLayoutItem> items;
    int dockLength;
    bool oneRow, fixAlign, clip;
    int thickness;
    std::vector<Expect> expect; // visible windows only
};

TEST(DockLayout, ArrangeRows)
{
    // Each row is as thick as the largest bar size of its visible members plus 4, with bar sizes
    // below 8 counting as 8: 22 gives 26, 30 gives 34 and 3 gives 12, and the dock's thickness is
    // the sum of its rows. A window past the end is shown at length minus size, 300 - 50 = 250,
    // and with clip its stored pos becomes 250 too. In the pull-back case the window at 400 moves
    // to 200, which pushes the one at 150 back to 100.
    const std::vector<ArrangeCase> cases = {
        {"empty dock is 0 thick", {}, 500, false, false, false, 0, {}},
        {"empty dock with FixAlign is 1 thick", {}, 500, false, true, false, 1, {}},
        {"only floating members: no thickness",
         {item(1, 0, 10, 50, 22, false)}, 500, false, false, false, 0, {}},
        {"one window in place", {item(1, 0, 10, 50)}, 500, false, false, false, 26, {{1, 0, 10, 10, 0, 50, 26}}},
        {"negative position pushed to 0", {item(1, 0, -8, 50)}, 500, false, false, false, 26,
         {{1, 0, 0, 0, 0, 50, 26}}},
        // The quicksort exchanges two equal items; the first after sorting
        // keeps the place, the second follows it.
        {"equal positions end side by side",
         {item(1, 0, 20, 50), item(2, 0, 20, 30)}, 500, false, false, false, 26,
         {{2, 0, 20, 20, 0, 30, 26}, {1, 0, 50, 50, 0, 50, 26}}},
        {"overlap pushed apart and sorted",
         {item(1, 0, 40, 50), item(2, 0, 10, 40)}, 500, false, false, false, 26,
         {{2, 0, 10, 10, 0, 40, 26}, {1, 0, 50, 50, 0, 50, 26}}},
        {"beyond the end pulled back, stored position kept",
         {item(1, 0, 900, 50)}, 300, false, false, false, 26, {{1, 0, 900, 250, 0, 50, 26}}},
        {"beyond the end pulled back and clipped",
         {item(1, 0, 900, 50)}, 300, false, false, true, 26, {{1, 0, 250, 250, 0, 50, 26}}},
        {"pull-back of a row pushes its neighbours back",
         {item(1, 0, 0, 100), item(2, 0, 150, 100), item(3, 0, 400, 100)}, 300, false, false, true, 26,
         {{1, 0, 0, 0, 0, 100, 26}, {2, 0, 100, 100, 0, 100, 26}, {3, 0, 200, 200, 0, 100, 26}}},
        {"a row longer than the dock never starts before 0",
         {item(1, 0, 0, 200), item(2, 0, 300, 200)}, 300, false, false, true, 26,
         {{1, 0, 0, 0, 0, 200, 26}, {2, 0, 200, 200, 0, 200, 26}}},
        {"rows stack, thickness from the largest bar size",
         {item(1, 0, 0, 50, 22), item(2, 1, 0, 50, 30), item(3, 1, 60, 50, 10)}, 500, false, false, false, 60,
         {{1, 0, 0, 0, 0, 50, 26}, {2, 1, 0, 0, 26, 50, 34}, {3, 1, 60, 60, 26, 50, 34}}},
        {"small bar sizes are raised to 8",
         {item(1, 0, 0, 50, 3)}, 500, false, false, false, 12, {{1, 0, 0, 0, 0, 50, 12}}},
        // Rows 0 and 3: one arrangement leaves the window of row 3 in row 2;
        // the blank row 1 takes no space.
        {"blank rows half close up",
         {item(1, 0, 0, 50), item(2, 3, 0, 50)}, 500, false, false, false, 52,
         {{1, 0, 0, 0, 0, 50, 26}, {2, 2, 0, 0, 26, 50, 26}}},
        {"row kept by a floating member takes no space",
         {item(1, 0, 0, 50), item(2, 1, 0, 50, 22, false), item(3, 2, 0, 50)}, 500, false, false, false, 52,
         {{1, 0, 0, 0, 0, 50, 26}, {3, 2, 0, 0, 26, 50, 26}}},
        {"LimitToOneRow puts every window in row 0",
         {item(1, 0, 0, 50), item(2, 4, 10, 50)}, 500, true, false, false, 26,
         {{1, 0, 0, 0, 0, 50, 26}, {2, 0, 50, 50, 0, 50, 26}}},
        {"full-size window takes a row of its own and the whole length",
         {item(1, 0, 0, 50), item(2, 0, 60, 50, 40, true, true), item(3, 1, 0, 50)}, 400, false, false, false,
         44 + 26 + 26,
         {{2, 0, 0, 0, 0, 400, 44}, {1, 1, 0, 0, 44, 50, 26}, {3, 2, 0, 0, 70, 50, 26}}},
        {"full-size window alone in its row moves nothing",
         {item(1, 0, 30, 50), item(2, 1, 70, 50, 22, true, true)}, 400, false, false, false, 52,
         {{1, 0, 30, 30, 0, 50, 26}, {2, 1, 0, 0, 26, 400, 26}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since arrangeRows rewrites rows, positions and placed fields and reorders the
        // items.
        auto items = c.items;
        // The flags after the dock length are LimitToOneRow, FixAlign and clip, in that order.
        const auto res = arrangeRows(items, c.dockLength, c.oneRow, c.fixAlign, c.clip);
        EXPECT_EQ(res.thickness, c.thickness);
        for (const auto& e : c.expect) {
            SCOPED_TRACE(e.id);
            const auto& it = byId(items, e.id);
            EXPECT_EQ(it.row, e.row);
            EXPECT_EQ(it.pos, e.pos);
            EXPECT_EQ(it.placedPos, e.placedPos);
            EXPECT_EQ(it.placedOffset, e.placedOffset);
            EXPECT_EQ(it.placedLength, e.placedLength);
            EXPECT_EQ(it.placedThickness, e.placedThickness);
        }
    }
}

TEST(DockLayout, BlankRowsAreWalkedFromRowZero)
{
    // At each blank row the windows above it move up one row and the walk
    // goes on to the next row, so a run of blank rows is half closed.
    struct Case {
        std::vector<int> rows, expected;
    } cases[] = {
        {{0, 3}, {0, 2}},
        {{0, 2}, {0, 1}},
        {{0, 4}, {0, 2}},
        {{1}, {0}},
        {{2}, {1}},
        {{0, 1, 5}, {0, 1, 3}},
        {{0, 3, 7}, {0, 2, 4}},
        {{3, 3, 0}, {2, 2, 0}},
        {{0, 1, 2}, {0, 1, 2}},
        {{-2, 2}, {-2, 1}}, // a negative row is not walked
    };
    for (const auto& c : cases) {
        std::vector<DockLayoutItem> items;
        for (size_t i = 0; i < c.rows.size(); ++i)
            items.push_back(item(int(i), c.rows[i], 0, 10));
        // Trace of {0, 4}: row 1 is blank, so 4 becomes 3; the walk moves on to row 2, also blank,
        // so 3 becomes 2; row 3 is then above every window and the walk ends.
        removeBlankRows(items);
        std::vector<int> rows;
        for (const auto& it : items)
            rows.push_back(it.row);
        EXPECT_EQ(rows, c.expected) << ::testing::PrintToString(c.rows);
    }
    // Arranging again closes the rest, one half at a time.
    std::vector<DockLayoutItem> items = {item(1, 0, 0, 50), item(2, 4, 0, 50)};
    // Each arrangement runs the same walk: 4 becomes 2, then 2 becomes 1, and with no blank row
    // left below it, row 1 stays.
    for (int expected : {2, 1, 1}) {
        arrangeRows(items, 500, false, false, false);
        EXPECT_EQ(byId(items, 2).row, expected);
    }
}

TEST(DockLayout, SortedByRowThenPosition)
{
    std::vector<DockLayoutItem> items = {item(1, 1, 5, 10), item(2, 0, 50, 10), item(3, 0, 0, 10), item(4, 1, 0, 10)};
    arrangeRows(items, 500, false, false, false);
    std::vector<int> ids;
    for (const auto& it : items)
        ids.push_back(it.id);
    // Row 0 holds 3 (pos 0) then 2 (pos 50); row 1 holds 4 (pos 0) then 1 (pos 5).
    EXPECT_EQ(ids, (std::vector<int>{3, 2, 4, 1}));
}

TEST(DockLayout, HugeValuesDoNotOverflow)
{
    std::vector<DockLayoutItem> items = {item(1, 2000000000, 2147483000, 1000), item(2, -5, -2147483000, 1000),
                                         item(3, 2000000000, 2147483000, 1000)};
    // With clip on, the huge positions are drawn back into the 300-long dock.
    const auto res = arrangeRows(items, 300, false, false, true);
    // The negative row counts as row 0; the huge one loses half the blank
    // rows below it, which take no space; every window is shown inside the
    // dock.
    EXPECT_EQ(byId(items, 2).row, 0);
    EXPECT_EQ(byId(items, 1).row, 1000000000);
    EXPECT_EQ(byId(items, 3).row, 1000000000);
    // Two rows of bar size 22, each 26 thick.
    EXPECT_EQ(res.thickness, 52);
    for (const auto& it : items) {
        EXPECT_GE(it.placedPos, 0);
        EXPECT_LE(it.placedPos + it.size, 1000 + it.size);
        EXPECT_GT(it.placedThickness, 0);
    }
}

TEST(DockLayout, GetRowOfBands)
{
    // Rows 0 (22 -> 26 thick), 1 (empty) and 2 (30 -> 34 thick).
    const DockRowSizes sizes = {{0, 22}, {2, 30}};
    struct Case {
        int xy, row;
        bool before;
    } cases[] = {
        {-10, 0, true}, {0, 0, true}, {4, 0, true}, {5, 0, false}, {20, 0, false},
        {21, 2, true},  // the last 5 pixels of row 0 are the first band of row 2
        {26, 2, true}, {30, 2, true}, {31, 2, false}, {54, 2, false},
        {55, 3, true}, {60, 3, true}, {64, 3, true}, {65, 3, false}, {100000, 3, false},
    };
    // A band 5 pixels either side of each row start reports before = true: 21 to 30 around row 2
    // at 26, and 55 to 64 around 60, where the dock ends and row 3, one past the last row, begins.
    // Row 0's band is 0 to 4 and takes in everything above it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xy);
        bool before = true;
        EXPECT_EQ(getRowOf(sizes, 2, c.xy, before), c.row);
        EXPECT_EQ(before, c.before);
    }
    // before starts false here, so the first call shows that it gets set; with no rows, 2 falls in
    // the starting band and 40 lies past it, and both give row 0.
    bool before = false;
    EXPECT_EQ(getRowOf({}, -1, 2, before), 0);
    EXPECT_TRUE(before);
    EXPECT_EQ(getRowOf({}, -1, 40, before), 0);
    EXPECT_FALSE(before);
}

TEST(DockLayout, DesignModeRowAndResizing)
{
    const DockRowSizes sizes = {{0, 22}, {2, 30}};
    // No bands apply here: 25 is still row 0, 26 starts row 2, and 60, past its 34 pixels, is row
    // 3.
    EXPECT_EQ(getDesignModeRowOf(sizes, 2, 0), 0);
    EXPECT_EQ(getDesignModeRowOf(sizes, 2, 25), 0);
    EXPECT_EQ(getDesignModeRowOf(sizes, 2, 26), 2);
    EXPECT_EQ(getDesignModeRowOf(sizes, 2, 60), 3);

    const QRect g(10, 100, 200, 30);
    // Top and left docks keep the rectangle's top-left corner; bottom and right docks keep the far
    // edge, so going from 30 to 50 high moves the top from 100 to 80, and going from 200 to 250
    // wide moves the left from 10 to -40.
    EXPECT_EQ(changeWidthHeight(g, dpTop, 200, 50), QRect(10, 100, 200, 50));
    EXPECT_EQ(changeWidthHeight(g, dpLeft, 40, 30), QRect(10, 100, 40, 30));
    EXPECT_EQ(changeWidthHeight(g, dpBottom, 200, 50), QRect(10, 80, 200, 50));
    EXPECT_EQ(changeWidthHeight(g, dpRight, 250, 30), QRect(-40, 100, 250, 30));
}

} // namespace
