// The scanner helper and the source manager's end of it: whatever the scanner
// library or the helper does (hang, end, send nonsense), every call comes
// back within its limit, says why the helper is gone, and leaves no process
// behind.
#include "Saneclient.h"
#include "Sanedevice.h"
#include "Sanewait.h"

#include "SaneTestUtil.h"
#include "TestUtil.h"
#include "Vektwain.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using sanedsm::SaneClient;

// Short, but long enough for any step to be done on a busy machine.
sanedsm::HelperLimits shortLimits()
{
    sanedsm::HelperLimits l;
    l.replyMs = l.listMs = l.openMs = l.scanQuietMs = l.cancelMs = l.exitMs = 4000;
    return l;
}

// Children of this process that are still there (running or not reaped).
QStringList childProcesses()
{
    QStringList out;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& t : tasks) {
        QFile f(QStringLiteral("/proc/self/task/%1/children").arg(t));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : f.readAll().split(' '))
                if (!pid.trimmed().isEmpty()) {
                    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
                    stat.open(QIODevice::ReadOnly);
                    out << QString::fromLatin1(pid.trimmed() + " " + stat.readAll().trimmed());
                }
    }
    return out;
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A helper program made of a shell script, in `dir`: what it writes to its
// descriptor 3 reaches the manager.
QString scriptHelper(const QTemporaryDir& dir, const QByteArray& script)
{
    const QString program = dir.filePath(QStringLiteral("helper"));
    testutil::writeFile(program, "#!/bin/sh\n" + script + "\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// Counts how often the window of a long wait on the scanner is shown.
class WaitWindowsShown : public QObject {
public:
    WaitWindowsShown() { qApp->installEventFilter(this); }
    ~WaitWindowsShown() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
            && watched->objectName() == QLatin1String("scannerWaitWindow"))
            ++count;
        return false;
    }
};

// The steps of one use of the helper: 1 start, 2 list, 3 open, 4 options,
// 5 scan, 6 close, 7 finish. A case names where the stall backend hangs or
// ends, and the first step left without an answer (0: none).
enum class Failure { None, Stopped, Ended };
struct HelperCase {
    const char* directive;
    int lost;
    Failure failure;
};

class SaneHelperStep : public ::testing::TestWithParam<HelperCase> {};

INSTANTIATE_TEST_SUITE_P(
    Directives, SaneHelperStep,
    ::testing::Values(HelperCase{"", 0, Failure::None},
                      // SANE starts a backend when it first looks for scanners.
                      HelperCase{"stall init", 2, Failure::Stopped}, HelperCase{"crash init", 2, Failure::Ended},
                      HelperCase{"stall devices", 2, Failure::Stopped},
                      HelperCase{"crash devices", 2, Failure::Ended},
                      HelperCase{"stall open", 3, Failure::Stopped}, HelperCase{"crash open", 3, Failure::Ended},
                      HelperCase{"stall options", 4, Failure::Stopped},
                      HelperCase{"stall start", 5, Failure::Stopped}, HelperCase{"crash start", 5, Failure::Ended},
                      HelperCase{"stall read", 5, Failure::Stopped}, HelperCase{"crash read", 5, Failure::Ended},
                      // The scan's answer comes before the device is reset; closing and
                      // ending wait for nothing, the helper is ended in the background.
                      HelperCase{"stall cancel", 0, Failure::None}, HelperCase{"stall close", 0, Failure::None},
                      HelperCase{"crash close", 0, Failure::None}, HelperCase{"stall exit", 0, Failure::None},
                      HelperCase{"crash exit", 0, Failure::None}),
    [](const ::testing::TestParamInfo<HelperCase>& info) {
        std::string name = *info.param.directive ? info.param.directive : "nothing";
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_P(SaneHelperStep, EveryCallComesBackWithinItsLimit)
{
    const HelperCase& c = GetParam();
    sanetest::SaneConfig sane;
    ASSERT_TRUE(sane.isValid());
    const QString failure = c.failure == Failure::Stopped ? SaneClient::stoppedAnswering()
                            : c.failure == Failure::Ended
                                ? QStringLiteral("The scanner helper program ended unexpectedly.")
                                : QString();
    sanetest::Watchdog watchdog(120, "a helper with a scanner library that hangs");
    sane.useStallBackend({QString::fromLatin1(c.directive)});
    SaneClient client(QStringLiteral(QUIL_SANE_HELPER), shortLimits());
    std::unique_ptr<sanedsm::Device> device;
    sanedsm::ScanResult scanned;
    std::vector<saneproto::DeviceWire> devices;
    auto step = [&](int n) -> bool {
        switch (n) {
        case 1: return client.start();
        case 2: return client.devices(&devices) == 0 && devices.size() == 1;
        case 3: return client.open(sanetest::kStallDevice) == 0;
        case 4:
            device = std::make_unique<sanedsm::Device>(client);
            return client.alive();
        case 5:
            scanned = device->scan(nullptr);
            return !scanned.dib.isEmpty();
        case 6: client.close(); return true;
        default: client.finish(); return true;
        }
    };
    int lost = 0;
    for (int n = 1; n <= 7; ++n) {
        auto began = std::chrono::steady_clock::now();
        bool answered = step(n);
        // The limit is 4 s; killing and reaping add a little. Closing
        // and ending wait for nothing.
        EXPECT_LT(secondsSince(began), n >= 6 ? 3.0 : 30.0) << "step " << n;
        if (!answered) {
            lost = n;
            break;
        }
    }
    EXPECT_EQ(lost, c.lost);
    if (c.lost) {
        EXPECT_FALSE(client.alive());
        EXPECT_EQ(client.failure(), failure);
        // From then on every call fails at once.
        auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(client.devices(&devices), SaneClient::kNoAnswer);
        EXPECT_LT(secondsSince(began), 3.0);
        if (c.lost == 5) {
            EXPECT_EQ(scanned.error, failure + " Close this window and scan again.");
        }
        client.finish();
        EXPECT_TRUE(SaneClient::waitForFinished(0));
    } else {
        // Whatever the library does as it ends, the helper is gone soon.
        EXPECT_TRUE(SaneClient::waitForFinished(30000));
        // The stall scanner's picture: 8 x 6, grey.
        EXPECT_EQ(TWAIN_DibWidth(scanned.dib), 8);
        EXPECT_EQ(TWAIN_DibHeight(scanned.dib), 6);
        EXPECT_EQ(TWAIN_DibDepth(scanned.dib), 8);
    }
    EXPECT_EQ(childProcesses(), QStringList());
}

// A helper that answers with a shell script: what it writes to the manager.
TEST(SaneHelper, UnreadableOrMissingAnswersEndTheHelper)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stopped = SaneClient::stoppedAnswering();
    const QString unreadable = QStringLiteral("The scanner helper program sent an answer this program cannot read.");
    const QString ended = QStringLiteral("The scanner helper program ended unexpectedly.");
    struct Case {
        const char* name;
        const char* script;
        QString failure;
    };
    const Case cases[] = {
        {"never answers", "exec sleep 600", stopped},
        {"ends at once", "exit 0", ended},
        {"length beyond the largest message", "printf '\\377\\377\\377\\377' >&3; exec sleep 600", unreadable},
        {"empty message", "printf '\\0\\0\\0\\0' >&3; exec sleep 600", unreadable},
        {"the answer to another request",
         "printf '\\011\\0\\0\\0\\002\\0\\0\\0\\0\\0\\0\\0\\0' >&3; exec sleep 600", unreadable},
        {"an answer cut short", "printf '\\001\\0\\0\\0\\001' >&3; exec sleep 600", unreadable},
        {"half a message, then the end", "printf '\\011\\0\\0\\0\\001\\0' >&3; exit 0", ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = scriptHelper(dir, c.script);
        SaneClient client(program, shortLimits());
        auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.start());
        EXPECT_LT(secondsSince(began), 30.0);
        EXPECT_FALSE(client.alive());
        EXPECT_EQ(client.failure(), c.failure);
        EXPECT_EQ(childProcesses(), QStringList());
    }
    SaneClient missing(dir.filePath(QStringLiteral("no-such-helper")), shortLimits());
    EXPECT_FALSE(missing.start());
    EXPECT_TRUE(missing.failure().contains("cannot be started")) << missing.failure().toStdString();
}

// Waiting with the windows served: the user stops a wait on a helper that
// does not answer, and it is ended and reaped; a call made while the wait is
// under way fails at once rather than take the first request's answer.
TEST(SaneHelper, StoppedWaitEndsTheHelper)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = scriptHelper(dir, "exec sleep 600");
    sanedsm::HelperLimits limits;  // long: only the user ends the wait
    SaneClient client(program, limits);
    client.setWaiter([](const sanedsm::HelperWait& wait) { return sanedsm::waitServingWindows(wait); });
    sanetest::Watchdog watchdog(60, "a wait the user stops");
    int nested = 0;
    sanetest::whenWaitingFor("Starting the scanner...", [&](QWidget* wait) {
        std::vector<saneproto::DeviceWire> devices;
        nested = client.devices(&devices);
        wait->findChild<QPushButton*>("cancel")->click();
    });
    EXPECT_FALSE(client.start());
    EXPECT_EQ(nested, SaneClient::kNoAnswer);
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(client.failure().toStdString(), "Waiting for the scanner was cancelled.");
    EXPECT_EQ(childProcesses(), QStringList());
}

// Messages as the helper sends them, each in a file of its name in `dir`
// (for a helper script to send), `times` times over.
struct MessageFile {
    const char* name;
    saneproto::Writer message;
    int times = 1;
};
void writeMessages(const QTemporaryDir& dir, const std::vector<MessageFile>& files)
{
    for (const MessageFile& f : files)
        testutil::writeFile(dir.filePath(QString::fromLatin1(f.name)),
                            QByteArray::fromStdString(f.message.message()).repeated(f.times));
}

// A helper that answers slowly, a piece at a time: the answer is awaited in
// one wait, its window shown once from its start to its end.
TEST(SaneHelper, SlowAnswerIsOneWaitWithOneWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using saneproto::Writer;
    writeMessages(dir, {{"init", Writer(saneproto::Init).i32(0).i32(0)}});
    // The answer's 13 bytes: 7 at once, then a byte every half second.
    const QString program = scriptHelper(dir, "cd '" + QFile::encodeName(dir.path()) + "'\n"
                                              "head -c 7 init >&3\n"
                                              "for n in 8 9 10 11 12 13; do sleep 0.5; tail -c +$n init | head -c 1 >&3; done\n"
                                              "exec sleep 600");
    sanetest::Watchdog watchdog(60, "a helper that answers slowly");
    WaitWindowsShown windows;
    {
        SaneClient client(program);
        client.setWaiter([](const sanedsm::HelperWait& wait) { return sanedsm::waitServingWindows(wait); });
        EXPECT_TRUE(client.start()) << client.failure().toStdString();
    }
    EXPECT_EQ(windows.count, 1);
    EXPECT_EQ(sanetest::visibleWindow("scannerWaitWindow"), nullptr);
    EXPECT_EQ(childProcesses(), QStringList());
}

// A scanner that goes on sending after the scan was cancelled: the stop is
// awaited in one wait (one window, when the windows are served), and no
// longer than the stop's limit counted from the cancel, whatever arrives.
TEST(SaneHelper, ScanThatGoesOnAfterItsCancelIsEndedAtTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using saneproto::Writer;
    writeMessages(dir, {{"init", Writer(saneproto::Init).i32(0).i32(0)},
                        {"options", Writer(saneproto::Options).i32(0).i32(0)},
                        {"frame", Writer(saneproto::Frame).frame({0, 0, 1, 4, 4, -1, 8})},
                        {"data", Writer(saneproto::Data).bytes("abcd"), 100000},
                        {"done", Writer(saneproto::Done).i32(0).bytes("")}});
    // Init and Options answered (no options), then a scan of a grey frame
    // whose data keeps coming for 20 s, as fast as it is taken (never a
    // moment without some waiting to be read), cancel or not.
    const QString program = scriptHelper(dir, "cd '" + QFile::encodeName(dir.path()) + "'\n"
                                              "cat init options frame >&3\n"
                                              "exec python3 -c 'import os, time\n"
                                              "data = open(\"data\", \"rb\").read()\n"
                                              "end = time.monotonic() + 20\n"
                                              "while time.monotonic() < end:\n"
                                              "    os.write(3, data)\n"
                                              "os.write(3, open(\"done\", \"rb\").read())\n"
                                              "time.sleep(600)'");
    sanedsm::HelperLimits limits;
    limits.cancelMs = 2000;
    sanetest::Watchdog watchdog(120, "a scan that goes on after its cancel");
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "windows served" : "quiet");
        WaitWindowsShown windows;
        SaneClient client(program, limits);
        if (served)
            client.setWaiter([](const sanedsm::HelperWait& wait) { return sanedsm::waitServingWindows(wait); });
        ASSERT_TRUE(client.start()) << client.failure().toStdString();
        sanedsm::Device device(client);
        ASSERT_TRUE(client.alive()) << client.failure().toStdString();
        const auto began = std::chrono::steady_clock::now();
        const sanedsm::ScanResult scanned = device.scan([] { return false; });
        // The limit is 2 s; killing and reaping add a little.
        EXPECT_LT(secondsSince(began), 10.0);
        EXPECT_EQ(scanned.error.toStdString(),
                  (SaneClient::stoppedAnswering() + " Close this window and scan again.").toStdString());
        EXPECT_FALSE(client.alive());
        EXPECT_EQ(windows.count, served ? 1 : 0);
    }
    EXPECT_EQ(childProcesses(), QStringList());
}

TEST(SaneHelper, ScanMessagesOutOfOrderAreRefused)
{
    using saneproto::Writer;
    auto frame = [](int format, int last) {
        return Writer(saneproto::Frame).frame({0, format, last, 4, 4, 2, 8}).message().substr(4);
    };
    auto data = [](const char* d) { return Writer(saneproto::Data).bytes(d).message().substr(4); };
    auto done = [](int status) { return Writer(saneproto::Done).i32(status).bytes("text").message().substr(4); };
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        bool accepted;
    };
    const Case cases[] = {
        {"a whole grey picture", {frame(0, 1), data("abcd"), data("efgh"), done(0)}, true},
        {"data before a frame", {data("abcd")}, false},
        {"data after a frame that failed",
         {Writer(saneproto::Frame).frame({9, 0, 0, 0, 0, 0, 0}).message().substr(4), data("abcd")}, false},
        {"a format SANE does not have", {frame(5, 1)}, false},
        {"a fourth frame", {frame(2, 0), frame(3, 0), frame(4, 0), frame(2, 1)}, false},
        {"a message after the end", {frame(0, 1), done(0), data("abcd")}, false},
        {"bytes beyond a message's fields", {frame(0, 1) + "x"}, false},
        {"a data length beyond the message", {frame(0, 1), std::string("\x15\xff\x00\x00\x00" "ab", 7)}, false},
        {"an unknown message", {std::string("\x63", 1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sanedsm::ScanReceiver receiver;
        bool accepted = true;
        for (const std::string& m : c.messages)
            accepted = accepted && receiver.take(m);
        EXPECT_EQ(accepted, c.accepted);
        if (c.accepted) {
            ASSERT_TRUE(receiver.finished());
            ASSERT_EQ(receiver.frames().size(), 1);
            EXPECT_EQ(receiver.frames()[0].data, QByteArray("abcdefgh"));
        }
    }
}

} // namespace
