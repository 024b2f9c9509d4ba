// The design window's Fit to Margins command.
#include "Alignment.h"
#include "Gridpnl.h"
#include "Handles.h"
#include "Mdichild.h"

void TMDIChildForm::FitSelectedToMargins()
{
    const std::vector<UndoBounds> before = selectedBoundsAt100();
    // The selection's frame takes the margin rectangle: every object moves
    // and is sized with it and stays at least 1 x 1, also when the margins
    // leave no room. A selection that holds a locked object stays as it is.
    const std::vector<QRect> rects = rectsAt100(before);
    if (!rects.empty() && !Handles->Locked())
        placeSelected(rects, alignment::FitRects(rects, alignment::FrameOf(rects),
                                                 alignment::MarginRect(alignSurface())));
    pushMoves(before);
    CardPanel->update();
    FillPropertyEditor(false);
    SetModified(true);
}
