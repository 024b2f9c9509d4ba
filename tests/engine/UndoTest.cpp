/*
 * Tests the card's undo history in two ways. The bare history is checked as a ring that keeps the
 * last 128 entries, and a seeded random run compares it with a simple done/undone list model.
 * Through a Surface fixture, changes are recorded as the design window records them and then
 * replayed with UndoLastChange and RedoLastChange. Entries name objects by record id, so those
 * tests check that undo follows the id rather than a control pointer, and what happens to the
 * history when the card changes region.
 */
#include "Card.h"
#include "Gridpnl.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Declares members in dependency order: card takes &owner and panel, so owner and panel must be
// built first.
struct Surface {
    QWidget owner;
    TGridPanel* panel = new TGridPanel(&owner);
    Card card{&owner, panel};
    ObjectHandlers handlers;
    static constexpr int kZoom = 150;

    Surface()
    {
        panel->resize(2000, 2000);
        // Puts the card in region 0,0 at kZoom before any object exists; the region tests move
        // away from and back to this region.
        card.ChangeRegion(-1, -1, 0, 0, kZoom, handlers);
    }

    // What the design window records for each kind of change.
    ObjectControl* create(int left)
    {
        TPaintBox* box = card.CreateBoxObject(0, 0);
        ObjectRecord* r = box->record();
        r->Left = left;
        r->Top = 10;
        r->Width = 40;
        r->Height = 20;
        r->showAtZoom(kZoom);
        // Stores the whole serialised record as the new state with an empty old state, so redo can
        // rebuild the object from these bytes. The entry names r->id(), not the box pointer.
        card.Undo.PushUndo(ukCreated, r->id(), 0, 0, nullptr, nullptr, {}, WriteDiskObject(*r, kZoom));
        return box;
    }
    void remove(ObjectControl* c)
    {
        // Serialises the record before the control is deleted, because undo re-creates the object
        // from these bytes.
        card.Undo.PushUndo(ukDeleted, c->record()->id(), 0, 0, nullptr, nullptr, WriteDiskObject(*c->record(), kZoom),
                           {});
        delete c;
    }
    void move(ObjectControl* c, int newLeft)
    {
        ObjectRecord* r = c->record();
        // Takes the bounds before and after the change; showAtZoom moves the control to match the
        // new Left before the second snapshot.
        const UndoBounds old = BoundsOf(*r);
        r->Left = newLeft;
        r->showAtZoom(kZoom);
        const UndoBounds now = BoundsOf(*r);
        card.Undo.PushUndo(ukMoved, r->id(), 0, 0, &old, &now, {}, {});
    }
    void recolour(ObjectControl* c, gdi::COLORREF colour)
    {
        ObjectRecord* r = c->record();
        // Snapshots the record before ForeColor changes, so undo restores every property from the
        // old bytes.
        QByteArray old = WriteDiskObject(*r, kZoom);
        r->ForeColor = colour;
        card.Undo.PushUndo(ukProperties, r->id(), 0, 0, nullptr, nullptr, old, WriteDiskObject(*r, kZoom));
    }
    QList<int> lefts() const
    {
        QList<int> l;
        // Reads each control's Left in the order ObjectControls yields them; the tests with one
        // control compare a one-element list.
        for (ObjectControl* c : ObjectControls(panel))
            l << c->record()->Left;
        return l;
    }
};

} // namespace

TEST(UndoHistory, NewHistoryHasNothingToUndo)
{
    Surface s;
    EXPECT_FALSE(s.card.Undo.CanUndo());
    EXPECT_FALSE(s.card.Undo.CanRedo());
    EXPECT_FALSE(UndoLastChange(s.card, Surface::kZoom, s.handlers));
    EXPECT_FALSE(RedoLastChange(s.card, Surface::kZoom, s.handlers));
    EXPECT_EQ(s.card.Undo.PopUndo(), nullptr);
}

// After 130 pushes the two oldest entries are gone. Head still counts all 130 pushes, while
// UndoCount stops at 128, so pops return ids 130 down to 3.
TEST(UndoHistory, RingKeepsTheLast128Changes)
{
    UndoHistory h;
    for (int i = 0; i < 130; ++i)
        h.PushUndo(ukMoved, uint64_t(i + 1), 0, 0, nullptr, nullptr, {}, {});
    EXPECT_EQ(h.UndoCount(), 128);
    EXPECT_EQ(h.Head(), 130);
    for (int i = 0; i < 128; ++i) {
        UndoEntry* e = h.PopUndo();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Object, uint64_t(130 - i));
    }
    EXPECT_EQ(h.PopUndo(), nullptr);
    EXPECT_EQ(h.RedoCount(), 128);

    // A push after undos forgets the redo steps.
    ASSERT_NE(h.PopRedo(), nullptr);
    // One redo was taken back, so 127 redo steps remain; this push must drop all of them.
    h.PushUndo(ukMoved, 999, 0, 0, nullptr, nullptr, {}, {});
    EXPECT_FALSE(h.CanRedo());
    h.ClearUndo();
    // ClearUndo also resets Head and empties the slots, not just the counts.
    EXPECT_EQ(h.Head(), 0);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_EQ(h.slot(0).Kind, ukNone);
}

// The fixed seed makes a failing sequence repeat. Each step pushes, undoes or redoes with odds of
// 5, 3 and 2 in 10.
TEST(UndoHistory, RandomSequencesMatchAReferenceModel)
{
    std::mt19937 rng(12345);
    for (int run = 0; run < 20; ++run) {
        UndoHistory h;
        // Reference: a list of done changes and a list of undone ones, the
        // done list keeping at most 128.
        std::vector<uint64_t> done, undone;
        uint64_t next = 1;
        for (int step = 0; step < 600; ++step) {
            const int op = int(rng() % 10);
            if (op < 5) {
                h.PushUndo(ukMoved, next, 0, 0, nullptr, nullptr, {}, {});
                done.push_back(next++);
                // Mirrors the ring, which drops its oldest entry once 128 are kept.
                if (done.size() > 128)
                    done.erase(done.begin());
                undone.clear();
            } else if (op < 8) {
                UndoEntry* e = h.PopUndo();
                if (done.empty()) {
                    ASSERT_EQ(e, nullptr);
                } else {
                    ASSERT_NE(e, nullptr);
                    ASSERT_EQ(e->Object, done.back());
                    undone.push_back(done.back());
                    done.pop_back();
                }
            } else {
                UndoEntry* e = h.PopRedo();
                if (undone.empty()) {
                    ASSERT_EQ(e, nullptr);
                } else {
                    ASSERT_NE(e, nullptr);
                    ASSERT_EQ(e->Object, undone.back());
                    done.push_back(undone.back());
                    undone.pop_back();
                    if (done.size() > 128)
                        done.erase(done.begin());
                }
            }
            ASSERT_EQ(h.UndoCount(), int(std::min<size_t>(done.size(), 128)));
            ASSERT_EQ(h.RedoCount(), int(undone.size()));
        }
    }
}

// Records create at 100, move to 250 and a recolour, then undoes them newest first and redoes them
// oldest first.
TEST(UndoHistory, EachKindUndoesAndRedoes)
{
    Surface s;
    ObjectControl* a = s.create(100);
    s.move(a, 250);
    s.recolour(a, 0x0000FF);
    EXPECT_EQ(s.lefts(), QList<int>{250});

    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers)); // colour
    EXPECT_EQ(ObjectControls(s.panel).first()->record()->ForeColor, 0u);
    EXPECT_EQ(ObjectControls(s.panel).first()->record()->Left, 250);
    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers)); // move
    EXPECT_EQ(s.lefts(), QList<int>{100});
    // At kZoom 150, the record's Left of 100 shows as an x of 150.
    EXPECT_EQ(a->x(), 150);
    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers)); // create
    EXPECT_TRUE(ObjectControls(s.panel).isEmpty());

    ASSERT_TRUE(RedoLastChange(s.card, Surface::kZoom, s.handlers));
    ASSERT_TRUE(RedoLastChange(s.card, Surface::kZoom, s.handlers));
    ASSERT_TRUE(RedoLastChange(s.card, Surface::kZoom, s.handlers));
    ASSERT_EQ(ObjectControls(s.panel).size(), 1);
    const ObjectRecord* r = ObjectControls(s.panel).first()->record();
    EXPECT_EQ(r->Left, 250);
    EXPECT_EQ(r->Width, 40);
    EXPECT_EQ(r->ForeColor, 0x0000FFu);
    // All three steps were redone, so there is nothing left to redo.
    EXPECT_FALSE(RedoLastChange(s.card, Surface::kZoom, s.handlers));
}

// b may be allocated where a was. An entry bound to a control pointer could then move or delete
// the wrong object; entries bound by id cannot.
TEST(UndoHistory, EntriesNeverBindToTheWrongObject)
{
    Surface s;
    ObjectControl* a = s.create(100);
    s.remove(a);
    ObjectControl* b = s.create(300); // may well reuse the deleted control's memory
    s.move(b, 400);
    EXPECT_EQ(s.lefts(), QList<int>{400});

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers)); // move, create b, delete a
    EXPECT_EQ(s.lefts(), QList<int>{100});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RedoLastChange(s.card, Surface::kZoom, s.handlers)); // delete a, create b, move b
    EXPECT_EQ(s.lefts(), QList<int>{400});

    // A move recorded for a deleted object follows its re-created control.
    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers));
    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers));
    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers));
    // The first three undos take back b's move, b's creation and a's deletion. This one takes back
    // a's creation, leaving the panel empty.
    ASSERT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers)); // create a
    EXPECT_TRUE(ObjectControls(s.panel).isEmpty());
    // Redoing a's creation rebuilds it from the bytes saved when it was made, at Left 100.
    ASSERT_TRUE(RedoLastChange(s.card, Surface::kZoom, s.handlers));
    EXPECT_EQ(s.lefts(), QList<int>{100});
}

TEST(UndoHistory, StepsOfAnotherRegionAreNeverApplied)
{
    Surface s;
    ObjectControl* a = s.create(100);
    s.move(a, 200);
    // Once the region changes, the entries recorded in region 0,0 are no longer undoable.
    ASSERT_TRUE(s.card.ChangeRegion(0, 0, 1, 0, Surface::kZoom, s.handlers));
    EXPECT_FALSE(s.card.Undo.CanUndo());
    EXPECT_FALSE(UndoLastChange(s.card, Surface::kZoom, s.handlers));
    ASSERT_TRUE(s.card.ChangeRegion(1, 0, 0, 0, Surface::kZoom, s.handlers));
    // Coming back restores the object as last saved; the move to 200 is kept, not undone.
    EXPECT_EQ(s.lefts(), QList<int>{200});

    // An entry whose object is gone is skipped, never dereferenced.
    ObjectControl* b = ObjectControls(s.panel).first();
    s.move(b, 300);
    delete b;
    // The move entry's object was deleted, so undo reports a step taken but brings no control
    // back.
    EXPECT_TRUE(UndoLastChange(s.card, Surface::kZoom, s.handlers));
    EXPECT_TRUE(ObjectControls(s.panel).isEmpty());
}
