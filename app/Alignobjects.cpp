// The design window's alignment commands: align the selection to the
// margins, to the grid or to itself, directly or through the Align dialog.
#include "Align.h"
#include "Alignment.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Mdichild.h"

std::vector<UndoBounds> TMDIChildForm::selectedBoundsAt100()
{
    std::vector<UndoBounds> out;
    for (ObjectControl* c : SelectedObjects())
        out.push_back(boundsAt100(c));
    return out;
}

alignment::Surface TMDIChildForm::alignSurface() const
{
    alignment::Surface s;
    s.width = CardPanel->width();
    s.height = CardPanel->height();
    s.marginLeft = CardPanel->MarginLeft();
    s.marginTop = CardPanel->MarginTop();
    s.marginRight = CardPanel->MarginRight();
    s.marginBottom = CardPanel->MarginBottom();
    s.gridX = CardPanel->GridX();
    s.gridY = CardPanel->GridY();
    return s;
}

void TMDIChildForm::pushMoves(const std::vector<UndoBounds>& before)
{
    const QList<ObjectControl*> selected = SelectedObjects();
    for (qsizetype i = 0; i < selected.size() && i < qsizetype(before.size()); ++i) {
        const UndoBounds now = boundsAt100(selected[i]);
        Card->Undo.PushUndo(ukMoved, selected[i]->record()->id(), 0, 0, &before[size_t(i)], &now, {}, {});
    }
    m_keyRun = false;
}

void TMDIChildForm::AlignObjects(int mode)
{
    const QList<ObjectControl*> selected = SelectedObjects();
    const std::vector<UndoBounds> before = selectedBoundsAt100();
    // A selection that holds a locked object stays where it is, whichever
    // way it is aligned.
    if (!selected.isEmpty() && !Handles->Locked()) {
        std::vector<QRect> rects;
        for (ObjectControl* c : selected)
            rects.push_back(c->geometry());
        const std::vector<QRect> after = alignment::AlignRects(mode, rects, Handles->geometry(), alignSurface());
        for (qsizetype i = 0; i < selected.size(); ++i)
            selected[i]->setGeometry(after[size_t(i)]);
        Handles->UpdateBounds();
    }
    pushMoves(before);
    CardPanel->update();
    Handles->update();
    FillPropertyEditor(false);
    SetModified(true);
}

bool TMDIChildForm::ShowAlignDialog()
{
    TAlignForm dialog(this, int(SelectedObjects().size()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int mode : dialog.Modes())
        AlignObjects(mode);
    return true;
}
