// Help > Net Messages in the frame.
#include "Main.h"
#include "Netmsg.h"
#include "Prompter.h"
#include "Registry.h"
#include "TestUtil.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// Sets the per-version "Show" value in the registry to "0", then triggers Net Messages and checks
// that the dialog still opens modally over the frame and starts at the first shipped message.
// Closing the dialog must leave that stored value unchanged.
TEST(NetMessagesMenu, OpensTheNewsOverTheFrameEvenWhenTurnedOffAtStart)
{
    testutil::PrivateSettings settings; // no message seen yet
    ScriptedPrompter prompter;
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    uint32_t ms = 0;
    ASSERT_TRUE(GetProgramVersion(&ms, nullptr));
    reg::Registry r;
    // Only the upper 16 bits of the program version go into the key name.
    ASSERT_TRUE(r.openKey("\\" + NetMessagesKey(frame.Product, ms >> 16), true));
    r.writeString("Show", "0");
    frame.UpdateMenus();

    QAction* item = frame.action("NetMessagesMI");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    bool opened = false;
    // The hook runs once the dialog is modal, and clicking Close inside it ends the modal loop so
    // that trigger() returns.
    testutil::onModal<TNetMsgForm>([&](TNetMsgForm* form) {
        opened = true;
        EXPECT_EQ(form->parentWidget(), &frame);
        EXPECT_EQ(form->windowTitle(), "Net Messages");
        // The messages the build ships in the program folder.
        EXPECT_TRUE(form->TotalLabel->text().startsWith("Message 1 of ")) << form->TotalLabel->text().toStdString();
        form->CloseBtn->click();
    });
    item->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(r.readString("Show"), "0");
}
