// The design window's Fit to Margins command.
#include "Alignment.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Mdichild.h"

void TMDIChildForm::FitSelectedToMargins()
{
    const std::vector<UndoBounds> before = selectedBoundsAt100();
    // The handle sizes every object with it and keeps each at least 1 x 1,
    // also when the margins leave no room.
    const QRect r = alignment::MarginRect(alignSurface());
    if (Handles->IsAttached())
        Handles->SetBounds(r.left(), r.top(), r.width(), r.height());
    pushMoves(before);
    CardPanel->update();
    FillPropertyEditor(false);
    SetModified(true);
}
