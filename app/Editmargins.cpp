// The design window's Margins command.
#include "Gridpnl.h"
#include "Main.h"
#include "Margins.h"
#include "Mdichild.h"

// Opens the margins dialog on the card panel's left, right, top and bottom margins. Units are
// metric only when a frame exists with that option on. On OK it writes the four values back,
// repaints, marks the design modified and returns true; on cancel it returns false and changes
// nothing.
bool TMDIChildForm::EditMargins()
{
    MarginsRecord record{CardPanel->MarginLeft(), CardPanel->MarginRight(), CardPanel->MarginTop(),
                         CardPanel->MarginBottom()};
    TMarginForm dialog(this, m_frame && m_frame->Options.MetricUnits, &record);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    CardPanel->SetMarginLeft(record[0]);
    CardPanel->SetMarginRight(record[1]);
    CardPanel->SetMarginTop(record[2]);
    CardPanel->SetMarginBottom(record[3]);
    CardPanel->update();
    SetModified(true);
    return true;
}
