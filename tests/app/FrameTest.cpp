#include "Card.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Historylist.h"
#include "Main.h"
#include "Mdichild.h"
#include "Prompter.h"
#include "Registry.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeEmptyDesign(const QString& path)
{
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    card.ChangeRegion(-1, -1, 0, 0, 100, {});
    LayoutRecord l;
    l.Name = "Frame test";
    l.Rows = l.Columns = 1;
    l.Width = 300;
    l.Height = 200;
    EXPECT_TRUE(DocumentWriter(card, path, l, QString(), 100, 0, 0, false));
    return path;
}

} // namespace

TEST(FrameStart, FilesOnTheCommandLineOpenOnce)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    const QString a = writeEmptyDesign(dir.filePath("one.qul"));
    const QString b = writeEmptyDesign(dir.filePath("two.qul"));
    TMainForm frame({a, b, a});
    frame.show();
    QList<QString> names;
    for (TMDIChildForm* w : frame.DesignWindows())
        names << w->FileName;
    EXPECT_EQ(names, (QList<QString>{a, b}));
    EXPECT_TRUE(prompter.log.isEmpty());
    EXPECT_EQ(frame.HistoryList->GetCount(), 2);
    EXPECT_EQ(frame.HistoryList->Filename(0), b);
}

// A design already open is brought forward when the same file is opened
// again, by whatever path; a file whose name differs only in case is another
// design.
TEST(FrameStart, AFileOpensOnceByAnyPathAndNamesDifferingInCaseAreOtherFiles)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    const QString lower = writeEmptyDesign(dir.filePath("label.qul"));
    const QString upper = writeEmptyDesign(dir.filePath("Label.qul"));
    ASSERT_TRUE(QFile::link(lower, dir.filePath("link.qul")));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("folder link")));
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.show();
    struct Case {
        QString open;
        QStringList windows; // the open designs afterwards
        QString active;
    };
    const Case cases[] = {
        {lower, {lower}, lower},
        {upper, {lower, upper}, upper},
        {dir.filePath("link.qul"), {lower, upper}, lower},
        {dir.filePath("folder link/Label.qul"), {lower, upper}, upper},
        {dir.path() + "/./label.qul", {lower, upper}, lower},
    };
    for (const Case& c : cases) {
        frame.OpenFile(c.open, true);
        QStringList names;
        for (TMDIChildForm* w : frame.DesignWindows())
            names << w->FileName;
        EXPECT_EQ(names, c.windows) << qPrintable(c.open);
        ASSERT_NE(frame.ActiveDesign(), nullptr);
        EXPECT_EQ(frame.ActiveDesign()->FileName, c.active) << qPrintable(c.open);
    }
    EXPECT_TRUE(prompter.log.isEmpty()) << qPrintable(prompter.log.join("\n"));
}

TEST(FrameStart, NoFileAndNoWizardLeavesEveryDocumentCommandDisabled)
{
    ScriptedPrompter prompter;
    {
        reg::Registry r;
        // The wizard option off in the stored options.
        TMainForm probe;
        probe.Options.ShowDesignWizard = false;
        SaveOptions(probe.Options, probe.Product);
    }
    TMainForm frame;
    frame.show();
    EXPECT_FALSE(frame.StartupTimer.isActive());
    EXPECT_TRUE(frame.DesignWindows().isEmpty());
    for (const char* name : {"SaveMI", "SaveAsMI", "CloseMI", "PrintMI", "UndoMI", "SelectAllMI", "ZoomInMI",
                             "EditCurrentLayoutMI", "LinkedDBFileMI", "TextMI"})
        EXPECT_FALSE(frame.action(name)->isEnabled()) << name;
    for (const char* name : {"NewMI", "OpenMI", "EditLayoutsMI", "OptionsMI", "ExitMI"})
        EXPECT_TRUE(frame.action(name)->isEnabled()) << name;
}

TEST(FrameStart, DroppedFilesOpenInOrderAndOthersAreRefused)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    const QString a = writeEmptyDesign(dir.filePath("a.qul"));
    const QString b = writeEmptyDesign(dir.filePath("b.cct"));
    const QString picture = dir.filePath("photo.png");
    testutil::writeFile(picture, "not a design");
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.FormEnhanceDropFiles({a, picture, b});
    QList<QString> names;
    for (TMDIChildForm* w : frame.DesignWindows())
        names << w->FileName;
    EXPECT_EQ(names, (QList<QString>{a, b}));
    EXPECT_EQ(prompter.log, QStringList{"message: Dropping a file here will open it for editing.\n\nPlease be sure to "
                                        "drop a design file or template and not a graphic or other file."});
    EXPECT_TRUE(frame.action("CloseMI")->isEnabled());
}

TEST(FrameStart, TheDocumentTypeIsRegistered)
{
    TMainForm frame;
    reg::Registry c(reg::Root::ClassesRoot);
    ASSERT_TRUE(c.openKeyReadOnly(QStringLiteral(".qul")));
    EXPECT_EQ(c.readString(QString()), QStringLiteral("QUIL.2000.Document"));
    ASSERT_TRUE(c.openKeyReadOnly(QStringLiteral("\\QUIL.2000.Document\\Shell\\Open\\Command")));
    EXPECT_TRUE(c.readString(QString()).endsWith(QStringLiteral(" \"%1\"")));
    reg::Registry m(reg::Root::LocalMachine);
    ASSERT_TRUE(m.openKeyReadOnly(QStringLiteral("Software\\VEK Development\\Corvane Series\\") + frame.Product.ProductName));
    EXPECT_FALSE(m.readString(QStringLiteral("InstallDir")).isEmpty());

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_TRUE(testutil::readFile(data + "/mime/packages/quillane.xml").contains("*.qul"));
    EXPECT_TRUE(QFileInfo::exists(data + "/mime/mime.cache"));
    const QByteArray entry = testutil::readFile(data + "/applications/quillane.desktop");
    EXPECT_TRUE(entry.contains("MimeType=application/x-quillane-design;application/x-quillane-template;"));
    EXPECT_TRUE(entry.contains("Icon=quillane\n"));
    EXPECT_TRUE(QFileInfo::exists(data + "/icons/hicolor/32x32/apps/quillane.png"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(testutil::readFile(config + "/mimeapps.list").contains("application/x-quillane-design=quillane.desktop;"));
}

namespace {
QStringList g_warnings;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

TEST(FrameStart, ARegistrationThatFailsIsLoggedAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    // The desktop's data folder is a file: nothing can go in.
    const QString blocked = dir.filePath("data");
    testutil::writeFile(blocked, "in the way");
    qputenv("XDG_DATA_HOME", blocked.toLocal8Bit());
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    {
        TMainForm frame;
        frame.show();
        EXPECT_TRUE(frame.isVisible());
    }
    qInstallMessageHandler(previous);
    qputenv("XDG_DATA_HOME", data);
    EXPECT_FALSE(g_warnings.filter(QStringLiteral("Desktop registration:")).isEmpty()) << g_warnings.join('\n').toStdString();
}

TEST(FrameStart, EveryWindowShowsTheProgramsIcon)
{
    TMainForm frame;
    const QImage shown = frame.windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = QImage(TMainForm::iconTheme() + "/48x48/apps/quillane.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(shown, drawn);
    // Dialogs and design windows take the application's icon.
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), frame.windowIcon().cacheKey());
}
