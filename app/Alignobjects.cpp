// The design window's alignment commands: align the selection to the
// margins, to the grid or to itself, directly or through the Align dialog.
#include "Align.h"
#include "Alignment.h"
#include "Global.h"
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
    // At 100 %: the region's size; the margins and the grid are kept so.
    alignment::Surface s;
    GetRegionGeometry(Layout, false, nullptr, &s.width, &s.height);
    s.marginLeft = CardPanel->MarginLeft();
    s.marginTop = CardPanel->MarginTop();
    s.marginRight = CardPanel->MarginRight();
    s.marginBottom = CardPanel->MarginBottom();
    s.gridX = CardPanel->GridX();
    s.gridY = CardPanel->GridY();
    return s;
}

std::vector<QRect> TMDIChildForm::rectsAt100(const std::vector<UndoBounds>& bounds)
{
    std::vector<QRect> out;
    out.reserve(bounds.size());
    for (const UndoBounds& b : bounds)
        out.emplace_back(b.Left, b.Top, std::max(0, b.Right - b.Left), std::max(0, b.Bottom - b.Top));
    return out;
}

void TMDIChildForm::placeSelected(const std::vector<QRect>& before, const std::vector<QRect>& after)
{
    const QList<ObjectControl*> selected = SelectedObjects();
    for (qsizetype i = 0; i < selected.size() && size_t(i) < after.size() && size_t(i) < before.size(); ++i) {
        ObjectRecord* r = selected[i]->record();
        const QRect& was = before[size_t(i)];
        const QRect& now = after[size_t(i)];
        r->Left = ClampObjectBound(now.left());
        r->Top = ClampObjectBound(now.top());
        // A size the command left alone stays as stored.
        if (now.width() != was.width())
            r->Width = ClampObjectBound(now.width());
        if (now.height() != was.height())
            r->Height = ClampObjectBound(now.height());
        r->showAtZoom(Zoom);
    }
    Handles->UpdateBounds();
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
    const std::vector<UndoBounds> before = selectedBoundsAt100();
    // A selection that holds a locked object stays where it is, whichever
    // way it is aligned.
    const std::vector<QRect> rects = rectsAt100(before);
    if (!rects.empty() && !Handles->Locked())
        placeSelected(rects, alignment::AlignRects(mode, rects, alignment::FrameOf(rects), alignSurface()));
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
