#include "Card.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Historylist.h"
#include "Justone.h"
#include "Main.h"
#include "Mdichild.h"
#include "Printprogress.h"
#include "Prompter.h"
#include "Registry.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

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

// ---------------------------------------------------------------------------
// Files a later copy of the program hands over

namespace {

// A frame on show, to which a later copy of the program hands the design
// "handed over.qul": the first copy's guard, in a runtime folder of its own.
class HandOverFrame {
public:
    // `open`: a design opened in the frame first (none when empty).
    explicit HandOverFrame(const QString& open = QString()) : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        handed = writeEmptyDesign(dir.filePath("handed over.qul"));
        frame.Options.ShowDesignWizard = false;
        frame.show();
        if (!open.isEmpty())
            frame.OpenFile(writeEmptyDesign(dir.filePath(open)), false);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        guard = std::make_unique<TJustOne>(
            nullptr, QStringList{}, QStringLiteral("VEK MUTEX - frame test %1").arg(QCoreApplication::applicationPid()));
        EXPECT_TRUE(guard->IsFirstInstance());
        frame.SetInstanceGuard(guard.get());
    }
    ~HandOverFrame()
    {
        guard.reset();
        qputenv("XDG_RUNTIME_DIR", m_previous);
    }
    // The later copy hands the file over; the first copy's answer, empty when
    // none came (its events are served meanwhile, as they are while the
    // program waits or asks).
    QByteArray handOver() const
    {
        QLocalSocket client;
        client.connectToServer(guard->ServerName());
        if (!QTest::qWaitFor([&] { return client.state() != QLocalSocket::ConnectingState; }, testutil::kPatienceMs)
            || client.state() != QLocalSocket::ConnectedState)
            return {};
        const QByteArray name = handed.toUtf8();
        QByteArray message(4, '\0');
        qToBigEndian<quint32>(quint32(name.size()), message.data());
        client.write(message + name);
        if (!QTest::qWaitFor([&] { return client.bytesAvailable() > 0 || client.state() != QLocalSocket::ConnectedState; },
                             testutil::kPatienceMs))
            return {};
        const QByteArray answer = client.readAll();
        // What the hand-over brought along runs now, as it would meanwhile.
        EXPECT_TRUE(testutil::runQueuedEvents());
        return answer;
    }

    QTemporaryDir dir;
    QString handed;
    TMainForm frame;
    std::unique_ptr<TJustOne> guard;

private:
    QTemporaryDir m_runtime;
    QByteArray m_previous;
};

QStringList openDesigns(const TMainForm& frame)
{
    QStringList names;
    for (TMDIChildForm* w : frame.DesignWindows())
        names << QFileInfo(w->FileName).fileName();
    return names;
}

// Runs `whileAsking` while the program's next question is open, then
// answers it as scripted.
class AskingPrompter : public ScriptedPrompter {
public:
    std::function<void()> whileAsking;
    QMessageBox::StandardButton message(QWidget* parent, const QString& title, const QString& text, Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton def) override
    {
        if (auto act = std::exchange(whileAsking, nullptr))
            act();
        return ScriptedPrompter::message(parent, title, text, icon, buttons, def);
    }
};

} // namespace

// A file handed over while the program asks whether to save a changed
// design at quit is not opened under the question; whatever the answer, the
// quit is given up for it and the program goes on with the file open.
TEST(FrameHandOver, FileHandedOverWhileTheQuitAsksKeepsTheProgramRunningWithIt)
{
    struct Case {
        QMessageBox::StandardButton answer;
        QStringList open; // the designs open afterwards
    };
    const Case cases[] = {
        {QMessageBox::No, {"handed over.qul"}},
        {QMessageBox::Cancel, {"changed.qul", "handed over.qul"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::No ? "No" : "Cancel");
        AskingPrompter prompter;
        HandOverFrame f("changed.qul");
        ASSERT_TRUE(f.frame.ActiveDesign());
        f.frame.ActiveDesign()->Modified = true;
        QByteArray answer;
        QStringList openUnderTheQuestion;
        prompter.whileAsking = [&] {
            answer = f.handOver();
            openUnderTheQuestion = openDesigns(f.frame);
        };
        prompter.push(c.answer);
        EXPECT_FALSE(f.frame.close());
        EXPECT_EQ(answer, "1");
        EXPECT_EQ(openUnderTheQuestion, QStringList{"changed.qul"});
        EXPECT_TRUE(f.frame.isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return openDesigns(f.frame) == c.open; }, testutil::kPatienceMs))
            << openDesigns(f.frame).join(", ").toStdString();
        EXPECT_EQ(prompter.log.size(), 1) << prompter.log.join('\n').toStdString();
    }
}

// While the program waits (the print's progress window) or asks (a message
// box), a file handed over waits too, and opens when that is over.
TEST(FrameHandOver, FileHandedOverDuringAWaitOrQuestionOpensAfterIt)
{
    for (const bool printing : {true, false}) {
        SCOPED_TRACE(printing ? "print progress" : "question");
        HandOverFrame f("first.qul");
        std::unique_ptr<QDialog> wait;
        if (printing) {
            wait = std::make_unique<TPrintProgressForm>(30, &f.frame);
        } else {
            wait = std::make_unique<QMessageBox>(QMessageBox::Question, "Question", "Go on?",
                                                 QMessageBox::Yes | QMessageBox::No, &f.frame);
            wait->setWindowModality(Qt::ApplicationModal);
        }
        wait->show();
        EXPECT_EQ(f.handOver(), "1");
        EXPECT_EQ(openDesigns(f.frame), QStringList{"first.qul"});
        // The frame came forward with what is in the way still above it.
        EXPECT_EQ(QApplication::activeWindow(), wait.get());
        wait.reset();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return openDesigns(f.frame) == QStringList{"first.qul", "handed over.qul"}; }, testutil::kPatienceMs))
            << openDesigns(f.frame).join(", ").toStdString();
        EXPECT_EQ(QFileInfo(f.frame.ActiveDesign()->FileName).fileName(), "handed over.qul");
    }
}

// Once the program has decided to end, a later copy no longer reaches it:
// it is not told that its file was taken by a program that is going.
TEST(FrameHandOver, ProgramThatEndsTakesNoMoreFiles)
{
    ScriptedPrompter prompter;
    HandOverFrame f;
    EXPECT_TRUE(f.frame.close());
    EXPECT_EQ(f.handOver(), QByteArray());
    EXPECT_FALSE(f.guard->HasPendingFiles());
    EXPECT_EQ(openDesigns(f.frame), QStringList{});
}
