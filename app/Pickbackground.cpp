// The design window's Background command: the background picture of the
// region on show.
#include "Gridpnl.h"
#include "Layouts.h"
#include "Main.h"
#include "Mdichild.h"
#include "Pickpic.h"

bool TMDIChildForm::PickBackground()
{
    TPickPicForm dialog(this, true, m_frame && m_frame->Options.ReduceColor,
                        ProgramFolder() + QStringLiteral("Background"));
    dialog.SetPicture(CardPanel->Background());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    CardPanel->SetBackImage(dialog.Picture());
    CardPanel->update();
    SetModified(true);
    return true;
}
