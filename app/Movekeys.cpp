// The design window's arrow keys: they move the selected objects, whether
// the keyboard focus is on the selection handle or on the scroll box (where
// a click on an object leaves it).
#include "Handles.h"
#include "Main.h"
#include "Mdichild.h"
#include "Mscrlbox.h"

#include <QKeyEvent>

bool TMDIChildForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == ScrollBox || watched == Handles) && Handles
        && Handles->IsAttached()) {
        int dx = 0, dy = 0;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        default: break;
        }
        if (dx != 0 || dy != 0) {
            MoveSelectionByKey(dx, dy);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMDIChildForm::MoveSelectionByKey(int dx, int dy)
{
    const QList<ObjectControl*> selected = SelectedObjects();
    if (selected.isEmpty() || Handles->Locked())
        return;
    // The smallest step the design can store that still shows: one
    // position at 100 % and above, one pixel below.
    const int step = std::max(1, (100 + Zoom - 1) / std::max(1, Zoom));
    const int n = static_cast<int>(selected.size());
    std::vector<UndoBounds> old(static_cast<size_t>(n));
    std::vector<UndoBounds> now(static_cast<size_t>(n));
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        ObjectRecord* r = selected[i]->record();
        old[size_t(i)] = boundsAt100(selected[i]);
        r->Left = ClampObjectBound(r->Left + dx * step);
        r->Top = ClampObjectBound(r->Top + dy * step);
        r->showAtZoom(Zoom);
        now[size_t(i)] = BoundsOf(*r);
        moved = moved || !(old[size_t(i)] == now[size_t(i)]);
    }
    if (!moved)
        return;
    Handles->UpdateBounds();

    // One move entry per object for each run of arrow-key presses.
    bool extend = m_keyRun && Card->Undo.UndoCount() >= n && !Card->Undo.CanRedo();
    for (int i = 0; extend && i < n; ++i) {
        const UndoEntry* e = Card->Undo.Recent(n - 1 - i);
        extend = e && e->Kind == ukMoved && e->Object == selected[i]->record()->id();
    }
    for (int i = 0; i < n; ++i) {
        if (extend)
            Card->Undo.Recent(n - 1 - i)->NewBounds = now[size_t(i)];
        else
            Card->Undo.PushUndo(ukMoved, selected[i]->record()->id(), 0, 0, &old[size_t(i)], &now[size_t(i)], {},
                                {});
    }
    m_keyRun = true;
    // The editor shows the new position, as after a drag, so that a later
    // property change does not put the object back.
    FillPropertyEditor(false);
    SetModified(true);
    m_frame->UpdateMenus();
}
