// The frame's scanner command: offered when the source manager is in the
// program folder, and opening the scanner choice.
#include "Main.h"

#include "Prompter.h"
#include "SaneTestUtil.h"
#include "TestUtil.h"
#include "Vektwain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ScannerMenu, SelectSourceOpensTheScannerChoice)
{
    sanetest::SaneConfig sane; // never a network scanner
    ASSERT_TRUE(sane.isValid());
    // An empty folder means the source manager is looked up in the program folder, which is the
    // condition for the command being enabled.
    TWAIN_SetSourceManagerFolder(QString()); // the program folder
    ScriptedPrompter prompter;
    TMainForm frame;
    frame.UpdateMenus();
    QAction* select = frame.action("SelectSourceMI");
    ASSERT_TRUE(select->isEnabled());

    int listed = -1;
    // trigger() only returns once the modal choice dialog closes, so this timer runs inside that
    // dialog's loop every 10 ms. It records how many sources are listed, stops itself so it acts
    // once, and rejects the dialog so trigger() can return.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == "selectSourceDialog") {
                timer.stop();
                listed = w->findChild<QListWidget*>("sources")->count();
                static_cast<QDialog*>(w)->reject();
            }
    });
    timer.start(10);
    select->trigger();
    EXPECT_GT(listed, 0);
    // Cancelling the choice must leave the source manager back in its pre-session state.
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST(ScannerMenu, NotOfferedWithoutTheSourceManager)
{
    QTemporaryDir empty;
    TWAIN_SetSourceManagerFolder(empty.path());
    ScriptedPrompter prompter;
    TMainForm frame;
    frame.UpdateMenus();
    EXPECT_FALSE(frame.action("SelectSourceMI")->isEnabled());
    // Restores the program folder so later tests in the same process find the source manager
    // again.
    TWAIN_SetSourceManagerFolder(QString());
}

} // namespace
