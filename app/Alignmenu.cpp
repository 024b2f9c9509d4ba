// The frame's alignment commands: the Alignment menu, Edit > Background and
// the alignment toolbar. Each asks for the design password first when the
// design is protected (Margins excepted: margins only guide the screen).
#include "Main.h"
#include "Mdichild.h"

#include <QAction>

// Wires each Alignment menu command and each alignment toolbar button to its handler. Every action
// is looked up by its object name in m_actions.
void TMainForm::connectAlignmentCommands()
{
    // connectTo joins one named action's triggered signal to one member handler, which then runs
    // with no arguments.
    auto connectTo = [this](const char* name, void (TMainForm::*fn)()) {
        connect(m_actions.value(QLatin1String(name)), &QAction::triggered, this, fn);
    };
    connectTo("BackgroundMI", &TMainForm::BackgroundMIClick);
    connectTo("MarginsMI", &TMainForm::MarginsMIClick);
    connectTo("AlignMI", &TMainForm::AlignMIClick);
    connectTo("AlignSelectedtoGridMI", &TMainForm::AlignSelectedtoGridMIClick);
    connectTo("AlignAlltoGridMI", &TMainForm::AlignAlltoGridMIClick);
    connectTo("FitToMarginsMI", &TMainForm::FitToMarginsMIClick);
    const char* buttons[] = {"AlignLeftBtn",       "AlignHCenterBtn",      "AlignRightBtn",     "AlignTopBtn",
                             "AlignVCenterBtn",    "AlignBottomBtn",       "AlignGroupLeftBtn", "AlignGroupHCenterBtn",
                             "AlignGroupRightBtn", "AlignGroupHSpaceBtn",  "AlignGroupTopBtn",  "AlignGroupVCenterBtn",
                             "AlignGroupBottomBtn", "AlignGroupVSpaceBtn"};
    // The names are listed in mode order, so buttons[mode - 1] is the button for that mode; for
    // example, "AlignGroupHSpaceBtn" is index 9 and carries mode 10, equal horizontal gaps. Each
    // button stores its mode as its data and gets its own lambda that passes the mode on.
    for (int mode = 1; mode <= 14; ++mode) {
        QAction* a = m_actions.value(QLatin1String(buttons[mode - 1]));
        a->setData(mode);
        connect(a, &QAction::triggered, this, [this, mode] { HandleAlignButtons(mode); });
    }
}

void TMainForm::BackgroundMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->PickBackground();
    UpdateMenus();
}

// Runs even on a protected design, because no CheckDesignUnlocked call stands before it.
void TMainForm::MarginsMIClick()
{
    if (TMDIChildForm* w = ActiveDesign()) {
        w->EditMargins();
        UpdateMenus();
    }
}

void TMainForm::AlignMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->ShowAlignDialog();
    UpdateMenus();
}

void TMainForm::AlignSelectedtoGridMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->AlignObjects(0);
    UpdateMenus();
}

// Selects every object first, so the grid snap (mode 0) in AlignObjects covers the whole design
// rather than the current selection.
void TMainForm::AlignAlltoGridMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->SelectAllObjects();
    w->AlignObjects(0);
    UpdateMenus();
}

void TMainForm::FitToMarginsMIClick()
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->FitSelectedToMargins();
    UpdateMenus();
}

// All fourteen toolbar buttons share this handler. The mode (1..14) goes to AlignObjects after the
// same password check the menu commands use, and UpdateMenus follows as it does after every other
// command here.
void TMainForm::HandleAlignButtons(int mode)
{
    TMDIChildForm* w = ActiveDesign();
    if (!w || !CheckDesignUnlocked(false))
        return;
    w->AlignObjects(mode);
    UpdateMenus();
}
