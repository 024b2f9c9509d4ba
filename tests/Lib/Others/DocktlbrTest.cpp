// Toolbars: the line and wrap layout, the sizes a floating toolbar snaps to,
// the order list and separators on a real form.
#include "Docktlbr.h"
#include "DockTestForm.h"
#include "Dockctls.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

using Items = std::vector<ToolbarLayoutItem>;

ToolbarLayoutItem B(int w = 25, int h = 25)
{
    ToolbarLayoutItem it;
    it.size = QSize(w, h);
    return it;
}

ToolbarLayoutItem S(bool blank = false, int horz = 6, int vert = 6)
{
    ToolbarLayoutItem it;
    it.separator = true;
    it.blank = blank;
    it.sizeHorz = horz;
    it.sizeVert = vert;
    return it;
}

TEST(ToolbarLayout, LinesPerDockAndWrapping)
{
    struct Case {
        const char* name;
        Items items;
        TDockType type;
        int wrap, barSize, rowSize;
        std::vector<QRect> bounds;
        QSize client;
        std::vector<int> lineSeps; // y of each etched line (negative: blank)
    } cases[] = {
        {"row", {B(), B(), S(), B()}, dtTopBottom, 0, 25, 25,
         {{0, 0, 25, 25}, {25, 0, 25, 25}, {50, 0, 6, 25}, {56, 0, 25, 25}}, {81, 25}, {}},
        {"column", {B(), B(), S(), B()}, dtLeftRight, 0, 25, 25,
         {{0, 0, 25, 25}, {0, 25, 25, 25}, {0, 50, 25, 6}, {0, 56, 25, 25}}, {25, 81}, {}},
        {"centred in a thicker row", {B(), S(false, 9), B(25, 21)}, dtTopBottom, 0, 25, 30,
         {{0, 2, 25, 25}, {25, 0, 9, 30}, {34, 4, 25, 21}}, {59, 25}, {}},
        {"a docked toolbar never wraps", {B(), B()}, dtTopBottom, 10, 25, 25,
         {{0, 0, 25, 25}, {25, 0, 25, 25}}, {50, 25}, {}},
        {"floating on one line", {B(), B(), S(), B()}, dtNotDocked, 0, 25, 25,
         {{4, 2, 25, 25}, {29, 2, 25, 25}, {54, 2, 6, 25}, {60, 2, 25, 25}}, {89, 28}, {}},
        // The group after the separator goes to a new line; the separator
        // shrinks to nothing and an etched line separates the lines.
        {"wrapped after a separator", {B(), B(), S(), B()}, dtNotDocked, 60, 25, 25,
         {{4, 2, 25, 25}, {29, 2, 25, 25}, {54, 2, 0, 25}, {4, 33, 25, 25}}, {58, 59}, {33}},
        {"blank separator: no line", {B(), B(), S(true), B()}, dtNotDocked, 60, 25, 25,
         {{4, 2, 25, 25}, {29, 2, 25, 25}, {54, 2, 0, 25}, {4, 33, 25, 25}}, {58, 59}, {-33}},
        // A group too long for a line breaks inside, without the extra gap.
        {"wrapped inside a group", {B(), B(), B()}, dtNotDocked, 60, 25, 25,
         {{4, 2, 25, 25}, {29, 2, 25, 25}, {4, 27, 25, 25}}, {58, 53}, {}},
        // A wrap width below the widest button uses that width plus 8.
        {"narrower than a button", {B(), B()}, dtNotDocked, 10, 25, 25,
         {{4, 2, 25, 25}, {4, 27, 25, 25}}, {33, 53}, {}},
        {"empty and floating", {}, dtNotDocked, 0, 8, 8, {}, {16, 11}, {}},
        {"empty and docked", {}, dtLeftRight, 0, 8, 8, {}, {8, 8}, {}},
    };
    for (auto& c : cases) {
        const ToolbarLineLayout r = layoutToolbarLine(c.items, c.type, c.wrap, c.barSize, c.rowSize);
        EXPECT_EQ(r.clientSize, c.client) << c.name;
        ASSERT_EQ(c.items.size(), c.bounds.size()) << c.name;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(c.items[i].bounds, c.bounds[i]) << c.name << " item " << i;
        ASSERT_EQ(r.lineSeparators.size(), c.lineSeps.size()) << c.name;
        for (size_t i = 0; i < c.lineSeps.size(); ++i) {
            EXPECT_EQ(r.lineSeparators[i].y, std::abs(c.lineSeps[i])) << c.name;
            EXPECT_EQ(r.lineSeparators[i].blank, c.lineSeps[i] < 0) << c.name;
        }
    }
}

QSize measureFloating(const Items& items, int wrap)
{
    Items copy = items;
    return layoutToolbarLine(copy, dtNotDocked, wrap, 25, 25).clientSize;
}

TEST(ToolbarLayout, FloatingSizesFromOneLineToNarrowest)
{
    const Items items = {B(), B(), S(), B(), B()};
    const auto sizes = toolbarFloatingSizes([&](int w) { return measureFloating(items, w); }, 25);
    EXPECT_EQ(sizes, (std::vector<QSize>{{114, 28}, {58, 59}, {33, 109}}));
    // A single button has only its one size.
    const Items one = {B()};
    EXPECT_EQ(toolbarFloatingSizes([&](int w) { return measureFloating(one, w); }, 25),
              (std::vector<QSize>{{33, 28}}));
}

TEST(ToolbarLayout, SizingSnapsToTheListedSizes)
{
    const std::vector<QSize> sizes = {{114, 28}, {58, 59}, {33, 109}};
    const QRect start(100, 100, 114, 28);
    struct Case {
        TToolWindowSizeHandle handle;
        std::vector<QPoint> cursors; // tracked in turn; the last gives the result
        QRect outline;
        int wrap;
    } cases[] = {
        {twshRight, {{210, 0}}, {100, 100, 114, 28}, 0},         // within the snap distance
        {twshRight, {{200, 0}}, {100, 100, 58, 59}, 50},         // largest not beyond the cursor
        {twshRight, {{140, 0}}, {100, 100, 33, 109}, 25},
        {twshRight, {{110, 0}}, {100, 100, 33, 109}, 25},        // none: the smallest
        {twshRight, {{200, 0}, {230, 0}}, {100, 100, 114, 28}, 0}, // growing: none larger, the largest
        {twshLeft, {{114, 0}}, {156, 100, 58, 59}, 50},          // the right edge stays
        {twshBottom, {{0, 135}}, {100, 100, 114, 28}, 0},        // snapped back
        {twshBottom, {{0, 145}}, {100, 100, 58, 59}, 50},        // smallest height beyond the cursor
        {twshTop, {{0, 60}}, {100, 19, 58, 109 - 0}, 25},
    };
    // The top handle keeps the bottom edge (127): a 109-high outline starts at 19.
    cases[8].outline = QRect(100, 19, 33, 109);
    for (const auto& c : cases) {
        ToolbarSizer sizer(sizes, c.handle, start, 4);
        QRect r;
        for (const QPoint& p : c.cursors)
            r = sizer.track(p);
        EXPECT_EQ(r, c.outline) << "handle " << c.handle << " at " << c.cursors.back().x() << ","
                                << c.cursors.back().y();
        EXPECT_EQ(sizer.newWrapWidth(), c.wrap) << "handle " << c.handle;
    }
    // Close neighbours lower the snap distance below their gap.
    EXPECT_EQ(ToolbarSizer({{100, 20}, {95, 40}}, twshRight, QRect(0, 0, 100, 20), 4).snapDistance(), 4);
    EXPECT_EQ(ToolbarSizer({{100, 20}, {99, 40}}, twshRight, QRect(0, 0, 100, 20), 4).snapDistance(), 0);
    EXPECT_EQ(ToolbarSizer(sizes, twshRight, start, 4).snapDistance(), 12);
}

struct ToolbarForm : DockTestForm {
    TToolbar* bar;
    TToolbarButton* one;
    TToolbarButton* two;
    TToolbarSep* sep;
    TToolbarButton* three;

    ToolbarForm() : DockTestForm(false)
    {
        bar = new TToolbar(form.get(), "Bar");
        bar->setHideWhenInactive(false);
        one = button("One", 0);
        two = button("Two", 25);
        sep = new TToolbarSep(bar);
        sep->setObjectName("Sep");
        sep->move(50, 0);
        three = button("Three", 56);
        bar->setDockedTo(top);
        settle();
    }
    TToolbarButton* button(const char* name, int x)
    {
        auto* b = new TToolbarButton(bar);
        b->setObjectName(name);
        b->setGeometry(x, 0, 25, 25);
        return b;
    }
    QRect client(QWidget* w) const { return w->geometry().translated(-bar->contentsRect().topLeft()); }
};

TEST(Toolbar, OrderListAndDocking)
{
    ToolbarForm f;
    EXPECT_EQ(f.bar->orderList(), (QList<QWidget*>{f.one, f.two, f.sep, f.three}));
    EXPECT_EQ(f.client(f.three), QRect(56, 0, 25, 25));
    EXPECT_EQ(f.bar->contentsRect().size(), QSize(81, 25));
    // Moving in the order list re-arranges; indexes are clamped.
    f.bar->SetOrderIndex(f.three, -5);
    EXPECT_EQ(f.bar->GetOrderIndex(f.three), 0);
    EXPECT_EQ(f.client(f.three), QRect(0, 0, 25, 25));
    f.bar->SetOrderIndex(f.three, 99);
    EXPECT_EQ(f.bar->GetOrderIndex(f.three), 3);
    // The order by coordinates, as after loading.
    f.bar->SetOrderIndex(f.one, 2);
    f.one->move(0, 0);
    f.two->move(25, 0);
    f.sep->move(50, 0);
    f.three->move(56, 0);
    f.bar->InitializeOrdering();
    EXPECT_EQ(f.bar->orderList(), (QList<QWidget*>{f.one, f.two, f.sep, f.three}));
    QWidget stranger;
    stranger.setObjectName("Stranger");
    try {
        f.bar->GetOrderIndex(&stranger);
        ADD_FAILURE() << "no error";
    } catch (const DockInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Control 'Stranger' is not a child of the toolbar");
    }
    // On a left dock: one column.
    f.bar->setDockedTo(f.left);
    DockTestForm::settle();
    EXPECT_EQ(f.client(f.sep), QRect(0, 50, 25, 6));
    EXPECT_EQ(f.client(f.three), QRect(0, 56, 25, 25));
    // A hidden control leaves the line; a removed one leaves the list.
    f.two->hide();
    EXPECT_EQ(f.client(f.three), QRect(0, 31, 25, 25));
    delete f.two;
    EXPECT_EQ(f.bar->orderList().size(), 3);
    // A separator goes only on a toolbar.
    QWidget plain;
    EXPECT_THROW(TToolbarSep{&plain}, DockInvalidOperation);
}

TEST(Toolbar, AlternativeControlsFollowTheOrientation)
{
    ToolbarForm f;
    // "two" stands in a row, "three" in a column.
    f.bar->SetSlaveControl(f.two, f.three);
    EXPECT_FALSE(f.two->isHidden());
    EXPECT_TRUE(f.three->isHidden());
    EXPECT_TRUE(f.bar->ShouldControlBeVisible(f.two, false));
    EXPECT_FALSE(f.bar->ShouldControlBeVisible(f.two, true));
    EXPECT_TRUE(f.bar->ShouldControlBeVisible(f.one, true));
    f.bar->setDockedTo(f.left);
    DockTestForm::settle();
    EXPECT_TRUE(f.two->isHidden());
    EXPECT_FALSE(f.three->isHidden());
    EXPECT_EQ(f.client(f.three), QRect(0, 31, 25, 25));
    f.bar->setDockedTo(nullptr);
    DockTestForm::settle();
    EXPECT_FALSE(f.two->isHidden()) << "floating counts as a row";
    EXPECT_TRUE(f.three->isHidden());
}

TEST(Toolbar, FloatingWrapAndItsStoredWidth)
{
    ToolbarForm f;
    f.bar->setDockedTo(nullptr);
    DockTestForm::settle();
    ASSERT_TRUE(f.bar->Floating());
    EXPECT_EQ(f.bar->contentsRect().size(), QSize(89, 28));
    f.bar->SetFloatingWidth(60);
    EXPECT_EQ(f.bar->contentsRect().size(), QSize(58, 59));
    EXPECT_EQ(f.client(f.three), QRect(4, 33, 25, 25));
    EXPECT_EQ(f.sep->width(), 0);
    ASSERT_EQ(f.bar->lineSeparators().size(), 1u);
    // The width is stored with the positions and read back.
    QMap<QString, QString> store;
    CustomSaveToolbarPositions(
        f.form.get(), [&](const QString& s, const QString& v, int d) { store[s + "/" + v] = QString::number(d); },
        [&](const QString& s, const QString& v, const QString& d) { store[s + "/" + v] = d; });
    EXPECT_EQ(store.value("Bar/FloatRightX"), "60");
    f.bar->SetFloatingWidth(0);
    store["Bar/FloatRightX"] = "-40"; // damaged: no wrapping
    auto readInt = [&](const QString& s, const QString& v, int def) {
        bool ok = false;
        const int n = store.value(s + "/" + v).toInt(&ok);
        return ok ? n : def;
    };
    auto readString = [&](const QString& s, const QString& v, const QString& def) {
        return store.value(s + "/" + v, def);
    };
    CustomLoadToolbarPositions(f.form.get(), readInt, readString);
    EXPECT_EQ(f.bar->FloatingWidth(), 0);
    store["Bar/FloatRightX"] = "60";
    CustomLoadToolbarPositions(f.form.get(), readInt, readString);
    EXPECT_EQ(f.bar->FloatingWidth(), 60);
    EXPECT_EQ(f.bar->contentsRect().size(), QSize(58, 59));
    // Docked again, it is one row whatever its wrap width.
    f.bar->setDockedTo(f.top);
    DockTestForm::settle();
    EXPECT_EQ(f.bar->contentsRect().size(), QSize(81, 25));
    EXPECT_EQ(f.sep->width(), 6);
}

TEST(Toolbar, SizingAFloatingToolbarByItsRightEdge)
{
    ToolbarForm f;
    f.bar->setDockedTo(nullptr);
    f.bar->setFloatingPosition(QPoint(200, 200));
    f.bar->setDockedTo(nullptr);
    DockTestForm::settle();
    ASSERT_TRUE(f.bar->Floating());
    QWidget* host = f.bar->window();
    host->move(200, 200);
    DockTestForm::settle();
    const QSize before = f.bar->size();
    // Press on the right border, drag left to about half, release.
    const QPoint edge(before.width() - 2, before.height() / 2);
    QTest::mousePress(f.bar, Qt::LeftButton, {}, edge);
    const QPoint to = edge - QPoint(20, 0);
    QMouseEvent move(QEvent::MouseMove, to, f.bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &move);
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, to);
    DockTestForm::settle();
    EXPECT_EQ(f.bar->FloatingWidth(), 58);
    EXPECT_EQ(f.bar->contentsRect().size(), QSize(58, 59));
    EXPECT_LT(f.bar->width(), before.width());
    EXPECT_GT(f.bar->height(), before.height());
}

} // namespace
