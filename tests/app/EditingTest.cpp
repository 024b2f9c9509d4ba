/*
 * Drives a main window with one design window through simulated mouse and key input to test object
 * editing: placing, dragging, sizing, deleting, undo and redo, and locked selections. Session
 * builds the frame with one 800 by 600 region and offers place, drag and savedBounds. savedBounds
 * saves the design under a queued file name and reads it back into a separate card, so checks
 * compare what was stored rather than the live widgets. hover and bottomRightSquare find the
 * sizing corner of the selection handle and pass the pointer over it before a sizing press.
 */
#include "Card.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Main.h"
#include "Mdichild.h"
#include "Mscrlbox.h"
#include "Prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the temporary folder and prompter exist before the
// frame and are destroyed after it.
struct Session {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    TMDIChildForm* w = nullptr;

    explicit Session(bool snap = false, int grid = 8)
    {
        // No wizard and no delete confirmation; the delete test turns the confirmation back on
        // itself.
        frame.Options.ShowDesignWizard = false;
        frame.Options.PromptOnDelete = false;
        frame.Options.SnapToGrid = snap;
        frame.Options.GridSize = grid;
        frame.resize(1200, 900);
        LayoutRecord l;
        l.Name = "Edit";
        l.Rows = l.Columns = 1;
        l.Width = 800;
        l.Height = 600;
        w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
    }

    // Presses the tool and clicks the panel at a panel point. Returns the first selected object,
    // or null from QList::value when nothing is selected.
    ObjectControl* place(DesignTool tool, QPoint at)
    {
        frame.PressTool(tool);
        QTest::mouseClick(w->CardPanel, Qt::LeftButton, {}, at);
        return w->SelectedObjects().value(0);
    }

    // Drags the selection handle from a point of `over` by `delta`.
    void drag(ObjectControl* over, QPoint local, QPoint delta)
    {
        // The point is given in the object's coordinates and mapped through global coordinates
        // into the handle's, since the press goes to the handle widget.
        const QPoint start = w->Handles->mapFromGlobal(over->mapToGlobal(local));
        QTest::mousePress(w->Handles, Qt::LeftButton, {}, start);
        // A halfway move comes before the final one, so the handle sees motion before the release.
        QTest::mouseMove(w->Handles, start + delta / 2);
        QTest::mouseMove(w->Handles, start + delta);
        QTest::mouseRelease(w->Handles, Qt::LeftButton, {}, start + delta);
    }

    // The objects of the front region as a fresh reader sees them in the saved file.
    QList<QRect> savedBounds()
    {
        const QString path = dir.filePath("check.qul");
        // The file name is queued before the save call with true, which takes the name from the
        // prompter.
        prompter.push(path);
        EXPECT_FALSE(w->SaveDesign(true).isEmpty());
        QWidget owner;
        // The reader fills a fresh panel and card owned by a local widget, apart from the
        // session's window.
        auto* panel = new TGridPanel(&owner);
        Card card(&owner, panel);
        LayoutRecord l;
        QString df;
        int zoom = 0;
        // The reader is expected to return 1; the layout, name and zoom it fills are not checked.
        EXPECT_EQ(DocumentReader(card, path, &l, &df, &zoom, {}), 1);
        QList<QRect> out;
        for (ObjectControl* c : ObjectControls(panel))
            out << QRect(c->record()->Left, c->record()->Top, c->record()->Width, c->record()->Height);
        return out;
    }
};

// The pointer passing over a point of the handle with no button held.
void hover(TStretchHandle* h, QPoint pt)
{
    // The event gives the point in handle, window and global coordinates with no buttons, and
    // sendEvent delivers it at once.
    QMouseEvent e(QEvent::MouseMove, QPointF(pt), QPointF(h->mapTo(h->window(), pt)), QPointF(h->mapToGlobal(pt)),
                  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h, &e);
}

// A point of the selection frame's bottom-right sizing square.
QPoint bottomRightSquare(TStretchHandle* h)
{
    QList<QPoint> square;
    // Scans every pixel of the handle for the ones HitTest classes as the bottom-right sizing
    // square.
    for (int y = 0; y < h->height(); ++y)
        for (int x = 0; x < h->width(); ++x)
            if (TStretchHandle::HitTest(x, y, h->width(), h->height()) == dsSizeBottomRight)
                square << QPoint(x, y);
    if (square.isEmpty()) {
        ADD_FAILURE() << "no sizing square";
        return {};
    }
    // The middle collected point lies inside the square rather than on its edge.
    return square.at(square.size() / 2);
}

} // namespace

TEST(EditingSession, DragsSnapToTheGridAndAreSaved)
{
    Session s(true, 8);
    ObjectControl* box = s.place(DesignTool::Box, {16, 16});
    ASSERT_NE(box, nullptr);
    // 13 and 5 are not multiples of 8, so an on-grid box moved by them without snapping would
    // leave the grid.
    s.drag(box, {20, 10}, {13, 5});
    // Snapped to the 8-pixel grid.
    EXPECT_EQ(box->x() % 8, 0);
    EXPECT_EQ(box->y() % 8, 0);
    // The file must hold exactly the one box at its snapped place and size.
    EXPECT_EQ(s.savedBounds(), QList<QRect>{QRect(box->x(), box->y(), box->width(), box->height())});
}

TEST(EditingSession, ResizingOneObjectByItsCornerIsRecordedAndUndone)
{
    Session s;
    ObjectControl* box = s.place(DesignTool::Box, {100, 100});
    ASSERT_NE(box, nullptr);
    const QRect before = box->geometry();
    const int entries = s.w->Card->Undo.UndoCount();
    // The bottom-right square of the selection frame.
    const QPoint corner = bottomRightSquare(s.w->Handles);
    hover(s.w->Handles, corner); // hovering picks the sizing square
    QTest::mousePress(s.w->Handles, Qt::LeftButton, {}, corner);
    QTest::mouseMove(s.w->Handles, corner + QPoint(20, 10));
    QTest::mouseMove(s.w->Handles, corner + QPoint(40, 20));
    QTest::mouseRelease(s.w->Handles, Qt::LeftButton, {}, corner + QPoint(40, 20));
    // The top-left stays put; only the bottom-right corner followed the 40 by 20 drag.
    EXPECT_EQ(box->pos(), before.topLeft());
    EXPECT_EQ(box->size(), before.size() + QSize(40, 20));
    ASSERT_EQ(s.w->Card->Undo.UndoCount(), entries + 1);
    // The box starts 120 by 30 at (100, 100), so the stored size is 120 + 40 by 30 + 20, which is
    // 160 by 50.
    EXPECT_EQ(s.savedBounds(), QList<QRect>{QRect(100, 100, 160, 50)});

    // (Saving cleared the history: resize again and undo it.)
    const QPoint again = bottomRightSquare(s.w->Handles);
    hover(s.w->Handles, again);
    QTest::mousePress(s.w->Handles, Qt::LeftButton, {}, again);
    QTest::mouseMove(s.w->Handles, again + QPoint(10, 10));
    QTest::mouseRelease(s.w->Handles, Qt::LeftButton, {}, again + QPoint(10, 10));
    // Only the second resize, of 10 by 10, is undone, leaving the saved 160 by 50.
    s.w->UndoChange();
    EXPECT_EQ(ObjectControls(s.w->CardPanel).first()->geometry(), QRect(100, 100, 160, 50));
}

TEST(EditingSession, GroupMovesRecordOneEntryPerObjectAndRedoRestoresThem)
{
    Session s;
    ObjectControl* a = s.place(DesignTool::Ellipse, {10, 10});
    ObjectControl* b = s.place(DesignTool::Text, {200, 50});
    ObjectControl* c = s.place(DesignTool::Line, {10, 300});
    s.w->SelectAllObjects();
    ASSERT_EQ(s.w->SelectedObjects().size(), 3);
    const int entries = s.w->Card->Undo.UndoCount();
    // Dragging one object moves the whole selection by (25, 35): a goes from (10, 10) to (35, 45),
    // b from (200, 50) to (225, 85), and c from (10, 300) to (35, 335).
    s.drag(a, {30, 10}, {25, 35});
    EXPECT_EQ(s.w->Card->Undo.UndoCount(), entries + 3);
    const QList<QRect> moved = {a->geometry(), b->geometry(), c->geometry()};
    EXPECT_EQ(moved[0].topLeft(), QPoint(35, 45));
    EXPECT_EQ(moved[1].topLeft(), QPoint(225, 85));

    for (int i = 0; i < 3; ++i)
        s.w->UndoChange();
    EXPECT_EQ(a->pos(), QPoint(10, 10));
    EXPECT_EQ(b->pos(), QPoint(200, 50));
    EXPECT_EQ(c->pos(), QPoint(10, 300));
    for (int i = 0; i < 3; ++i)
        s.w->RedoChange();
    EXPECT_EQ((QList<QRect>{a->geometry(), b->geometry(), c->geometry()}), moved);
    EXPECT_EQ(s.savedBounds(), (QList<QRect>{QRect(35, 45, 120, 30), QRect(225, 85, 120, 30), QRect(35, 335, 120, 30)}));
}

TEST(EditingSession, PressAndReleaseWithoutMovingRecordsNothingButMarksModified)
{
    Session s;
    ObjectControl* box = s.place(DesignTool::Box, {50, 50});
    s.w->SetModified(false);
    const int entries = s.w->Card->Undo.UndoCount();
    // A point 40 by 15 inside the selected box, pressed on the handle that covers it.
    const QPoint p = s.w->Handles->mapFromGlobal(box->mapToGlobal(QPoint(40, 15)));
    QTest::mousePress(s.w->Handles, Qt::LeftButton, {}, p);
    QTest::mouseRelease(s.w->Handles, Qt::LeftButton, {}, p);
    EXPECT_EQ(s.w->Card->Undo.UndoCount(), entries);
    EXPECT_TRUE(s.w->Modified);

    // Clicking an unselected object and releasing selects it and changes nothing.
    ObjectControl* other = s.place(DesignTool::Box, {300, 300});
    s.w->ClearSelection();
    s.w->SetModified(false);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(s.w->SelectedObjects(), QList<ObjectControl*>{other});
    EXPECT_FALSE(s.w->Modified);
}

TEST(EditingSession, DeletingASelectionRecordsEntriesInReverseOrder)
{
    Session s;
    ObjectControl* a = s.place(DesignTool::Box, {10, 10});
    ObjectControl* b = s.place(DesignTool::Box, {200, 10});
    // Ids are read before deleting, since the controls are gone afterwards.
    const uint64_t ida = a->record()->id();
    const uint64_t idb = b->record()->id();
    s.w->SelectAllObjects();
    s.frame.Options.PromptOnDelete = true;
    s.prompter.push(QMessageBox::No);
    // The queued No refuses the confirmation, so both objects stay.
    s.frame.DeleteMIClick();
    EXPECT_EQ(ObjectControls(s.w->CardPanel).size(), 2);
    s.prompter.push(QMessageBox::Yes);
    s.frame.DeleteMIClick();
    EXPECT_TRUE(ObjectControls(s.w->CardPanel).isEmpty());
    // The newest entry names a and the one before it names b, so b's deletion was recorded first,
    // the reverse of placing order.
    EXPECT_EQ(s.w->Card->Undo.Recent(0)->Object, ida);
    EXPECT_EQ(s.w->Card->Undo.Recent(1)->Object, idb);
    EXPECT_TRUE(s.savedBounds().isEmpty());
}

TEST(EditingSession, UndoAndRedoPutObjectsBackWhereTheyWereShownAtEveryZoom)
{
    // Shown places that the zoom does not hit exactly (57 at 110 % is 51.8
    // at 100 %) must come back to the same pixel after undo and redo.
    for (int zoom : {25, 33, 75, 100, 110, 125, 150, 175, 333}) {
        Session s;
        // The zoom is set before placing, so the click and drag points are taken at that zoom.
        s.w->SetZoom(zoom, false);
        ObjectControl* box = s.place(DesignTool::Box, {57, 63});
        ASSERT_NE(box, nullptr);
        const QRect placed = box->geometry();
        s.drag(box, {5, 5}, {13, 7});
        const QRect moved = box->geometry();
        ASSERT_NE(moved, placed) << zoom;
        const QPoint corner = bottomRightSquare(s.w->Handles);
        hover(s.w->Handles, corner);
        QTest::mousePress(s.w->Handles, Qt::LeftButton, {}, corner);
        QTest::mouseMove(s.w->Handles, corner + QPoint(11, 9));
        QTest::mouseRelease(s.w->Handles, Qt::LeftButton, {}, corner + QPoint(11, 9));
        ObjectControl* now = ObjectControls(s.w->CardPanel).first();
        const QRect resized = now->geometry();
        ASSERT_NE(resized, moved) << zoom;

        // Each undo steps back one change, the resize and then the move, and each redo reapplies
        // one; every step is compared pixel for pixel.
        s.w->UndoChange();
        EXPECT_EQ(ObjectControls(s.w->CardPanel).first()->geometry(), moved) << zoom;
        s.w->UndoChange();
        EXPECT_EQ(ObjectControls(s.w->CardPanel).first()->geometry(), placed) << zoom;
        s.w->RedoChange();
        EXPECT_EQ(ObjectControls(s.w->CardPanel).first()->geometry(), moved) << zoom;
        s.w->RedoChange();
        EXPECT_EQ(ObjectControls(s.w->CardPanel).first()->geometry(), resized) << zoom;
    }
}

TEST(EditingSession, ASelectionHoldingALockedObjectIsLockedHoweverItWasMade)
{
    // The selection is locked while it holds a locked object: arrow keys and
    // drags move nothing, whichever way the selection was made.
    const auto click = [](Session& s, ObjectControl* c, Qt::KeyboardModifiers mods) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), c->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, mods);
        s.w->OnMouseDownHandler(c, &press);
    };
    struct Way {
        const char* what;
        std::function<void(Session&, ObjectControl* unlocked, ObjectControl* locked)> select;
    };
    // Nine ways of making a selection that holds the locked object.
    const std::vector<Way> ways = {
        {"Select All from the menu", [](Session& s, auto, auto) { s.frame.action("SelectAllMI")->trigger(); }},
        {"Select All from the pop-up menu", [](Session& s, auto, auto) { s.frame.action("PMSelectAllMI")->trigger(); }},
        {"Ctrl+A",
         [](Session& s, auto, auto) {
             s.w->ScrollBox->setFocus();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
         }},
        {"Align All to Grid", [](Session& s, auto, auto) { s.frame.action("AlignAlltoGridMI")->trigger(); }},
        {"Shift-click adding a locked object",
         [&](Session& s, ObjectControl* unlocked, ObjectControl* locked) {
             click(s, unlocked, Qt::NoModifier);
             click(s, locked, Qt::ShiftModifier);
         }},
        {"Shift-click adding an unlocked object",
         [&](Session& s, ObjectControl* unlocked, ObjectControl* locked) {
             click(s, locked, Qt::NoModifier);
             click(s, unlocked, Qt::ShiftModifier);
         }},
        {"the object list",
         [](Session& s, auto, ObjectControl* locked) {
             // findData looks up the combo index whose data is the locked object, as the object
             // list shows it.
             s.frame.ObjectComboChange(s.frame.ObjectCombo->findData(QVariant::fromValue<QObject*>(locked)));
         }},
        {"Apply to the unlocked first object of the selection",
         [&](Session& s, ObjectControl* unlocked, ObjectControl* locked) {
             click(s, unlocked, Qt::NoModifier);
             click(s, locked, Qt::ShiftModifier);
             s.w->ApplyProperties();
         }},
        {"Paste of a copied selection",
         [&](Session& s, ObjectControl* unlocked, ObjectControl* locked) {
             click(s, unlocked, Qt::NoModifier);
             click(s, locked, Qt::ShiftModifier);
             s.frame.action("CopyMI")->trigger();
             s.frame.action("SelectNoneMI")->trigger();
             s.frame.action("PasteMI")->trigger();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Snapping is on with an 8-pixel grid, and 150 is not a multiple of 8, so a snap or Align
        // All to Grid that touched the locked object would change its Left.
        Session s(true, 8);
        s.frame.show();
        s.frame.activateWindow();
        // The frame must be the active window before keys are sent to its focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s.frame));
        ObjectControl* unlocked = s.place(DesignTool::Box, {40, 300});
        ObjectControl* locked = s.place(DesignTool::Box, {150, 100});
        ASSERT_TRUE(unlocked && locked);
        // The lock is set on the record after placing, before the selection is cleared and remade.
        locked->record()->Flags |= ofLocked;
        ASSERT_EQ(locked->record()->Left, 150);
        s.frame.action("SelectNoneMI")->trigger();
        s.w->FillObjectList();

        way.select(s, unlocked, locked);
        const QList<ObjectControl*> selected = s.w->SelectedObjects();
        ASSERT_TRUE(std::any_of(selected.begin(), selected.end(),
                                [](ObjectControl* c) { return c->record()->isLocked(); }));
        EXPECT_TRUE(s.w->Handles->Locked());
        QList<QRect> before;
        for (ObjectControl* c : selected)
            before << c->geometry();
        EXPECT_EQ(locked->record()->Left, 150);

        s.w->ScrollBox->setFocus();
        // Three Right presses and then a drag of 40 by 24; neither may move any selected object.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        s.drag(selected.last(), {5, 5}, {40, 24});
        QList<QRect> after;
        for (ObjectControl* c : selected)
            after << c->geometry();
        EXPECT_EQ(after, before);
        EXPECT_EQ(locked->record()->Left, 150);
    }

    // A selection without a locked object moves.
    Session s;
    // This session has snapping off, so each key step moves one pixel: 150 plus three steps is
    // 153.
    ObjectControl* box = s.place(DesignTool::Box, {150, 100});
    s.place(DesignTool::Box, {40, 300});
    s.frame.action("SelectAllMI")->trigger();
    EXPECT_FALSE(s.w->Handles->Locked());
    for (int i = 0; i < 3; ++i)
        s.w->MoveSelectionByKey(1, 0);
    EXPECT_EQ(box->record()->Left, 153);
}
