#pragma once
// The undo history of a design: a ring of the last 128 changes to its
// objects, with undo and redo.
//
// Entries name their object by the identity of its ObjectRecord, which is
// never reused, and are resolved on the design surface when a step is
// applied: a step whose object no longer exists is skipped. The design
// document clears the history when another region is shown, so steps are
// only ever applied to the region they were recorded on.
#include "Objects.h"

#include <QByteArray>
#include <array>
#include <cstdint>

class Card;

enum UndoKind : uint8_t {
    ukNone = 0,
    ukCreated = 1,
    ukDeleted = 2,
    ukMoved = 3,      // moved or resized
    ukProperties = 4,
};

// Bounds at 100 % zoom, 1/100 inch.
struct UndoBounds {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const UndoBounds&) const = default;
};
// The stored bounds of an object as undo bounds.
UndoBounds BoundsOf(const ObjectRecord& r);

struct UndoEntry {
    uint8_t Kind = ukNone;
    uint64_t Object = 0;     // identity of the object's record
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
    UndoBounds OldBounds;
    UndoBounds NewBounds;
    QByteArray OldCopy;      // serialised object before the change (empty: none)
    QByteArray NewCopy;      // serialised object after the change (empty: none)
};

class UndoHistory {
public:
    static constexpr int kSlots = 128;

    // Records one change. Kind 1: the object and its new copy; 2: its old
    // copy (recorded before the object is destroyed); 3: old and new bounds;
    // 4: old and new copies.
    void PushUndo(uint8_t kind, uint64_t object, int32_t reserved1, int32_t reserved2, const UndoBounds* oldBounds,
                  const UndoBounds* newBounds, QByteArray oldCopy, QByteArray newCopy);
    bool CanUndo() const { return m_undoCount > 0; }
    bool CanRedo() const { return m_redoCount > 0; }
    // The entry to undo or redo, or null when there is none.
    UndoEntry* PopUndo();
    UndoEntry* PopRedo();
    void ClearUndo();
    // The change `back` steps before the newest one that can be undone
    // (0: the newest); null when there is none.
    UndoEntry* Recent(int back);
    // Every entry that names `oldObject` names `newObject` afterwards.
    void ReplaceUndoObject(uint64_t oldObject, uint64_t newObject);

    int Head() const { return m_head; }
    int UndoCount() const { return m_undoCount; }
    int RedoCount() const { return m_redoCount; }
    const UndoEntry& slot(int i) const { return m_slots[static_cast<size_t>(i)]; }

private:
    std::array<UndoEntry, kSlots> m_slots;
    int m_head = 0;
    int m_undoCount = 0;
    int m_redoCount = 0;
};

// Apply one step to the region on show of `card`; false when there is
// nothing to undo or redo.
bool UndoLastChange(Card& card, int zoom, const ObjectHandlers& handlers);
bool RedoLastChange(Card& card, int zoom, const ObjectHandlers& handlers);
