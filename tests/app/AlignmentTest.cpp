#include "Align.h"
#include "Alignment.h"
#include "Card.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Main.h"
#include "Margins.h"
#include "Mdichild.h"
#include "Pickpic.h"
#include "Propedit.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>

// Readable rectangles in test failures (found by gtest next to QRect).
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << '(' << r.left() << ", " << r.top() << ' ' << r.width() << " x " << r.height() << ')';
}

using alignment::AlignRects;
using alignment::Surface;

namespace {

Surface surface(int w, int h, int margin, int grid = 1)
{
    Surface s;
    s.width = w;
    s.height = h;
    s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = margin;
    s.gridX = s.gridY = grid;
    return s;
}

// The selection handle's frame around `rects`.
QRect frameOf(const std::vector<QRect>& rects)
{
    QRect u;
    for (const QRect& r : rects)
        u = u.isNull() ? r : u.united(r);
    return u.adjusted(-2, -2, 3, 3);
}

} // namespace

TEST(AlignmentArithmetic, EachModeMovesTheSelectionAsTheTableSays)
{
    // Three objects on a 400 x 300 surface with margins of 10; their frame
    // is (18, 28) 85 x 65; the objects themselves span (20, 30) 80 x 60.
    const std::vector<QRect> objects = {QRect(20, 30, 40, 10), QRect(50, 60, 20, 30), QRect(70, 40, 30, 50)};
    const QRect frame = frameOf(objects);
    ASSERT_EQ(frame, QRect(18, 28, 85, 65));
    const Surface s = surface(400, 300, 10);
    struct Case {
        int mode;
        std::vector<QPoint> topLefts;
    } cases[] = {
        {1, {{12, 30}, {42, 60}, {62, 40}}},       // frame left to 10
        {2, {{159, 30}, {189, 60}, {209, 40}}},    // 10 + (380 - 85) / 2 = 157
        {3, {{307, 30}, {337, 60}, {357, 40}}},    // 400 - 85 - 10 = 305
        {4, {{20, 12}, {50, 42}, {70, 22}}},       // frame top to 10
        {5, {{20, 119}, {50, 149}, {70, 129}}},    // 10 + (280 - 65) / 2 = 117
        {6, {{20, 227}, {50, 257}, {70, 237}}},    // 300 - 65 - 10 = 225
        // The group modes line the objects up within their own span.
        {7, {{20, 30}, {20, 60}, {20, 40}}},
        {8, {{40, 30}, {50, 60}, {45, 40}}},       // 20 + (80 - w) / 2
        {9, {{60, 30}, {80, 60}, {70, 40}}},       // 20 + 80 - w
        {10, {{20, 30}, {55, 60}, {70, 40}}},      // gap (80 - 90) / 2 = -5: 20 + 40 - 5
        {11, {{20, 30}, {50, 30}, {70, 30}}},
        {12, {{20, 55}, {50, 45}, {70, 35}}},      // 30 + (60 - h) / 2
        {13, {{20, 80}, {50, 60}, {70, 40}}},      // 30 + 60 - h
        {14, {{20, 30}, {50, 60}, {70, 40}}},      // by top: 30, 40, 60; gap (60 - 90) / 2 = -15 would put the
                                                   // second at 30 + 10 - 15 = 25, above the first: all stay
    };
    for (const Case& c : cases) {
        const std::vector<QRect> out = AlignRects(c.mode, objects, frame, s);
        ASSERT_EQ(out.size(), objects.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].topLeft(), c.topLefts[i]) << "mode " << c.mode << " object " << i;
            EXPECT_EQ(out[i].size(), objects[i].size()) << "mode " << c.mode << " object " << i;
        }
    }
    // Unknown modes change nothing.
    for (int mode : {-1, 15, 99})
        EXPECT_EQ(AlignRects(mode, objects, frame, s), objects);
}

TEST(AlignmentArithmetic, CenterAndSpaceEquallyGiveTheDocumentedPlaces)
{
    // A frame 105 wide on a surface 350 wide with margins 8: 8 + (350 - 16 - 105) / 2 = 122.
    const std::vector<QRect> one = {QRect(40, 40, 100, 20)};
    const QRect frame(38, 38, 105, 25);
    EXPECT_EQ(AlignRects(2, one, frame, surface(350, 200, 8))[0].left(), 40 + 122 - 38);

    // Four objects 10 wide spanning 100: gap 20; the inner two go to 30 and
    // 60, whatever order they were selected in. The same upright.
    const std::vector<QRect> four = {QRect(52, 0, 10, 10), QRect(90, 5, 10, 10), QRect(0, 9, 10, 10),
                                     QRect(15, 3, 10, 10)};
    const std::vector<QRect> h = AlignRects(10, four, frameOf(four), surface(400, 400, 0));
    EXPECT_EQ(h[2].left(), 0);
    EXPECT_EQ(h[3].left(), 30);
    EXPECT_EQ(h[0].left(), 60);
    EXPECT_EQ(h[1].left(), 90);
    std::vector<QRect> upright;
    for (const QRect& r : four)
        upright.push_back(r.transposed().translated(r.top() - r.left(), r.left() - r.top()));
    const std::vector<QRect> v = AlignRects(14, upright, frameOf(upright), surface(400, 400, 0));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(h[i].top(), four[i].top());
        EXPECT_EQ(v[i], QRect(upright[i].left(), h[i].left(), 10, 10));
    }

    // An inner object reaching past the last one: the gaps are equal
    // between the first's left side and the last's right side, 0 here.
    const std::vector<QRect> wide = {QRect(0, 0, 10, 10), QRect(30, 20, 40, 10), QRect(50, 40, 10, 10)};
    EXPECT_EQ(AlignRects(10, wide, frameOf(wide), surface(400, 400, 0))[1].left(), 10);
    // Centres: 10 and 9 wide spanning 11; the wider goes to 0 + (11 - 10) / 2,
    // the narrower onto its centre, 0 + (10 - 9) / 2.
    const std::vector<QRect> odd = {QRect(0, 0, 10, 10), QRect(2, 20, 9, 10)};
    const std::vector<QRect> centred = AlignRects(8, odd, frameOf(odd), surface(400, 400, 0));
    EXPECT_EQ(centred[0].left(), 0);
    EXPECT_EQ(centred[1].left(), 0);

    // One or two objects: nothing moves, in either direction.
    for (int mode : {10, 14}) {
        const std::vector<QRect> two = {QRect(5, 5, 10, 10), QRect(70, 60, 10, 10)};
        EXPECT_EQ(AlignRects(mode, two, frameOf(two), surface(400, 400, 0)), two);
        EXPECT_EQ(AlignRects(mode, {two[0]}, frameOf({two[0]}), surface(400, 400, 0)), std::vector<QRect>{two[0]});
    }
}

TEST(AlignmentArithmetic, GroupModesPressedAgainChangeNothing)
{
    // Once a group mode has lined the objects up, pressing it again leaves
    // every object where it is: widths and heights odd and even, objects
    // apart or overlapping, an inner object reaching past the outer ones.
    std::vector<std::vector<QRect>> sets = {
        {QRect(0, 0, 10, 10), QRect(2, 20, 9, 10)},                          // 10 and 9 wide spanning 11
        {QRect(0, 0, 10, 10), QRect(20, 2, 10, 9)},                          // the same in height
        {QRect(5, 5, 21, 7), QRect(9, 30, 8, 12), QRect(0, 50, 13, 3)},      // mixed odd and even
        {QRect(0, 0, 10, 10), QRect(30, 20, 40, 10), QRect(50, 40, 10, 10)}, // the middle one reaches past the last
        {QRect(20, 30, 40, 10), QRect(50, 60, 20, 30), QRect(70, 40, 30, 50)}, // more height than span
        {QRect(-7, -9, 5, 6), QRect(-3, -4, 2, 3), QRect(1, 2, 3, 3)},       // left of and above the surface
    };
    std::mt19937 random(75);
    std::uniform_int_distribution<int> place(-20, 80), size(1, 40), count(2, 5);
    for (int i = 0; i < 300; ++i) {
        std::vector<QRect> set(size_t(count(random)));
        for (QRect& r : set)
            r = QRect(place(random), place(random), size(random), size(random));
        sets.push_back(set);
    }
    const Surface s = surface(400, 300, 10);
    for (const std::vector<QRect>& set : sets) {
        for (int mode = 7; mode <= 14; ++mode) {
            const std::vector<QRect> once = AlignRects(mode, set, alignment::FrameOf(set), s);
            const std::vector<QRect> twice = AlignRects(mode, once, alignment::FrameOf(once), s);
            EXPECT_EQ(twice, once) << "mode " << mode << ", " << testing::PrintToString(set);
        }
    }
}

TEST(AlignmentArithmetic, GridSnapMovesEdgesBackToGridLinesAndNeverEmptiesAnObject)
{
    struct Case {
        QRect in;
        int gx, gy;
        QRect out;
    } cases[] = {
        {{5, 5, 20, 20}, 8, 8, {0, 0, 16, 16}},       // edges left of the first line go to 0; 20 - 20 mod 8
        {{13, 13, 20, 20}, 8, 8, {8, 8, 16, 16}},     // 13 -> 8; 20 - (8 + 20) mod 8 = 16
        {{16, 24, 16, 8}, 8, 8, {16, 24, 16, 8}},     // already on the grid
        {{0, -4, 30, 30}, 8, 8, {0, -4, 24, 28}},     // edges left of 1 stay
        {{13, 13, 20, 20}, 1, 8, {13, 13, 20, 20}},   // grid 1: nothing
        {{13, 13, 20, 20}, 8, 0, {8, 13, 16, 20}},    // no vertical grid: only across
        {{9, 9, 5, 3}, 8, 8, {8, 8, 5, 3}},           // the right edge would meet the left: size kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(alignment::SnapToGrid(c.in, c.gx, c.gy), c.out) << c.in.x() << "," << c.in.y() << " grid " << c.gx;
}

namespace {

struct Session {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    TMDIChildForm* w = nullptr;

    explicit Session(int width = 800, int height = 600)
    {
        frame.Options.ShowDesignWizard = false;
        frame.Options.SnapToGrid = false;
        frame.Options.GridSize = 8;
        frame.resize(1200, 900);
        LayoutRecord l;
        l.Name = "Align";
        l.Rows = l.Columns = 1;
        l.Width = width;
        l.Height = height;
        w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
        w->CardPanel->SetMarginLeft(0);
        w->CardPanel->SetMarginTop(0);
        w->CardPanel->SetMarginRight(0);
        w->CardPanel->SetMarginBottom(0);
    }

    // Selects the objects in the order given, with the selection tool.
    void selectInOrder(const QList<ObjectControl*>& objects)
    {
        w->ClearSelection();
        for (ObjectControl* c : objects)
            w->Handles->Attach(c);
        frame.PressTool(DesignTool::Select);
        frame.UpdateMenus();
    }

    // Boxes at the given places, all selected in the order given.
    QList<ObjectControl*> boxes(const QList<QRect>& rects)
    {
        QList<ObjectControl*> out;
        for (const QRect& r : rects) {
            frame.PressTool(DesignTool::Box);
            QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, r.topLeft() + QPoint(1, 1));
            ObjectControl* c = w->SelectedObjects().value(0);
            c->setGeometry(r);
            out << c;
        }
        selectInOrder(out);
        return out;
    }

    // Boxes with the given stored bounds (at 100 %), shown at the window's
    // zoom, all selected in the order given.
    QList<ObjectControl*> boxesAt100(const QList<QRect>& rects)
    {
        QList<ObjectControl*> out;
        for (const QRect& r : rects) {
            frame.PressTool(DesignTool::Box);
            w->CardPanelMouseDown(nullptr, 1, 1);
            ObjectControl* c = w->SelectedObjects().value(0);
            ObjectRecord* rec = c->record();
            rec->Left = r.left();
            rec->Top = r.top();
            rec->Width = r.width();
            rec->Height = r.height();
            rec->showAtZoom(w->Zoom);
            out << c;
        }
        selectInOrder(out);
        return out;
    }

    // The bounds the design keeps of each object, as a save writes them.
    QList<QRect> storedOf(const QList<ObjectControl*>& cs) const
    {
        QList<QRect> out;
        for (ObjectControl* c : cs) {
            ObjectRecord* r = c->record();
            r->takeControlBounds(w->Zoom);
            out << QRect(r->Left, r->Top, r->Width, r->Height);
        }
        return out;
    }

    static QList<QRect> rectsOf(const QList<ObjectControl*>& cs)
    {
        QList<QRect> out;
        for (ObjectControl* c : cs)
            out << c->geometry();
        return out;
    }

    void undoAll(int steps)
    {
        for (int i = 0; i < steps; ++i)
            w->UndoChange();
    }

    // The front region as a fresh reader sees it in the saved file.
    void reload(Card& card)
    {
        const QString path = dir.filePath("check.qul");
        prompter.push(path);
        ASSERT_FALSE(w->SaveDesign(true).isEmpty());
        LayoutRecord l;
        QString df;
        int zoom = 0;
        ASSERT_EQ(DocumentReader(card, path, &l, &df, &zoom, {}), 1);
    }
};

// Runs `act` on the next modal dialog of type D once it shows; the dialog
// is rejected when `act` leaves it open.
template <typename D>
void onDialog(std::function<void(D*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        ASSERT_NE(d, nullptr);
        act(d);
        if (d->isVisible())
            d->reject();
    });
    timer->start(10);
}

} // namespace

TEST(AlignmentCommands, ButtonsMoveTheSelectionAndUndoPutsEveryObjectBack)
{
    Session s;
    const QList<QRect> start = {QRect(20, 30, 40, 10), QRect(50, 60, 20, 30), QRect(70, 45, 30, 20)};
    const char* buttons[] = {"AlignLeftBtn",        "AlignHCenterBtn",      "AlignRightBtn",     "AlignTopBtn",
                             "AlignVCenterBtn",     "AlignBottomBtn",       "AlignGroupLeftBtn", "AlignGroupHCenterBtn",
                             "AlignGroupRightBtn",  "AlignGroupHSpaceBtn",  "AlignGroupTopBtn",  "AlignGroupVCenterBtn",
                             "AlignGroupBottomBtn", "AlignGroupVSpaceBtn"};
    const Surface surf = surface(s.w->CardPanel->width(), s.w->CardPanel->height(), 0);
    for (int mode = 1; mode <= 14; ++mode) {
        SCOPED_TRACE(buttons[mode - 1]);
        const QList<ObjectControl*> objs = s.boxes(start);
        ASSERT_EQ(s.rectsOf(objs), start);
        s.w->SetModified(false);
        const int entries = s.w->Card->Undo.UndoCount();
        QAction* button = s.frame.action(buttons[mode - 1]);
        ASSERT_TRUE(button->isEnabled());
        button->trigger();

        std::vector<QRect> in(start.begin(), start.end());
        const std::vector<QRect> expected = AlignRects(mode, in, frameOf(in), surf);
        EXPECT_EQ(s.rectsOf(objs), QList<QRect>(expected.begin(), expected.end()));
        EXPECT_NE(s.rectsOf(objs), start);
        EXPECT_TRUE(s.w->Modified);
        // One move entry per object, and the stored records follow.
        ASSERT_EQ(s.w->Card->Undo.UndoCount(), entries + 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.w->Card->Undo.Recent(2 - i)->Kind, ukMoved);
            EXPECT_EQ(s.w->Card->Undo.Recent(2 - i)->Object, objs[i]->record()->id());
            EXPECT_EQ(objs[i]->record()->Left, expected[size_t(i)].left());
        }
        EXPECT_EQ(s.w->Handles->geometry(), frameOf(expected));

        s.undoAll(3);
        EXPECT_EQ(s.rectsOf(objs), start);
        s.w->ClearSelection();
        s.w->SelectAllObjects();
        s.w->DeleteSelectedObjects();
    }
}

TEST(AlignmentCommands, StoreTheSameResultAtEveryZoom)
{
    // The objects' bounds, the margins and the grid are all kept at 100 %
    // (1/100 inch): each command stores at any zoom what it stores at 100 %,
    // and undo brings back the bounds it started from.
    const QList<QRect> start = {QRect(21, 33, 43, 17), QRect(60, 61, 25, 31), QRect(75, 45, 33, 23)};
    struct Command {
        std::string what;
        std::function<void(Session&)> run;
    };
    std::vector<Command> commands;
    for (const char* name : {"AlignLeftBtn", "AlignHCenterBtn", "AlignRightBtn", "AlignTopBtn", "AlignVCenterBtn",
                             "AlignBottomBtn", "AlignGroupLeftBtn", "AlignGroupHCenterBtn", "AlignGroupRightBtn",
                             "AlignGroupHSpaceBtn", "AlignGroupTopBtn", "AlignGroupVCenterBtn", "AlignGroupBottomBtn",
                             "AlignGroupVSpaceBtn", "AlignSelectedtoGridMI", "AlignAlltoGridMI", "FitToMarginsMI"})
        commands.push_back({name, [name](Session& s) { s.frame.action(name)->trigger(); }});
    commands.push_back({"Alignment dialog", [](Session& s) {
                            onDialog<TAlignForm>([](TAlignForm* d) {
                                d->HGroup->SetItemIndex(2);
                                d->VGroup->SetItemIndex(3);
                                d->HGroupGroup->SetItemIndex(4);
                                d->VGroupGroup->SetItemIndex(2);
                                d->accept();
                            });
                            s.frame.action("AlignMI")->trigger();
                        }});
    std::map<std::string, QList<QRect>> at100;
    for (const int zoom : {100, 200, 400, 50, 25}) {
        Session s(1100, 1600); // grid 8
        s.w->CardPanel->SetMarginLeft(8);
        s.w->CardPanel->SetMarginTop(9);
        s.w->CardPanel->SetMarginRight(13);
        s.w->CardPanel->SetMarginBottom(17);
        ASSERT_EQ(s.w->SetZoom(zoom, false), zoom);
        for (const Command& c : commands) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << zoom << " %");
            const QList<ObjectControl*> objs = s.boxesAt100(start);
            ASSERT_EQ(s.storedOf(objs), start);
            c.run(s);
            const QList<QRect> stored = s.storedOf(objs);
            if (zoom == 100) {
                EXPECT_NE(stored, start);
                at100[c.what] = stored;
            } else {
                EXPECT_EQ(stored, at100[c.what]);
            }
            s.undoAll(int(objs.size()) * (c.what == "Alignment dialog" ? 4 : 1));
            EXPECT_EQ(s.storedOf(objs), start);
            s.w->ClearSelection();
            s.w->SelectAllObjects();
            s.w->DeleteSelectedObjects();
        }
    }

    // One object: what the property editor shows and the saved file holds.
    // Align Left puts it 2 right of the left margin; Fit to Margins fills
    // the margins less the selection's frame (2 left and above, 3 right and
    // below).
    for (const int zoom : {100, 200, 400, 50, 25}) {
        SCOPED_TRACE(testing::Message() << zoom << " %");
        Session s(1100, 1600);
        s.w->CardPanel->SetMarginLeft(8);
        s.w->CardPanel->SetMarginTop(8);
        s.w->CardPanel->SetMarginRight(8);
        s.w->CardPanel->SetMarginBottom(8);
        ASSERT_EQ(s.w->SetZoom(zoom, false), zoom);
        const QList<ObjectControl*> one = s.boxesAt100({QRect(301, 402, 55, 66)});
        s.frame.action("AlignLeftBtn")->trigger();
        EXPECT_EQ(s.frame.PropertyEditor->GeneralLeftEdit->text(), "10");
        EXPECT_EQ(s.storedOf(one), QList<QRect>{QRect(10, 402, 55, 66)});
        s.frame.action("FitToMarginsMI")->trigger();
        const TPropertyEditor* e = s.frame.PropertyEditor;
        EXPECT_EQ(QStringList({e->GeneralLeftEdit->text(), e->GeneralTopEdit->text(), e->GeneralWidthEdit->text(),
                               e->GeneralHeightEdit->text()}),
                  QStringList({"10", "10", "1079", "1579"}));
        QWidget owner;
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        s.reload(card);
        const QByteArray& saved = card.Objects[0][0];
        ObjectRecord rec(nullptr, okBox);
        ASSERT_TRUE(ReadDiskObject(rec, nullptr, saved.constData(), saved.size(), 100, false));
        EXPECT_EQ(QRect(rec.Left, rec.Top, rec.Width, rec.Height), QRect(10, 10, 1079, 1579));
    }
}

TEST(AlignmentCommands, GroupModesLeaveObjectsAlreadyInLineWhereTheyAre)
{
    // Objects already lined up by their own edges, centres or gaps: pressing
    // the group button again and again stores the same bounds, at any zoom.
    // Objects not yet in line are lined up by the first press, and the
    // presses after it change nothing.
    struct Case {
        const char* button;
        QList<QRect> rects;
        QList<QRect> lined; // after the first press; empty: as they were
    } cases[] = {
        {"AlignGroupTopBtn", {QRect(65, 5, 40, 20), QRect(150, 5, 30, 40)}, {}},
        {"AlignGroupBottomBtn", {QRect(65, 10, 40, 30), QRect(150, 20, 30, 20)}, {}},
        {"AlignGroupLeftBtn", {QRect(100, 10, 40, 20), QRect(100, 60, 30, 40)}, {}},
        {"AlignGroupRightBtn", {QRect(100, 10, 40, 20), QRect(110, 60, 30, 40)}, {}},
        {"AlignGroupHCenterBtn", {QRect(100, 10, 40, 20), QRect(110, 60, 20, 40)}, {}},
        {"AlignGroupVCenterBtn", {QRect(10, 100, 40, 40), QRect(60, 110, 30, 20)}, {}},
        {"AlignGroupHSpaceBtn", {QRect(10, 10, 20, 10), QRect(50, 30, 30, 10), QRect(100, 50, 10, 10)}, {}},
        {"AlignGroupVSpaceBtn", {QRect(10, 10, 20, 10), QRect(40, 40, 10, 30), QRect(70, 90, 10, 10)}, {}},
        // 10 and 9 wide (high) spanning 11: both centred on the wider one.
        {"AlignGroupHCenterBtn", {QRect(100, 10, 10, 20), QRect(102, 60, 9, 20)},
         {QRect(100, 10, 10, 20), QRect(100, 60, 9, 20)}},
        {"AlignGroupVCenterBtn", {QRect(10, 100, 20, 10), QRect(60, 102, 20, 9)},
         {QRect(10, 100, 20, 10), QRect(60, 100, 20, 9)}},
        // The middle one reaches past the last: the gaps are equal between
        // the first's left side and the last's right side.
        {"AlignGroupHSpaceBtn", {QRect(10, 10, 10, 10), QRect(40, 30, 40, 10), QRect(60, 50, 10, 10)},
         {QRect(10, 10, 10, 10), QRect(20, 30, 40, 10), QRect(60, 50, 10, 10)}},
        // Taller together than their span: equal gaps would put the middle
        // one above the first, so they stay in their order.
        {"AlignGroupVSpaceBtn", {QRect(20, 30, 40, 10), QRect(50, 60, 20, 30), QRect(70, 40, 30, 50)}, {}},
    };
    for (const int zoom : {100, 200, 400, 25}) {
        Session s(1100, 1600);
        ASSERT_EQ(s.w->SetZoom(zoom, false), zoom);
        for (const Case& c : cases) {
            const QList<ObjectControl*> objs = s.boxesAt100(c.rects);
            const QList<QRect>& lined = c.lined.isEmpty() ? c.rects : c.lined;
            for (int press = 1; press <= 3; ++press) {
                s.frame.action(c.button)->trigger();
                EXPECT_EQ(s.storedOf(objs), lined) << c.button << " at " << zoom << " %, press " << press;
            }
            s.w->ClearSelection();
            s.w->SelectAllObjects();
            s.w->DeleteSelectedObjects();
        }
    }
}

TEST(AlignmentCommands, DocumentedExamplesThroughTheDesignWindow)
{
    // Align Center: surface 350 wide, margins 8, a frame 105 wide lands at 122.
    {
        Session s(350, 200);
        s.w->CardPanel->SetMarginLeft(8);
        s.w->CardPanel->SetMarginRight(8);
        const QList<ObjectControl*> objs = s.boxes({QRect(12, 20, 100, 30)});
        s.w->AlignObjects(2);
        EXPECT_EQ(s.w->Handles->x(), 122);
        EXPECT_EQ(objs[0]->x(), 124);
    }
    // Grid 8: Left 5 goes to 0; Left 13 with width 20 goes to 8 with width 16.
    {
        Session s;
        const QList<ObjectControl*> objs = s.boxes({QRect(5, 16, 24, 16), QRect(13, 40, 20, 16)});
        s.frame.action("AlignSelectedtoGridMI")->trigger();
        EXPECT_EQ(s.rectsOf(objs), (QList<QRect>{QRect(0, 16, 24, 16), QRect(8, 40, 16, 16)}));
        s.undoAll(2);
        EXPECT_EQ(s.rectsOf(objs), (QList<QRect>{QRect(5, 16, 24, 16), QRect(13, 40, 20, 16)}));

        // Align All to Grid takes every object, selected or not; grid 1 moves
        // nothing yet still records an entry per object and marks the design.
        s.w->ClearSelection();
        s.frame.action("AlignAlltoGridMI")->trigger();
        EXPECT_EQ(s.rectsOf(objs), (QList<QRect>{QRect(0, 16, 24, 16), QRect(8, 40, 16, 16)}));
        s.w->CardPanel->SetGridX(1);
        s.w->SetModified(false);
        const int entries = s.w->Card->Undo.UndoCount();
        s.w->AlignObjects(0);
        EXPECT_EQ(s.rectsOf(objs), (QList<QRect>{QRect(0, 16, 24, 16), QRect(8, 40, 16, 16)}));
        EXPECT_EQ(s.w->Card->Undo.UndoCount(), entries + 2);
        EXPECT_TRUE(s.w->Modified);
    }
    // Space equally: four objects 10 wide spanning 100 leave gaps of 20
    // between their own edges, whatever the handle's frame around them.
    {
        Session s;
        const QList<ObjectControl*> objs =
            s.boxes({QRect(65, 50, 10, 10), QRect(20, 20, 10, 10), QRect(45, 30, 10, 10), QRect(110, 40, 10, 10)});
        ASSERT_EQ(s.w->Handles->geometry(), QRect(18, 18, 105, 45));
        s.w->AlignObjects(10);
        EXPECT_EQ(s.rectsOf(objs), (QList<QRect>{QRect(80, 50, 10, 10), QRect(20, 20, 10, 10), QRect(50, 30, 10, 10),
                                                 QRect(110, 40, 10, 10)}));
        s.undoAll(4);
        EXPECT_EQ(objs[0]->x(), 65);
        EXPECT_EQ(objs[2]->x(), 45);
    }
}

TEST(AlignmentCommands, ProtectedDesignsAskForThePasswordOnEveryRoute)
{
    Session s;
    const QList<QRect> start = {QRect(20, 30, 40, 10), QRect(50, 60, 20, 30)};
    const QList<ObjectControl*> objs = s.boxes(start);
    s.w->Card->SetProtectionPassword("abc");
    int asked = 0;
    s.frame.AskPassword = [&](QWidget*, QString*) {
        ++asked;
        return false;
    };
    const int entries = s.w->Card->Undo.UndoCount();
    for (const char* name : {"AlignLeftBtn", "AlignGroupTopBtn", "AlignSelectedtoGridMI", "AlignAlltoGridMI",
                             "FitToMarginsMI", "PMFitToMarginsMI", "AlignMI", "BackgroundMI"})
        s.frame.action(name)->trigger();
    EXPECT_EQ(asked, 8);
    EXPECT_EQ(s.rectsOf(objs), start);
    EXPECT_EQ(s.w->Card->Undo.UndoCount(), entries);

    // With the password the button goes ahead, once asked.
    s.frame.AskPassword = [&](QWidget*, QString* pw) {
        ++asked;
        *pw = "abc";
        return true;
    };
    s.frame.action("AlignLeftBtn")->trigger();
    EXPECT_EQ(asked, 9);
    EXPECT_EQ(objs[0]->x(), 2);
}

TEST(AlignmentCommands, LockedObjectsStayWhereTheyAre)
{
    Session s;
    const QList<QRect> start = {QRect(20, 30, 40, 10), QRect(50, 60, 20, 30), QRect(90, 90, 10, 10)};
    const QList<ObjectControl*> objs = s.boxes(start);
    s.w->Handles->SetLocked(true);
    for (int mode = 0; mode <= 14; ++mode)
        s.w->AlignObjects(mode);
    s.w->FitSelectedToMargins();
    EXPECT_EQ(s.rectsOf(objs), start);
}

TEST(AlignmentCommands, FitToMarginsSizesTheSelectionAndNeverEmptiesIt)
{
    Session s(400, 300);
    s.w->CardPanel->SetMarginLeft(10);
    s.w->CardPanel->SetMarginRight(20);
    s.w->CardPanel->SetMarginTop(5);
    s.w->CardPanel->SetMarginBottom(15);
    const QList<ObjectControl*> objs = s.boxes({QRect(50, 60, 40, 30)});
    s.frame.action("PMFitToMarginsMI")->trigger();
    // The handle's frame fills the margins; the object lies 2 and 3 inside it.
    EXPECT_EQ(s.w->Handles->geometry(), QRect(10, 5, 370, 280));
    EXPECT_EQ(objs[0]->geometry(), QRect(12, 7, 365, 275));
    EXPECT_EQ(objs[0]->record()->Width, 365);
    s.undoAll(1);
    EXPECT_EQ(objs[0]->geometry(), QRect(50, 60, 40, 30));

    // Margins that leave no room (left + right wider than the surface, or
    // negative) keep every object at least 1 x 1.
    s.w->CardPanel->SetMarginLeft(300);
    s.w->CardPanel->SetMarginRight(200);
    s.w->CardPanel->SetMarginTop(-20);
    s.w->CardPanel->SetMarginBottom(400);
    const QList<ObjectControl*> two = s.boxes({QRect(50, 60, 40, 30), QRect(100, 100, 20, 20)});
    s.w->FitSelectedToMargins();
    for (ObjectControl* c : two) {
        EXPECT_GE(c->width(), 1);
        EXPECT_GE(c->height(), 1);
        EXPECT_GE(c->record()->Width, 1);
        EXPECT_GE(c->record()->Height, 1);
    }
}

TEST(AlignDialog, ChoicesRunInOrderAndGroupsNeedTwoObjects)
{
    {
        TAlignForm one(nullptr, 1);
        EXPECT_EQ(one.windowTitle(), "Alignment");
        EXPECT_FALSE(one.HGroupGroup->isEnabled());
        EXPECT_FALSE(one.VGroupGroup->isEnabled());
        EXPECT_TRUE(one.HGroup->isEnabled());
        EXPECT_TRUE(one.Modes().empty());
        one.HGroupGroup->SetItemIndex(2);
        EXPECT_TRUE(one.Modes().empty());
    }
    TAlignForm many(nullptr, 3);
    EXPECT_TRUE(many.HGroupGroup->isEnabled());
    EXPECT_EQ(many.HGroupGroup->Item(4)->text(), "&Space Equally");
    many.VGroupGroup->SetItemIndex(4);
    many.HGroupGroup->SetItemIndex(1);
    many.VGroup->SetItemIndex(3);
    many.HGroup->SetItemIndex(2);
    EXPECT_EQ(many.Modes(), (std::vector<int>{2, 6, 7, 14}));

    // Through the window: the dialog's choices move the selection, one undo
    // entry per object and choice; Cancel changes nothing.
    Session s;
    const QList<ObjectControl*> objs = s.boxes({QRect(20, 30, 40, 10), QRect(50, 60, 20, 30)});
    onDialog<TAlignForm>([](TAlignForm* d) {
        d->HGroup->SetItemIndex(1);
        d->VGroupGroup->SetItemIndex(1);
        d->accept();
    });
    const int entries = s.w->Card->Undo.UndoCount();
    s.frame.action("PMAlignMI")->trigger();
    EXPECT_EQ(s.rectsOf(objs), (QList<QRect>{QRect(2, 30, 40, 10), QRect(32, 30, 20, 30)}));
    EXPECT_EQ(s.w->Card->Undo.UndoCount(), entries + 4);
    onDialog<TAlignForm>([](TAlignForm* d) {
        d->HGroup->SetItemIndex(3);
        d->reject();
    });
    EXPECT_FALSE(s.w->ShowAlignDialog());
    EXPECT_EQ(s.w->Card->Undo.UndoCount(), entries + 4);
}

TEST(MarginsDialog, ShowsFourDecimalsAndReadsTypedValuesBack)
{
    struct Case {
        int32_t length;
        bool metric;
        const char* text;
    } shown[] = {{8, false, "0.0800"}, {100, true, "25.4000"}, {0, false, "0.0000"}, {-50, false, "-0.5000"}};
    for (const Case& c : shown) {
        EXPECT_EQ(MarginText(c.length, c.metric), c.text);
        EXPECT_EQ(ParseMargin(c.text, c.metric), c.length) << c.text;
    }
    EXPECT_EQ(ParseMargin(" 1.15 ", false), 115);
    for (const char* bad : {"", "abc", "1,5", "nan", "inf", "1e300"})
        EXPECT_FALSE(ParseMargin(bad, false).has_value()) << bad;
}

TEST(MarginsDialog, SetsTheSurfaceMarginsAndRefusesTextThatIsNoNumber)
{
    Session s;
    s.frame.Options.MetricUnits = true;
    s.w->CardPanel->SetMarginLeft(0);
    s.w->SetModified(false);
    onDialog<TMarginForm>([&s](TMarginForm* d) {
        EXPECT_EQ(d->windowTitle(), "Margins");
        EXPECT_EQ(d->UnitsRadioGroup->ItemIndex(), 1);
        EXPECT_FALSE(d->UnitsRadioGroup->isEnabled());
        EXPECT_EQ(d->LeftEdit->text(), "0.0000");
        d->LeftEdit->setText("25.4");
        d->RightEdit->setText("12.7");
        d->TopEdit->setText("x");
        d->BottomEdit->setText("2.54");
        d->OkBtnClick();
        // Still open, with the message; nothing changed yet.
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(s.prompter.log.contains("message: Please enter valid margin settings before clicking OK."));
        EXPECT_EQ(s.w->CardPanel->MarginLeft(), 0);
        d->TopEdit->setText("5.08");
        d->OkBtnClick();
    });
    s.frame.action("MarginsMI")->trigger();
    EXPECT_EQ(s.w->CardPanel->MarginLeft(), 100);
    EXPECT_EQ(s.w->CardPanel->MarginRight(), 50);
    EXPECT_EQ(s.w->CardPanel->MarginTop(), 20);
    EXPECT_EQ(s.w->CardPanel->MarginBottom(), 10);
    EXPECT_TRUE(s.w->Modified);

    // Saved with the design (a region is stored once it holds something).
    s.boxes({QRect(10, 10, 20, 20)});
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    s.reload(card);
    EXPECT_EQ(card.Margins[0][0][0], 100);
    EXPECT_EQ(card.Margins[0][0][1], 50);
    EXPECT_EQ(card.Margins[0][0][2], 20);
    EXPECT_EQ(card.Margins[0][0][3], 10);
}

TEST(BackgroundCommand, PicksThroughThePictureDialogAndIsSavedWithTheDesign)
{
    Session s;
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    const Graphic red = Graphic::fromImage(image);
    s.w->SetModified(false);

    // Cancel keeps everything.
    onDialog<TPickPicForm>([](TPickPicForm* d) {
        EXPECT_TRUE(d->ClearBtn->isVisibleTo(d));
        d->reject();
    });
    EXPECT_FALSE(s.w->PickBackground());
    EXPECT_TRUE(s.w->CardPanel->Background().isEmpty());
    EXPECT_FALSE(s.w->Modified);

    // The double click on the surface opens it too.
    onDialog<TPickPicForm>([&red](TPickPicForm* d) {
        d->SetPicture(red);
        d->accept();
    });
    testutil::doubleClick(s.w->CardPanel, Qt::LeftButton, QPoint(100, 100));
    EXPECT_EQ(s.w->CardPanel->Background(), red);
    EXPECT_TRUE(s.w->Modified);

    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    s.reload(card);
    EXPECT_FALSE(card.Backgrounds[0][0].isEmpty());

    // The dialog shows the current background; Clear removes it.
    onDialog<TPickPicForm>([&red](TPickPicForm* d) {
        EXPECT_EQ(d->Picture(), red);
        d->ClearBtnClick();
        d->accept();
    });
    s.frame.action("BackgroundMI")->trigger();
    EXPECT_TRUE(s.w->CardPanel->Background().isEmpty());
}

TEST(AlignmentCommands, AreEnabledByTheSelection)
{
    Session s;
    s.frame.UpdateMenus();
    for (const char* name : {"AlignMI", "PMAlignMI", "AlignLeftBtn", "FitToMarginsMI", "AlignGroupLeftBtn"})
        EXPECT_FALSE(s.frame.action(name)->isEnabled()) << name;
    for (const char* name : {"MarginsMI", "BackgroundMI"})
        EXPECT_TRUE(s.frame.action(name)->isEnabled()) << name;
    s.boxes({QRect(10, 10, 20, 20)});
    for (const char* name : {"AlignMI", "PMAlignMI", "AlignSelectedtoGridMI", "PMAlignSelectedtoGridMI",
                             "AlignAlltoGridMI", "PMAlignAlltoGridMI", "FitToMarginsMI", "PMFitToMarginsMI",
                             "AlignLeftBtn", "AlignBottomBtn"})
        EXPECT_TRUE(s.frame.action(name)->isEnabled()) << name;
    EXPECT_FALSE(s.frame.action("AlignGroupVSpaceBtn")->isEnabled());
    s.boxes({QRect(10, 10, 20, 20), QRect(50, 50, 20, 20)});
    EXPECT_TRUE(s.frame.action("AlignGroupVSpaceBtn")->isEnabled());
}
