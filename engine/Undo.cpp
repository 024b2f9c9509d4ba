/*
 * Keeps a fixed ring of undo entries for each card and replays them on the card's object controls.
 * PushUndo writes at the head and forgets redo, PopUndo steps the head back, and PopRedo steps it
 * forward over the same slot, so redo returns the entry just undone. Undoing or redoing a create
 * or delete rebuilds the object from its saved copy. The rebuilt object has a new id, so every
 * entry that names the old one is renamed and later steps can still find it.
 */
#include "Undo.h"

#include "Card.h"
#include "Gridpnl.h"

UndoBounds BoundsOf(const ObjectRecord& r) { return {r.Left, r.Top, r.Left + r.Width, r.Top + r.Height}; }

void UndoHistory::PushUndo(uint8_t kind, uint64_t object, int32_t reserved1, int32_t reserved2,
                           const UndoBounds* oldBounds, const UndoBounds* newBounds, QByteArray oldCopy,
                           QByteArray newCopy)
{
    // Once kSlots entries are held, the oldest slot is overwritten and the undo count stays at
    // kSlots.
    UndoEntry& e = m_slots[static_cast<size_t>(m_head % kSlots)];
    e = UndoEntry();
    e.Kind = kind;
    e.Object = object;
    e.Reserved1 = reserved1;
    e.Reserved2 = reserved2;
    if (oldBounds)
        e.OldBounds = *oldBounds;
    if (newBounds)
        e.NewBounds = *newBounds;
    e.OldCopy = std::move(oldCopy);
    e.NewCopy = std::move(newCopy);
    ++m_head;
    // A new change drops every redo step.
    m_redoCount = 0;
    if (m_undoCount < kSlots)
        ++m_undoCount;
}

UndoEntry* UndoHistory::PopUndo()
{
    if (m_undoCount <= 0)
        return nullptr;
    --m_head;
    ++m_redoCount;
    --m_undoCount;
    // The head now points at the undone entry, which stays in its slot for PopRedo.
    return &m_slots[static_cast<size_t>(m_head % kSlots)];
}

UndoEntry* UndoHistory::PopRedo()
{
    if (m_redoCount <= 0)
        return nullptr;
    UndoEntry* e = &m_slots[static_cast<size_t>(m_head % kSlots)];
    ++m_head;
    --m_redoCount;
    if (m_undoCount < kSlots)
        ++m_undoCount;
    return e;
}

UndoEntry* UndoHistory::Recent(int back)
{
    if (back < 0 || back >= m_undoCount)
        return nullptr;
    // back 0 is the latest change, the slot just below the head.
    return &m_slots[static_cast<size_t>((m_head - 1 - back) % kSlots)];
}

void UndoHistory::ClearUndo()
{
    for (UndoEntry& e : m_slots)
        e = UndoEntry();
    m_head = m_undoCount = m_redoCount = 0;
}

void UndoHistory::ReplaceUndoObject(uint64_t oldObject, uint64_t newObject)
{
    for (UndoEntry& e : m_slots)
        if (e.Object == oldObject)
            e.Object = newObject;
}

namespace {

void applyBounds(ObjectControl* c, const UndoBounds& b, int zoom)
{
    ObjectRecord* r = c->record();
    r->Left = b.Left;
    r->Top = b.Top;
    r->Width = b.Right - b.Left;
    r->Height = b.Bottom - b.Top;
    r->showAtZoom(zoom);
}

void applyCopy(ObjectControl* c, const QByteArray& copy, int zoom)
{
    // The record keeps its identity; every stored field comes from the copy.
    if (ReadDiskObject(*c->record(), c, copy.constData(), copy.size(), zoom, false))
        c->update();
}

void recreate(Card& card, UndoEntry& e, const QByteArray& copy, int zoom, const ObjectHandlers& handlers)
{
    ObjectControl* c = card.RecreateObject(copy, zoom, handlers);
    if (!c)
        return;
    const uint64_t old = e.Object;
    const uint64_t now = c->record()->id();
    // This entry is renamed directly and every other slot through ReplaceUndoObject, so all steps
    // naming the old object follow the new one.
    e.Object = now;
    card.Undo.ReplaceUndoObject(old, now);
}

} // namespace

bool UndoLastChange(Card& card, int zoom, const ObjectHandlers& handlers)
{
    UndoEntry* e = card.Undo.PopUndo();
    if (!e)
        return false;
    ObjectControl* c = FindObjectControl(card.Panel, e->Object);
    switch (e->Kind) {
    case ukCreated:
        // Undoing a create deletes the control. When no control is found, delete receives a null
        // pointer and does nothing, but the step is still used up.
        delete c;
        break;
    case ukDeleted:
        recreate(card, *e, e->OldCopy, zoom, handlers);
        break;
    case ukMoved:
        if (c)
            applyBounds(c, e->OldBounds, zoom);
        break;
    case ukProperties:
        if (c)
            applyCopy(c, e->OldCopy, zoom);
        break;
    default: break;
    }
    return true;
}

bool RedoLastChange(Card& card, int zoom, const ObjectHandlers& handlers)
{
    UndoEntry* e = card.Undo.PopRedo();
    if (!e)
        return false;
    ObjectControl* c = FindObjectControl(card.Panel, e->Object);
    switch (e->Kind) {
    case ukCreated:
        recreate(card, *e, e->NewCopy, zoom, handlers);
        break;
    case ukDeleted:
        delete c;
        break;
    case ukMoved:
        if (c)
            applyBounds(c, e->NewBounds, zoom);
        break;
    case ukProperties:
        if (c)
            applyCopy(c, e->NewCopy, zoom);
        break;
    default: break;
    }
    return true;
}
