/*
 * Tests TPathDialog, a folder picker whose shown browser is answered through a ScriptedPrompter.
 * SetDirectory trims one trailing separator, keeps a bare root as it is, and turns an empty path
 * into the current directory. Execute opens the browser at that directory and calls OnShow while
 * it is open. A pushed answer then becomes the new directory and is passed to OnSelect. With no
 * answer, Execute returns false and leaves the directory as it was.
 */
#include "PathDialog.h"

#include "Prompter.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(PathDialog, DirectoryLosesOneTrailingSeparator)
{
    TPathDialog d;
    struct Case { QString in, out; };
    // Only one separator goes: "/data//" keeps one and becomes "/data/". The roots "/" and "C:\\"
    // are left whole, and an empty input becomes QDir::currentPath().
    const Case cases[] = {
        {"/home/user/Pictures/", "/home/user/Pictures"},
        {"/home/user/Pictures", "/home/user/Pictures"},
        {"/data//", "/data/"},
        {"/", "/"},
        {"C:\\Labels\\", "C:\\Labels"},
        {"C:\\", "C:\\"},
        {"", QDir::currentPath()},
    };
    for (const auto& c : cases) {
        d.SetDirectory(c.in);
        EXPECT_EQ(d.Directory(), c.out) << c.in.toStdString();
    }
}

TEST(PathDialog, ExecuteStartsAtTheDirectoryAndTakesTheChoice)
{
    ScriptedPrompter prompter;
    TPathDialog d;
    d.Title = "Graphics folder";
    d.SetDirectory("/srv/pictures/");
    d.ShowStatus = true;
    d.SetStatusText("Pick one");

    QStringList events;
    // OnShow runs while the browser is open, so getVisible is true and setOKButton succeeds, and a
    // status set here is logged as well as the one set before Execute.
    d.OnShow = [&](TPathDialog* sender) {
        EXPECT_EQ(sender, &d);
        EXPECT_TRUE(d.getVisible());
        EXPECT_TRUE(d.setOKButton(false));
        d.SetStatusText("Now choose");
        events << "show";
    };
    d.OnSelect = [&](TPathDialog*, const QString& path) { events << "select " + path; };

    prompter.push(QString("/srv/other"));
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(d.Directory(), "/srv/other");
    // The browser starts at the trimmed directory, not at the "/srv/pictures/" that was given.
    EXPECT_EQ(prompter.lastFolderStart, "/srv/pictures");
    EXPECT_EQ(events, QStringList({"show", "select /srv/other"}));
    EXPECT_TRUE(prompter.log.contains("folder: Graphics folder"));
    EXPECT_TRUE(prompter.log.contains("folder status: Pick one"));
    EXPECT_TRUE(prompter.log.contains("folder ok: off"));
    EXPECT_TRUE(prompter.log.contains("folder status: Now choose"));
    EXPECT_TRUE(prompter.log.contains("folder select: /srv/pictures"));

    // Outside Execute the browser is not open.
    EXPECT_FALSE(d.getVisible());
    EXPECT_FALSE(d.setOKButton(true));
}

TEST(PathDialog, CancellingLeavesTheDirectory)
{
    ScriptedPrompter prompter;
    TPathDialog d;
    d.SetDirectory("/srv/pictures");
    int selects = 0;
    d.OnSelect = [&](TPathDialog*, const QString&) { ++selects; };
    // Nothing is pushed, so the prompter gives no answer and Execute treats it as a cancel.
    EXPECT_FALSE(d.Execute()); // no answer: cancelled
    EXPECT_EQ(d.Directory(), "/srv/pictures");
    EXPECT_EQ(selects, 0);
    // No status text is set here, so no status line may be logged.
    EXPECT_FALSE(prompter.log.contains("folder status: "));
}
