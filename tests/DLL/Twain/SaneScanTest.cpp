// Scanning through the source manager over SANE, with SANE's test backend:
// the pictures must equal what scanimage delivers with the same settings.
#include "Vektwain.h"

#include "Dib.h"
#include "Prompter.h"
#include "Registry.h"
#include "SaneTestUtil.h"
#include "TestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

class SaneScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sane.isValid());
        TWAIN_SetSourceManagerFolder(QStringLiteral(QUIL_BIN_DIR));
        TWAIN_SetHideUI(true);
    }
    sanetest::SaneConfig sane;
};

struct PixelCase {
    const char* name;
    QStringList config;     // extra lines of the test backend's configuration
    unsigned mask;          // pixel types allowed
    QStringList reference;  // scanimage options giving the same picture
};

TEST_F(SaneScan, PicturesEqualTheReferenceScanner)
{
    const PixelCase cases[] = {
        {"grey", {}, 1u << TWPT_GRAY, {"--mode", "Gray", "--depth", "8"}},
        {"grey, 16 bits", {"depth 16"}, 1u << TWPT_GRAY, {"--mode", "Gray", "--depth", "16"}},
        {"line art", {}, 1u << TWPT_BW, {"--mode", "Gray", "--depth", "1"}},
        {"colour", {}, 1u << TWPT_RGB, {"--mode", "Color", "--depth", "8"}},
        {"colour, 16 bits", {"depth 16"}, 1u << TWPT_RGB, {"--mode", "Color", "--depth", "16"}},
        {"colour in three passes", {"three-pass true", "three-pass-order GBR"}, 1u << TWPT_RGB,
         {"--mode", "Color", "--three-pass=yes", "--three-pass-order", "GBR"}},
        {"hand scanner of unknown height", {"hand-scanner true"}, 1u << TWPT_GRAY,
         {"--mode", "Gray", "--hand-scanner=yes"}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        sane.write(c.config);
        QImage expected = sane.reference(c.reference);
        ASSERT_FALSE(expected.isNull());
        ScriptedPrompter prompter;
        TwainDib dib = TWAIN_AcquireNative(nullptr, c.mask);
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
        EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();
        ASSERT_FALSE(dib.isEmpty());
        // 1-bit scans stay 1-bit, grey ones 8-bit, colour ones 24-bit.
        int depth = TWAIN_DibDepth(dib);
        EXPECT_EQ(depth, c.mask == 1u << TWPT_BW ? 1 : c.mask == 1u << TWPT_GRAY ? 8 : 24);
        sanetest::expectSamePixels(dib::toImage(dib), expected);
    }
}

TEST_F(SaneScan, ScanDialogSettingsAreUsed)
{
    ScriptedPrompter prompter;
    TWAIN_SetHideUI(false);
    sane.write({});
    QImage expected = sane.reference({"--mode", "Color", "--resolution", "30", "-x", "40"});
    QString shownMode;
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
        auto* mode = dialog->findChild<QComboBox*>("mode");
        shownMode = mode->currentText();
        mode->setCurrentText("Colour");
        dialog->findChild<QSpinBox*>("resolution")->setValue(30);
        dialog->findChild<QDoubleSpinBox*>("right")->setValue(40);
        dialog->findChild<QPushButton*>("scan")->click();
    });
    QWidget window;
    TwainDib dib = TWAIN_AcquireNative(&window, 0);
    EXPECT_EQ(shownMode, "Grey");
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();
    ASSERT_FALSE(dib.isEmpty());
    sanetest::expectSamePixels(dib::toImage(dib), expected);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(sanetest::visibleWindow("scanDialog"), nullptr);
}

TEST_F(SaneScan, CancelledDialogGivesNothing)
{
    TWAIN_SetHideUI(false);
    sane.write({});
    bool disabledMeanwhile = false;
    QWidget window;
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
        disabledMeanwhile = !window.isEnabled();
        dialog->findChild<QPushButton*>("cancel")->click();
    });
    EXPECT_TRUE(TWAIN_AcquireNative(&window, 0).isEmpty());
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    EXPECT_EQ(sanetest::visibleWindow("scanDialog"), nullptr);

    // Closing the window cancels too (and lets the window close).
    bool closed = false;
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) { closed = dialog->close(); });
    EXPECT_TRUE(TWAIN_AcquireNative(&window, 0).isEmpty());
    EXPECT_TRUE(closed);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST_F(SaneScan, FailedScanGivesNothing)
{
    sane.write({"read-status-code \"SANE_STATUS_IO_ERROR\""});
    // Without a dialog: nothing, and no message from the module.
    {
        ScriptedPrompter prompter;
        EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
        EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();
    }
    // With the dialog: the failure is shown there, the user gives up.
    TWAIN_SetHideUI(false);
    QString status;
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
        dialog->findChild<QPushButton*>("scan")->click();
        status = dialog->findChild<QLabel*>("status")->text();
        dialog->findChild<QPushButton*>("cancel")->click();
    });
    EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
    EXPECT_TRUE(status.startsWith("The scan failed")) << status.toStdString();
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

// The picture dialog that asks for a scan is modal: the scan window must be
// the modal window on top (one below it would take no input at all).
TEST_F(SaneScan, ScanWindowTakesInputWhenAModalDialogAsked)
{
    TWAIN_SetHideUI(false);
    sane.write({});
    QString onTop = "(none)";
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
        if (QWidget* modal = QApplication::activeModalWidget())
            onTop = modal->objectName();
        dialog->findChild<QPushButton*>("cancel")->click();
    });
    QDialog caller;
    caller.setObjectName("caller");
    QTimer::singleShot(0, &caller, [&] {
        TWAIN_AcquireNative(&caller, 0);
        caller.accept();
    });
    caller.exec();
    EXPECT_EQ(onTop.toStdString(), "scanDialog");
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST_F(SaneScan, ChosenSourceIsRememberedAndUsed)
{
    sane.write({});
    QStringList listed;
    sanetest::whenVisible("selectSourceDialog", [&](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("sources");
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        list->setCurrentRow(1);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.value(1).contains("test:1")) << listed.join(", ").toStdString();
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    reg::Registry r;
    ASSERT_TRUE(r.openKeyReadOnly("\\Software\\Quillane\\Scanning"));
    EXPECT_EQ(r.readString("Device"), "test:1");

    // Cancelling the choice keeps the one made before, and it is preselected.
    int preselected = -1;
    sanetest::whenVisible("selectSourceDialog", [&](QWidget* dialog) {
        preselected = dialog->findChild<QListWidget*>("sources")->currentRow();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(r.readString("Device"), "test:1");

    // The remembered source scans.
    EXPECT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
}

TEST_F(SaneScan, CapabilitiesReachTheDevice)
{
    sane.write({});
    ASSERT_TRUE(TWAIN_OpenDefaultSource());
    EXPECT_EQ(TWAIN_GetPixelType(), TWPT_GRAY);
    EXPECT_DOUBLE_EQ(TWAIN_GetCurrentResolution(), 25.0);
    EXPECT_TRUE(TWAIN_SetCurrentPixelType(TWPT_RGB));
    EXPECT_TRUE(TWAIN_SetCurrentResolution(40));
    EXPECT_EQ(TWAIN_GetPixelType(), TWPT_RGB);
    EXPECT_EQ(TWAIN_GetBitDepth(), 24);
    EXPECT_DOUBLE_EQ(TWAIN_GetYResolution(), 40.0);
    EXPECT_EQ(TWAIN_GetCurrentUnits(), TWUN_INCHES);
    EXPECT_TRUE(TWAIN_SetBitDepth(48));
    EXPECT_EQ(TWAIN_GetBitDepth(), 48);
    EXPECT_FALSE(TWAIN_SetXferMech(TWSX_MEMORY));
    EXPECT_FALSE(TWAIN_SetBrightness(100)); // the test device has none
    EXPECT_EQ(TWAIN_GetConditionCode(), TWCC_CAPUNSUPPORTED);
    TwainDib dib = TWAIN_AcquireNative(nullptr, 0);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    sanetest::expectSamePixels(dib::toImage(dib),
                               sane.reference({"--mode", "Color", "--depth", "16", "--resolution", "40"}));
}

// The stall scanner's picture, as scanimage delivers it.
QImage stallReference(sanetest::SaneConfig& sane)
{
    sane.useStallBackend({});
    return sane.reference({}, QString::fromLatin1(sanetest::kStallDevice));
}

TEST_F(SaneScan, ScannerLibraryHangingAsItEndsHoldsNothingUp)
{
    QImage expected = stallReference(sane);
    ASSERT_FALSE(expected.isNull());
    sane.useStallBackend({"stall exit"});
    sanetest::Watchdog watchdog(120, "a scan whose scanner library hangs as it ends");
    // Twice: the second scan has a helper of its own.
    for (int i = 0; i < 2; ++i) {
        ScriptedPrompter prompter;
        TwainDib dib = TWAIN_AcquireNative(nullptr, 0);
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
        EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();
        ASSERT_FALSE(dib.isEmpty());
        sanetest::expectSamePixels(dib::toImage(dib), expected);
    }
}

// A scanner that hangs (the user presses Cancel meanwhile) or whose helper
// ends, while it scans in the scan window.
struct StoppedCase {
    const char* directive;
    bool cancel;  // the user presses Cancel while it scans
    const char* status;
};

class ScanStopsAnswering : public SaneScan, public ::testing::WithParamInterface<StoppedCase> {};

INSTANTIATE_TEST_SUITE_P(
    Directives, ScanStopsAnswering,
    ::testing::Values(
        StoppedCase{"stall read", true, "The scanner stopped answering. Close this window and scan again."},
        StoppedCase{"stall start", true, "The scanner stopped answering. Close this window and scan again."},
        StoppedCase{"crash read", false,
                    "The scanner helper program ended unexpectedly. Close this window and scan again."},
        StoppedCase{"crash start", false,
                    "The scanner helper program ended unexpectedly. Close this window and scan again."}),
    [](const ::testing::TestParamInfo<StoppedCase>& info) {
        std::string name = info.param.directive;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_P(ScanStopsAnswering, ScanWindowSaysSoAndTheNextScanWorks)
{
    const StoppedCase& c = GetParam();
    TWAIN_SetHideUI(false);
    sanetest::Watchdog watchdog(120, "a scan with a scanner that stops answering");
    sane.useStallBackend({c.directive});
    QString status;
    bool scanOffered = true;
    QWidget window;
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
        QPointer<QLabel> label = dialog->findChild<QLabel*>("status");
        QPointer<QPushButton> cancel = dialog->findChild<QPushButton*>("cancel");
        if (c.cancel)
            sanetest::whenTrue([label] { return !label || label->text() == "Scanning..."; },
                               [cancel] {
                                   if (cancel)
                                       cancel->click();
                               });
        auto* scan = dialog->findChild<QPushButton*>("scan");
        scan->click(); // comes back when the scan has ended
        status = label->text();
        scanOffered = scan->isEnabled();
        cancel->click();
    });
    ScriptedPrompter prompter;
    EXPECT_TRUE(TWAIN_AcquireNative(&window, 0).isEmpty());
    EXPECT_EQ(status, c.status);
    // Scanning again in the same window cannot work: not offered.
    EXPECT_FALSE(scanOffered);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();
    EXPECT_EQ(sanetest::visibleWindow("scanDialog"), nullptr);

    // The next scan starts a new helper, and scans.
    sane.useStallBackend({});
    TWAIN_SetHideUI(true);
    EXPECT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
}

// Closing the scan window, whenever the user does it, cancels what runs and
// ends the acquisition; the next scan works.
struct CloseCase {
    const char* name;
    QStringList config;  // test backend lines; empty with stall
    QString stall;       // a stall backend directive instead
    // When the window is closed: once "Scanning..." shows, once the scan
    // has ended, or once the user has pressed Cancel in a scan that hangs.
    enum class When { Scanning, AfterTheScan, StoppingAStuckScan } when;
};

class ScanWindowClosed : public SaneScan, public ::testing::WithParamInterface<CloseCase> {};

INSTANTIATE_TEST_SUITE_P(
    Moments, ScanWindowClosed,
    ::testing::Values(
        // A slow scanner: a piece every 0.2 s, some seconds in all.
        CloseCase{"while_it_scans",
                  {"resolution 100.0", "read-delay true", "read-delay-duration 200000", "read-limit true",
                   "read-limit-size 1024"},
                  QString(), CloseCase::When::Scanning},
        CloseCase{"after_a_failed_scan", {"read-status-code \"SANE_STATUS_IO_ERROR\""}, QString(),
                  CloseCase::When::AfterTheScan},
        CloseCase{"while_a_stuck_scan_stops", {}, "stall read", CloseCase::When::StoppingAStuckScan}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_P(ScanWindowClosed, EndsTheAcquisitionAndTheNextScanWorks)
{
    const CloseCase& c = GetParam();
    TWAIN_SetHideUI(false);
    if (c.stall.isEmpty())
        sane.write(c.config);
    else
        sane.useStallBackend({c.stall});
    sanetest::Watchdog watchdog(60, "an acquisition whose scan window was closed");
    bool closed = false;
    QWidget window;
    sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
        QPointer<QWidget> d = dialog;
        QPointer<QLabel> label = dialog->findChild<QLabel*>("status");
        QPointer<QPushButton> cancel = dialog->findChild<QPushButton*>("cancel");
        auto scanning = [label] { return !label || label->text() == "Scanning..."; };
        auto closeIt = [d, &closed] {
            if (d)
                closed = d->close();
        };
        switch (c.when) {
        case CloseCase::When::Scanning:
            sanetest::whenTrue(scanning, closeIt);
            break;
        case CloseCase::When::AfterTheScan:
            break;
        case CloseCase::When::StoppingAStuckScan:
            sanetest::whenTrue(scanning, [cancel, closeIt] {
                if (cancel)
                    cancel->click();
                // The scan waits for the scanner to stop; the window is
                // closed meanwhile.
                QTimer::singleShot(0, closeIt);
            });
            break;
        }
        dialog->findChild<QPushButton*>("scan")->click(); // comes back when the scan has ended
        if (c.when == CloseCase::When::AfterTheScan)
            closeIt();
    });
    ScriptedPrompter prompter;
    EXPECT_TRUE(TWAIN_AcquireNative(&window, 0).isEmpty());
    EXPECT_TRUE(closed);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();
    EXPECT_EQ(sanetest::visibleWindow("scanDialog"), nullptr);

    // The next scan works.
    sane.useTestBackend();
    sane.write({});
    TWAIN_SetHideUI(true);
    EXPECT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
}

// The longest time the event loop went without serving a timer, from its
// making until now.
class GapMeter {
public:
    GapMeter()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_timer.start(10);
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
    int m_ticks = 0;
};

const char* const kBummer = "Unable to open default Data Source.\nSource Manager operation failed\n"
                            "RC:   TWRC_FAILURE\nCC:   TWCC_BUMMER (Failure due to unknown causes)";

// A scanner that hangs in each step outside the scan itself: the windows
// are served while the program waits, and the user can stop waiting.
struct StallCase {
    const char* name;
    const char* directive;
    enum class Act { ChooseScanner, Acquire, CancelAScan } act;
    bool noChoiceYet;     // no scanner chosen yet: it is looked for
    const char* waitText; // what the waiting window says
    QString told;         // what the user is told once the wait was stopped
};

class StalledScanner : public SaneScan, public ::testing::WithParamInterface<StallCase> {};

INSTANTIATE_TEST_SUITE_P(
    Steps, StalledScanner,
    ::testing::Values(
        StallCase{"listing_scanners_to_choose", "stall devices", StallCase::Act::ChooseScanner, true,
                  "Looking for scanners...", "Waiting for the scanner was cancelled."},
        StallCase{"listing_scanners_to_scan", "stall devices", StallCase::Act::Acquire, true,
                  "Looking for scanners...",
                  QString("message: ") + kBummer + "\n\nWaiting for the scanner was cancelled."},
        StallCase{"opening_the_scanner", "stall open", StallCase::Act::Acquire, false, "Opening the scanner...",
                  QString("message: ") + kBummer + "\n\nWaiting for the scanner was cancelled."},
        StallCase{"reading_its_settings", "stall options", StallCase::Act::Acquire, false,
                  "Waiting for the scanner...",
                  QString("message: ") + kBummer + "\n\nWaiting for the scanner was cancelled."},
        StallCase{"stopping_a_stuck_scan", "stall read", StallCase::Act::CancelAScan, false,
                  "Waiting for the scan to stop...",
                  "Waiting for the scanner was cancelled. Close this window and scan again."}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST_P(StalledScanner, WindowsAnswerAndCancelStopsTheWait)
{
    const StallCase& c = GetParam();
    sanetest::Watchdog watchdog(120, "a wait on a scanner that hangs");
    sane.useStallBackend({c.directive});
    if (c.noChoiceYet) {
        reg::Registry r;
        ASSERT_TRUE(r.openKey("\\Software\\Quillane\\Scanning", true));
        r.writeString("Device", QString());
    }
    TWAIN_SetHideUI(c.act != StallCase::Act::CancelAScan);

    // Once the waiting window shows, it stays a while (the windows must be
    // served meanwhile), then the user presses its Cancel.
    QString waitText;
    bool waitIsModal = false;
    GapMeter gaps;
    sanetest::whenWaitingFor(c.waitText, [&](QWidget* wait) {
        waitText = wait->findChild<QLabel*>("waitText")->text();
        waitIsModal = QApplication::activeModalWidget() == wait;
        QPointer<QPushButton> cancel = wait->findChild<QPushButton*>("cancel");
        const int shownAt = gaps.ticks();
        sanetest::whenTrue([&gaps, shownAt] { return gaps.ticks() >= shownAt + 30; },
                           [cancel] {
                               if (cancel)
                                   cancel->click();
                           });
    });
    QString told;
    if (c.act == StallCase::Act::ChooseScanner) {
        sanetest::whenVisible("selectSourceDialog", [&](QWidget* dialog) {
            told = dialog->findChild<QLabel*>("caption")->text();
            static_cast<QDialog*>(dialog)->reject();
        });
    } else if (c.act == StallCase::Act::CancelAScan) {
        sanetest::whenVisible("scanDialog", [&](QWidget* dialog) {
            QPointer<QLabel> label = dialog->findChild<QLabel*>("status");
            QPointer<QPushButton> cancel = dialog->findChild<QPushButton*>("cancel");
            sanetest::whenTrue([label] { return !label || label->text() == "Scanning..."; },
                               [cancel] {
                                   if (cancel)
                                       cancel->click();
                               });
            dialog->findChild<QPushButton*>("scan")->click(); // comes back when the scan has ended
            told = label->text();
            cancel->click();
        });
    }
    ScriptedPrompter prompter;
    QWidget window;
    if (c.act == StallCase::Act::ChooseScanner)
        EXPECT_FALSE(TWAIN_SelectImageSource(&window));
    else
        EXPECT_TRUE(TWAIN_AcquireNative(&window, 0).isEmpty());
    if (c.act == StallCase::Act::Acquire)
        told = prompter.log.join('\n');
    else
        EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('\n').toStdString();

    EXPECT_EQ(waitText.toStdString(), c.waitText);
    EXPECT_TRUE(waitIsModal);
    EXPECT_LT(gaps.longestMs(), 2000);
    EXPECT_EQ(told.toStdString(), c.told.toStdString());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    EXPECT_EQ(sanetest::visibleWindow("scannerWaitWindow"), nullptr);

    // The next scan starts a new helper, and scans.
    sane.useStallBackend({});
    TWAIN_SetHideUI(true);
    EXPECT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
}

// What the program's windows might start while a wait is under way is
// refused, saying why, and cannot close the scanner under the wait; the
// waiting acquisition goes on and ends as usual.
TEST_F(SaneScan, CallsMadeDuringAWaitAreRefused)
{
    sanetest::Watchdog watchdog(120, "calls made during a wait");
    sane.useStallBackend({"stall open"});
    bool chose = true, scanned = true, closed = true;
    int conditionMeanwhile = -1;
    ScriptedPrompter prompter;
    sanetest::whenWaitingFor("Opening the scanner...", [&](QWidget* wait) {
        chose = TWAIN_SelectImageSource(nullptr);
        scanned = !TWAIN_AcquireNative(nullptr, 0).isEmpty();
        closed = TWAIN_CloseSourceManager(nullptr);
        conditionMeanwhile = TWAIN_GetConditionCode();
        wait->findChild<QPushButton*>("cancel")->click();
    });
    EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
    EXPECT_FALSE(chose);
    EXPECT_FALSE(scanned);
    EXPECT_FALSE(closed);
    EXPECT_EQ(conditionMeanwhile, TWCC_SEQERROR);
    const std::string busy = "message: The scanner is busy: another scan or choice of scanner is under way.";
    EXPECT_EQ(prompter.log.join("\n--\n").toStdString(),
              busy + "\n--\n" + busy + "\n--\nmessage: " + kBummer + "\n\nWaiting for the scanner was cancelled.");
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);

    sane.useStallBackend({});
    EXPECT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
}

// The scanner helper cannot be started, or does not answer as it starts:
// the program's message says why beneath it, for scanning and for choosing
// the scanner alike.
TEST(SaneHelperStart, FailureIsToldWithItsReason)
{
    sanetest::SaneConfig sane;
    ASSERT_TRUE(sane.isValid());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The source manager looks for its helper beside itself.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUIL_BIN_DIR "/") + kSourceManagerFile,
                            dir.filePath(kSourceManagerFile)));
    const QString helper = dir.filePath("quilsane");
    struct Case {
        const char* name;
        QByteArray script;  // none: no helper at all
        bool executable;
        QString reason;
    };
    const Case cases[] = {
        {"missing", QByteArray(), false,
         QString("The scanner helper program %1 cannot be started: %2.").arg(helper, QString::fromLocal8Bit(strerror(ENOENT)))},
        {"not executable", "#!/bin/sh\nexit 0\n", false,
         QString("The scanner helper program %1 cannot be started: %2.").arg(helper, QString::fromLocal8Bit(strerror(EACCES)))},
        // Stopped by the user: a helper that never answers would be waited
        // on for half a minute.
        {"never answers", "#!/bin/sh\nexec sleep 600\n", true, "Waiting for the scanner was cancelled."},
    };
    sanetest::Watchdog watchdog(120, "a scanner helper that does not start");
    TWAIN_SetSourceManagerFolder(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(helper);
        if (!c.script.isNull()) {
            testutil::writeFile(helper, c.script);
            QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner
                                              | (c.executable ? QFile::ExeOwner : QFile::Permissions()));
        }
        const QString told = "message: Unable to open Source Manager (TWAIN_32.DLL)\n\n" + c.reason;
        for (bool choose : {false, true}) {
            SCOPED_TRACE(choose ? "choosing the scanner" : "scanning");
            QString waitText;
            if (c.executable)
                sanetest::whenWaitingFor("Starting the scanner...", [&](QWidget* wait) {
                    waitText = wait->findChild<QLabel*>("waitText")->text();
                    wait->findChild<QPushButton*>("cancel")->click();
                });
            ScriptedPrompter prompter;
            if (choose)
                EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
            else
                EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
            EXPECT_EQ(prompter.log.join('\n').toStdString(), told.toStdString());
            EXPECT_EQ(waitText.toStdString(), c.executable ? "Starting the scanner..." : "");
            // Choosing leaves the manager loaded when it did not open.
            EXPECT_TRUE(TWAIN_UnloadSourceManager());
        }
    }
    TWAIN_SetSourceManagerFolder(QStringLiteral(QUIL_BIN_DIR));
}

// A helper that ended as the scanner was opened, or looked for (none chosen
// yet): the module says so.
TEST_F(SaneScan, HelperEndingAsTheScannerIsOpenedIsReported)
{
    for (const char* directive : {"crash open", "crash devices"}) {
        SCOPED_TRACE(directive);
        sane.useStallBackend({directive});
        if (QByteArray(directive) == "crash devices") {
            reg::Registry r;
            ASSERT_TRUE(r.openKey("\\Software\\Quillane\\Scanning", true));
            r.writeString("Device", QString());
        }
        ScriptedPrompter prompter;
        EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
        // The program's message, and under it why.
        EXPECT_EQ(prompter.log.join('\n').toStdString(),
                  std::string("message: ") + kBummer + "\n\nThe scanner helper program ended unexpectedly.");
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    }
}

TEST_F(SaneScan, LookingForScannersWithAHelperThatEndedSaysSo)
{
    sane.useStallBackend({"crash devices"});
    QString caption;
    int listed = -1;
    sanetest::whenVisible("selectSourceDialog", [&](QWidget* dialog) {
        caption = dialog->findChild<QLabel*>("caption")->text();
        listed = dialog->findChild<QListWidget*>("sources")->count();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(caption, "The scanner helper program ended unexpectedly.");
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

// Scans that fail and scans that succeed, one after another in one program:
// every one comes back, and the whole ones are whole.
TEST_F(SaneScan, LongRunOfFailedAndWholeScans)
{
    sane.write({});
    QImage expected = sane.reference({"--mode", "Gray", "--depth", "8"});
    ASSERT_FALSE(expected.isNull());
    constexpr int kScans = 400;
    sanetest::Watchdog watchdog(900, "a long run of scans");
    int failedAsExpected = 0, whole = 0;
    for (int i = 0; i < kScans; ++i) {
        bool fail = i % 2 == 0;
        if (fail)
            sane.write({"read-status-code \"SANE_STATUS_IO_ERROR\""});
        else
            sane.write({});
        TwainDib dib = TWAIN_AcquireNative(nullptr, 1u << TWPT_GRAY);
        ASSERT_EQ(TWAIN_State(), TWAIN_PRESESSION) << "scan " << i;
        if (fail) {
            failedAsExpected += dib.isEmpty();
        } else if (!dib.isEmpty()) {
            ++whole;
            if (whole == 1 || i == kScans - 1)
                sanetest::expectSamePixels(dib::toImage(dib), expected);
        }
    }
    EXPECT_EQ(failedAsExpected, kScans / 2);
    EXPECT_EQ(whole, kScans / 2);
}

// The reference pictures come from scanimage, which can hang in the scanner
// library: a run that hangs is ended and made again.
TEST(SaneReference, ScanimageThatHangsIsEndedAndRunAgain)
{
    sanetest::SaneConfig sane;
    ASSERT_TRUE(sane.isValid());
    QImage expected = stallReference(sane);
    ASSERT_FALSE(expected.isNull());
    sanetest::Watchdog watchdog(300, "reference scans with a scanimage that hangs");
    const QStringList arguments = {"-d", sanetest::kStallDevice, "--format=pnm"};
    // The first run hangs (after its picture, or before it); the next does not.
    for (const char* where : {"exit", "read"}) {
        SCOPED_TRACE(where);
        sane.useStallBackend({"once", QStringLiteral("stall %1").arg(where)});
        sanetest::expectSamePixels(sanetest::scanReference(arguments, 5000, 5), expected);
    }
}

TEST(SaneReference, NoRunThatDeliversFailsClearly)
{
    static sanetest::SaneConfig sane;
    ASSERT_TRUE(sane.isValid());
    sane.useStallBackend({"stall read"});
    static QImage got;
    EXPECT_NONFATAL_FAILURE(got = sanetest::scanReference({"-d", sanetest::kStallDevice, "--format=pnm"}, 1000, 2),
                            "gave no picture");
    EXPECT_TRUE(got.isNull());
    sane.useTestBackend();
}

} // namespace
