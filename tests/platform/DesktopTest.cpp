/*
 * Tests the desktop integration against the real freedesktop tools. It covers how Exec lines are
 * quoted and read back, how a default application goes into a mimeapps.list text, and Install,
 * Unregister and ThemeIcon run in a throwaway home. DesktopHome gives each test its own HOME with
 * XDG data and config folders and an executable for the entry to start. Its run method starts
 * tools such as xdg-mime and gio with an environment that points only at that home. Install's
 * Outcome lists what it wrote, what it ran and its problems; the tests compare these lists and
 * file times to check that a repeated install changes nothing.
 */
#include "Desktop.h"
#include "Shell.h"
#include "TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes a file, making its folder first.
void put(const QString& path, const QByteArray& bytes)
{
    // mkpath creates every missing parent, so tests can write deep paths in an empty home.
    QDir().mkpath(QFileInfo(path).absolutePath());
    testutil::writeFile(path, bytes);
}

// A user's home with its own XDG folders, and the desktop's tools run in it.
class DesktopHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        data = home.filePath(".local/share");
        config = home.filePath(".config");
        // The program the entry starts: any executable does for the tools.
        program = home.filePath("bin/quil");
        put(program, "#!/bin/sh\nexit 0\n");
        // The owner's execute bit is added so tools that check the entry's program find it
        // runnable.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    }

    desktop::Target target() const
    {
        desktop::Target t;
        t.productName = QStringLiteral("Quillane");
        t.programFile = program;
        t.iconTheme = QStringLiteral(QUIL_BIN_DIR "/icons/hicolor");
        t.dataFolder = data;
        t.configFolder = config;
        return t;
    }

    // Runs a desktop tool as the user of this home would.
    std::string run(const QString& tool, const QStringList& args, int* exitCode = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Session and config-dir variables are removed so the tools' answers depend on this home
        // and not on the session the tests run in.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "XDG_CONFIG_DIRS"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_CONFIG_HOME", config);
        // System data is searched only in /usr/share.
        env.insert("XDG_DATA_DIRS", "/usr/share");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        // A tool that runs past 30 s fails this expectation, but the test still goes on to read
        // its output.
        EXPECT_TRUE(p.waitForFinished(30000)) << tool.toStdString();
        // A caller that passes exitCode judges the code itself, for example for a query that finds
        // nothing; otherwise any non-zero code fails with the tool's output.
        if (exitCode)
            *exitCode = p.exitCode();
        else
            EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << ": " << p.readAll().toStdString();
        // Trimmed so that a one-line answer compares equal to a bare name.
        return p.readAll().trimmed().toStdString();
    }

    // A file that starts with the header of a design file.
    QString designFile(const QString& name)
    {
        // Version 600 and the magic number, then the rest of the header and
        // the layout record.
        QByteArray bytes = QByteArray::fromHex("58020000a1de347b");
        // Zero-padded to 650 bytes; only the first eight bytes carry values.
        bytes.resize(650, '\0');
        const QString path = home.filePath("designs/" + name);
        put(path, bytes);
        return path;
    }

    QTemporaryDir home;
    QString data, config, program;
};

} // namespace

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhenTheyMustBe)
{
    // Plain paths stay bare, a blank forces quotes, "%" is doubled because Exec reads it as a
    // field code, and a single quote forces quotes but takes no backslash.
    const struct { const char* path; const char* exec; } cases[] = {
        {"/opt/quillane/quil", "/opt/quillane/quil"},
        {"/home/ann/My Labels/quil", "\"/home/ann/My Labels/quil\""},
        {"/home/ann/100%/quil", "/home/ann/100%%/quil"},
        // Inside quotes ", `, $ and \ take a backslash, and every backslash
        // is doubled again as a string value of the entry.
        {"/home/a$b/quil", "\"/home/a\\\\$b/quil\""},
        {"/home/a\"b/quil", "\"/home/a\\\\\"b/quil\""},
        {"/home/a\\b/quil", "\"/home/a\\\\\\\\b/quil\""},
        {"/home/it's/quil", "\"/home/it's/quil\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop::ExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

// What the entries quote reads back as the same arguments.
TEST(DesktopEntry, ExecArgumentsReadBackWhole)
{
    // Blanks, tabs, quotes, backslashes, shell signs and a percent sign must all come back
    // unchanged.
    const QStringList args = {"plain",   "two  blanks", "a\ttab", "quote\"d", "back\\slash", "$HOME",
                              "`date`", "100%",        "it's",   "semi;colon", "/home/ann/My Labels/x.qul"};
    const QString program = "/home/ann/odd  folder\t\"x\"/quil";
    // ExecArguments must split linkEntry's Exec line back into exactly the program followed by
    // args.
    EXPECT_EQ(desktop::ExecArguments(shell::linkEntry("Name", program, args, QString(), QString())),
              QStringList(program) + args);
    // DesktopEntry ends its Exec line with the %F field code, which is read back as a literal
    // word.
    EXPECT_EQ(desktop::ExecArguments(desktop::DesktopEntry("Quillane", program)), QStringList({program, "%F"}));
    // Only the [Desktop Entry] group counts: an Exec line in another group is ignored, and a group
    // without Exec gives an empty list.
    EXPECT_EQ(desktop::ExecArguments("[Other]\nExec=no\n[Desktop Entry]\nName=x\n"), QStringList());
    // Blanks around "=" are dropped and runs of blanks separate words; \s becomes a blank, which
    // stays inside the word within quotes ("a b") and splits it outside them ("d", "e").
    EXPECT_EQ(desktop::ExecArguments("[Desktop Entry]\nExec = \"a\\sb\"  c d\\se\n"), QStringList({"a b", "c", "d", "e"}));
}

// A program in a folder with "%" in its name is started through the shell,
// which gets it, and the arguments after it, whole.
TEST(DesktopEntry, AProgramWithAPercentSignIsStartedThroughTheShell)
{
    EXPECT_EQ(desktop::ExecProgram("/opt/quillane/quil"), "/opt/quillane/quil");
    const QString program = "/home/ann/100% mine/quil";
    // The shell script is escaped once for quoting and again as a string value, and the program
    // follows as $0 with its "%" doubled.
    EXPECT_EQ(desktop::ExecProgram(program),
              "/bin/sh -c \"exec \\\\\"\\\\$0\\\\\" \\\\\"\\\\$@\\\\\"\" \"/home/ann/100%% mine/quil\"");
    // Read back, the entry runs sh with a script that execs $0 with all further arguments, so the
    // program and "a%b" reach it unchanged.
    const QStringList viaShell = {"/bin/sh", "-c", "exec \"$0\" \"$@\"", program};
    EXPECT_EQ(desktop::ExecArguments(shell::linkEntry("Name", program, {"a%b"}, QString(), QString())),
              QStringList(viaShell) << "a%b");
    EXPECT_EQ(desktop::ExecArguments(desktop::DesktopEntry("Quillane", program)), QStringList(viaShell) << "%F");
}

TEST(DesktopEntry, PassesTheValidatorWhereverTheProgramLies)
{
    QTemporaryDir dir;
    // Paths with blanks, parentheses, shell signs, backslashes and non-ASCII letters; the entry
    // made for each must pass desktop-file-validate.
    for (const char* path : {"/opt/quillane/quil", "/home/ann/My Labels (old)/quil", "/home/a$b/50%/quil",
                             "/home/a\"b`c\\d/quil", "/home/ann/Étiquettes/quil"}) {
        const QString file = dir.filePath("quillane.desktop");
        put(file, desktop::DesktopEntry("Quillane", QString::fromUtf8(path)));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("desktop-file-validate", {file});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray said = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << path << ": " << said.toStdString();
        // Warnings are allowed, but any output containing "error" fails even when the exit code is
        // 0.
        EXPECT_FALSE(said.contains("error")) << path << ": " << said.toStdString();
    }
}

TEST(DesktopDefaults, TheProgramBecomesTheDefaultOnlyWhereTheUserChoseNone)
{
    const QString type = "application/x-quillane-design";
    const QString us = "quillane.desktop";
    // A new [Default Applications] group goes at the end after one blank line, adding only the
    // line ends the text lacks; a text ending in a whitespace-only line gets just its missing line
    // end. A new entry goes at the end of the existing group, before any blank line and later
    // group. An empty value is replaced in place, another type's similar name does not count, and
    // a choice only in [Added Associations] is not a default.
    const struct { const char* name; QByteArray before; QByteArray after; } cases[] = {
        {"no list yet", "", "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"},
        {"other sections only", "[Added Associations]\ntext/plain=ed.desktop;\n",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
         "application/x-quillane-design=quillane.desktop;\n"},
        {"no newline at the end", "[Added Associations]\ntext/plain=ed.desktop;",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
         "application/x-quillane-design=quillane.desktop;\n"},
        {"a blank line at the end", "[Added Associations]\ntext/plain=ed.desktop;\n\n",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
         "application/x-quillane-design=quillane.desktop;\n"},
        {"a blank line without a line end", "[Added Associations]\ntext/plain=ed.desktop;\n \t",
         "[Added Associations]\ntext/plain=ed.desktop;\n \t\n[Default Applications]\n"
         "application/x-quillane-design=quillane.desktop;\n"},
        {"only a line end", "\n", "\n[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"},
        {"into the defaults, not the section after them",
         "[Default Applications]\ntext/plain=ed.desktop;\n\n[Added Associations]\nimage/png=gimp.desktop;\n",
         "[Default Applications]\ntext/plain=ed.desktop;\napplication/x-quillane-design=quillane.desktop;\n\n"
         "[Added Associations]\nimage/png=gimp.desktop;\n"},
        {"an empty group without a line end", "[Default Applications]",
         "[Default Applications]\napplication/x-quillane-design=quillane.desktop;"},
        {"an entry naming no application", "[Default Applications]\napplication/x-quillane-design=\nx/y=z.desktop;",
         "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\nx/y=z.desktop;"},
        {"the user's own choice", "[Default Applications]\napplication/x-quillane-design=other.desktop;\n",
         "[Default Applications]\napplication/x-quillane-design=other.desktop;\n"},
        {"already ours", "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n",
         "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"},
        {"a similar type is another type", "[Default Applications]\napplication/x-quillane-design2=a.desktop\n",
         "[Default Applications]\napplication/x-quillane-design2=a.desktop\n"
         "application/x-quillane-design=quillane.desktop;\n"},
        {"a choice only in the associations", "[Added Associations]\napplication/x-quillane-design=a.desktop;\n",
         "[Added Associations]\napplication/x-quillane-design=a.desktop;\n\n[Default Applications]\n"
         "application/x-quillane-design=quillane.desktop;\n"},
    };
    for (const auto& c : cases) {
        bool changed = false;
        EXPECT_EQ(desktop::WithDefaultApplication(c.before, type, us, &changed).toStdString(), c.after.toStdString())
            << c.name;
        // changed must be true exactly when the output differs from the input.
        EXPECT_EQ(changed, c.before != c.after) << c.name;
    }
}

TEST_F(DesktopHome, OneInstallMakesDesignsAndTemplatesOpenWithTheProgram)
{
    const desktop::Outcome out = desktop::Install(target());
    EXPECT_TRUE(out.problems.isEmpty()) << out.problems.join('\n').toStdString();
    // mime.cache is written by update-mime-database, so it shows the home's MIME database was
    // rebuilt.
    EXPECT_TRUE(QFileInfo::exists(data + "/mime/mime.cache"));
    EXPECT_TRUE(QFileInfo::exists(data + "/icons/hicolor/48x48/apps/quillane.png"));
    EXPECT_TRUE(QFileInfo::exists(data + "/icons/hicolor/scalable/mimetypes/application-x-quillane-design.svg"));

    // The type by name, by name in capitals, and by the header's magic number
    // when the name says nothing.
    const struct { QString file; const char* type; } files[] = {
        {designFile("card.qul"), "application/x-quillane-design"},
        {designFile("CARD2.QUL"), "application/x-quillane-design"},
        {designFile("wedding.cct"), "application/x-quillane-template"},
        {designFile("card-without-extension"), "application/x-quillane-design"},
    };
    // The home's environment makes xdg-mime answer from the database Install just built; the last
    // file is typed by its header alone.
    for (const auto& f : files)
        EXPECT_EQ(run("xdg-mime", {"query", "filetype", f.file}), f.type) << f.file.toStdString();

    // The program each type opens with, asked of the desktop's tools, which
    // also check that the entry's program is there. xdg-mime takes that
    // program as the first blank-separated word of the Exec line as written:
    // it cannot follow a path the entry has to quote or escape (a home whose
    // name holds a blank), so it is asked only where the path stands plain;
    // gio, which reads Exec lines as the desktops do, is asked every time.
    const bool xdgMimeReadsExec = desktop::ExecArgument(program) == program;
    for (const char* type : {"application/x-quillane-design", "application/x-quillane-template"}) {
        if (xdgMimeReadsExec) {
            EXPECT_EQ(run("xdg-mime", {"query", "default", type}), "quillane.desktop") << type;
        }
        // "Default application for <type>: <entry>" (in the user's language).
        const QString gio = QString::fromStdString(run("gio", {"mime", type})).section('\n', 0, 0);
        EXPECT_TRUE(gio.endsWith(": quillane.desktop")) << type << ": " << gio.toStdString();
    }
    // run fails the test if the validator exits non-zero.
    run("desktop-file-validate", {data + "/applications/quillane.desktop"});
}

TEST_F(DesktopHome, ASecondStartChangesNothing)
{
    const desktop::Outcome first = desktop::Install(target());
    ASSERT_TRUE(first.problems.isEmpty()) << first.problems.join('\n').toStdString();
    EXPECT_FALSE(first.written.isEmpty());
    // A fresh home needs two commands run, one of them update-desktop-database as the
    // moved-program case shows.
    EXPECT_EQ(first.ran.size(), 2);

    // Every file's modification time is recorded, so a rewrite by the second install is caught
    // even when the content is equal.
    QMap<QString, QDateTime> stamps;
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        stamps[f] = QFileInfo(f).lastModified();
    }
    const desktop::Outcome second = desktop::Install(target());
    EXPECT_TRUE(second.written.isEmpty()) << second.written.join('\n').toStdString();
    EXPECT_TRUE(second.ran.isEmpty()) << second.ran.join('\n').toStdString();
    EXPECT_TRUE(second.problems.isEmpty());
    QDirIterator again(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (again.hasNext()) {
        const QString f = again.next();
        ++files;
        EXPECT_EQ(QFileInfo(f).lastModified(), stamps.value(f)) << f.toStdString();
    }
    // Equal counts also show that no file was added.
    EXPECT_EQ(files, stamps.size());

    // A changed entry (the program moved) is written again and the
    // applications' cache refreshed; the rest stays.
    desktop::Target moved = target();
    // Only the program path changes, so only the entry differs.
    moved.programFile = home.filePath("elsewhere/quil");
    const desktop::Outcome third = desktop::Install(moved);
    EXPECT_EQ(third.written, QStringList{data + "/applications/quillane.desktop"});
    EXPECT_EQ(third.ran, QStringList{"update-desktop-database " + data + "/applications"});
}

TEST_F(DesktopHome, TheUsersOwnDefaultIsKept)
{
    // Another application's entry claiming the design type, so that a default naming it is one the
    // tools accept.
    put(data + "/applications/other.desktop",
                        "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n"
                        "MimeType=application/x-quillane-design;\n");
    const QByteArray mine = "[Default Applications]\napplication/x-quillane-design=other.desktop;\n";
    put(config + "/mimeapps.list", mine);
    // A choice in the older list among the applications stands as well.
    put(data + "/applications/mimeapps.list",
                        "[Default Applications]\napplication/x-quillane-template=other.desktop;\n");

    const desktop::Outcome out = desktop::Install(target());
    EXPECT_TRUE(out.problems.isEmpty()) << out.problems.join('\n').toStdString();
    // The user's list must stay byte for byte as written.
    EXPECT_EQ(testutil::readFile(config + "/mimeapps.list"), mine);
    EXPECT_EQ(run("xdg-mime", {"query", "default", "application/x-quillane-design"}), "other.desktop");
    EXPECT_EQ(run("xdg-mime", {"query", "default", "application/x-quillane-template"}),
              "other.desktop");
}

TEST_F(DesktopHome, WhatCannotBeWrittenIsReportedAndTheRestIsDone)
{
    // The user's applications folder is a file.
    put(data + "/applications", "in the way");
    // Install goes on after the step that fails and names the blocked path among its problems.
    const desktop::Outcome out = desktop::Install(target());
    ASSERT_FALSE(out.problems.isEmpty());
    EXPECT_TRUE(out.problems.join('\n').contains(data + "/applications")) << out.problems.join('\n').toStdString();
    // The document types and the default still take effect.
    EXPECT_EQ(run("xdg-mime", {"query", "filetype", designFile("card.qul")}),
              "application/x-quillane-design");
    EXPECT_TRUE(testutil::readFile(config + "/mimeapps.list").contains("application/x-quillane-design=quillane.desktop;"));

    // No data folder at all.
    desktop::Target none = target();
    // With no data folder Install has nowhere to register and must say so.
    none.dataFolder.clear();
    EXPECT_FALSE(desktop::Install(none).problems.isEmpty());
}

TEST(DesktopIcons, AnIconHasEverySizeOfItsTheme)
{
    QTemporaryDir theme;
    // Only 16, 32 and 256 get PNGs; an SVG and another icon's PNG are added so the test shows
    // neither is taken as a size.
    for (int size : {16, 32, 256}) {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QDir().mkpath(theme.filePath(QString("%1x%1/apps").arg(size)));
        ASSERT_TRUE(img.save(theme.filePath(QString("%1x%1/apps/quillane.png").arg(size))));
    }
    QDir().mkpath(theme.filePath("scalable/apps"));
    put(theme.filePath("scalable/apps/quillane.svg"), "<svg/>");
    put(theme.filePath("48x48/apps/other.png"), "not ours");

    const QIcon icon = desktop::ThemeIcon(theme.path(), "apps", "quillane");
    // The expected order 16, 256, 32 is that of the folder names sorted as text.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {256, 256}, {32, 32}}));
    // Nothing of this name lies in the mimetypes context, so the icon is null.
    EXPECT_TRUE(desktop::ThemeIcon(theme.path(), "mimetypes", "quillane").isNull());

    // The program's own icons are made with every size.
    const QIcon program = desktop::ThemeIcon(QUIL_BIN_DIR "/icons/hicolor", "apps", "quillane");
    // The built theme must offer at least six sizes and render the largest at 256 by 256.
    EXPECT_GE(program.availableSizes().size(), 6);
    const QImage big = program.pixmap(256).toImage();
    EXPECT_EQ(big.size(), QSize(256, 256));
}

// Taking the registration away again, as the uninstaller does: a design has
// no type and no default program of ours any more; other programs' types
// and their lines in mimeapps.list stay as they were; what the desktop's
// tools made only for our registration goes with it.
TEST_F(DesktopHome, UnregisteringLeavesNoTypeNorDefaultOfOurs)
{
    // A default for another type, a template default listing other.desktop before ours, and a
    // second group; after unregistering, the list must read exactly as before.
    const QByteArray others = "[Default Applications]\ntext/plain=other.desktop;\n"
                              "application/x-quillane-template=other.desktop;quillane.desktop;\n"
                              "\n[Added Associations]\nimage/png=viewer.desktop;\n";
    const struct {
        const char* what;
        bool otherPackage;
        QByteArray list; // mimeapps.list before; empty: none
    } cases[] = {
        {"nothing else registered", false, ""},
        {"an empty group of defaults", false, "[Default Applications]\n"},
        {"an empty group of defaults without a line end", false, "[Default Applications]"},
        {"other programs' defaults", false, others},
        {"another program's type too", true, others},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty data and config folders in the same home.
        QDir(data).removeRecursively();
        QDir(config).removeRecursively();
        if (!c.list.isEmpty())
            put(config + "/mimeapps.list", c.list);
        if (c.otherPackage)
            put(data + "/mime/packages/other.xml",
                "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
                "<mime-type type=\"application/x-other\"><comment>Other</comment><glob pattern=\"*.zzqx\"/>"
                "</mime-type></mime-info>\n");
        const desktop::Outcome in = desktop::Install(target());
        ASSERT_TRUE(in.problems.isEmpty()) << in.problems.join('\n').toStdString();
        ASSERT_EQ(run("xdg-mime", {"query", "filetype", designFile("card.qul")}), "application/x-quillane-design");
        // listMade is true only when Install created mimeapps.list, that is, when the case had
        // none.
        EXPECT_EQ(in.listMade, c.list.isEmpty());

        // The files RegistrationFiles names are deleted before Unregister, which gets only the
        // folders and whether Install made the list.
        for (const QString& f : desktop::RegistrationFiles(target()))
            ASSERT_TRUE(QFile::remove(f)) << f.toStdString();
        desktop::Made made;
        made.list = in.listMade;
        const desktop::Outcome out = desktop::Unregister(data, config, made);
        EXPECT_TRUE(out.problems.isEmpty()) << out.problems.join('\n').toStdString();

        EXPECT_NE(run("xdg-mime", {"query", "filetype", designFile("card.qul")}), "application/x-quillane-design");
        int code = 0;
        // The exit code is taken so that a query finding no default does not fail on its code; the
        // answer must be empty.
        EXPECT_EQ(run("xdg-mime", {"query", "default", "application/x-quillane-design"}, &code), "");
        // A list Install made is removed again, and a list the user had is kept.
        EXPECT_EQ(QFileInfo::exists(config + "/mimeapps.list"), !c.list.isEmpty());
        if (!c.list.isEmpty()) {
            EXPECT_EQ(testutil::readFile(config + "/mimeapps.list"), c.list);
        }
        QStringList left;
        QDirIterator it(data + "/mime", QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << QDir(data).relativeFilePath(it.next());
        // While another package stays in mime/packages, the cache must remain and still type its
        // files; otherwise only the empty packages folder is left.
        if (c.otherPackage) {
            put(home.filePath("designs/x.zzqx"), "x");
            EXPECT_EQ(run("xdg-mime", {"query", "filetype", home.filePath("designs/x.zzqx")}), "application/x-other");
            EXPECT_TRUE(left.contains("mime/mime.cache"));
        } else {
            EXPECT_EQ(left, QStringList("mime/packages"));
        }
        // No entry of ours, and no cache made for one, stays among the applications.
        EXPECT_TRUE(QDir(data + "/applications").isEmpty());
    }
}
