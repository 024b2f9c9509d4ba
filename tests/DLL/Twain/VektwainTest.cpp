// The scanner module against a scripted source manager: the sequence of
// operations it sends, its states, pixel-type negotiation, the failure
// messages, and the DIB helpers.
#include "Vektwain.h"

#include "Dib.h"
#include "Prompter.h"
#include "TestUtil.h"
#include "fakedsm/FakeDsm.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Each test here starts from a freshly reset fake source manager and talks to it through the
// test's own dlopen handle. What the fake is scripted to do shows up in the module's behaviour, so
// the test and the module reach the same loaded state. Members of the fake are looked up by name
// with dlsym.
class FakeManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module keeps this folder in process-wide state, so each test points it back at the
        // fake before anything else runs.
        TWAIN_SetSourceManagerFolder(QStringLiteral(QUIL_FAKE_DSM_DIR));
        QByteArray path = QByteArray(QUIL_FAKE_DSM_DIR) + "/" + kSourceManagerFile;
        handle = dlopen(path.constData(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        // Resetting clears the fake's script and its operation log, so no test inherits answers or
        // logged triplets from an earlier one.
        reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
        script = reinterpret_cast<FakeScriptFn>(dlsym(handle, "FakeDsm_Script"))();
        logFn = reinterpret_cast<FakeLogFn>(dlsym(handle, "FakeDsm_Log"));
        originFn = reinterpret_cast<FakeIdentityFn>(dlsym(handle, "FakeDsm_Origin"));
        // Hide-UI is module state that outlives a test; one test turns it on, so every test starts
        // with it off again.
        TWAIN_SetHideUI(false);
    }
    void TearDown() override
    {
        if (handle)
            dlclose(handle);
    }
    // The fake logs one operation per line; empty pieces are dropped so a trailing newline does
    // not add a blank entry.
    QStringList log() const { return QString::fromLatin1(logFn()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    void* handle = nullptr;
    FakeScript* script = nullptr;
    FakeLogFn logFn = nullptr;
    FakeIdentityFn originFn = nullptr;
};

// The grey 2 x 2 picture the fake hands over.
void expectFakePicture(const TwainDib& dib)
{
    // The expected greys assume the top row of the converted image holds 30 and 40 and the bottom
    // row holds 10 and 20.
    QImage image = dib::toImage(dib);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 30);
    EXPECT_EQ(qGray(image.pixel(1, 0)), 40);
    EXPECT_EQ(qGray(image.pixel(0, 1)), 10);
    EXPECT_EQ(qGray(image.pixel(1, 1)), 20);
}

TEST_F(FakeManager, NativeAcquisitionRunsTheWholeSessionAndEndsIdle)
{
    QWidget window;
    // A mask of 0 leaves pixel types alone: the expected log below contains no PIXELTYPE operation
    // at all.
    TwainDib dib = TWAIN_AcquireNative(&window, 0);
    expectFakePicture(dib);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    // The window is disabled while the source is enabled and must be usable again once the session
    // has ended.
    EXPECT_TRUE(window.isEnabled());
    // After XFERREADY the module reads the current transfer mechanism back before transferring;
    // the refusal test relies on that step. Teardown runs in the reverse order of setup.
    const QStringList expected = {
        "DSM CONTROL/PARENT/OPENDSM",
        "DSM CONTROL/IDENTITY/OPENDS",
        "DS CONTROL/CAPABILITY/SET XFERMECH one(4,0)",
        "DS CONTROL/USERINTERFACE/ENABLEDS ui",
        "DS CONTROL/EVENT/PROCESSEVENT XFERREADY",
        "DS CONTROL/CAPABILITY/GETCURRENT XFERMECH",
        "DS IMAGE/IMAGENATIVEXFER/GET",
        "DS CONTROL/PENDINGXFERS/ENDXFER",
        "DS CONTROL/USERINTERFACE/DISABLEDS",
        "DSM CONTROL/IDENTITY/CLOSEDS",
        "DSM CONTROL/PARENT/CLOSEDSM",
    };
    EXPECT_EQ(log(), expected);
}

TEST_F(FakeManager, WindowStaysDisabledWhenItWasAndHideUiReachesTheSource)
{
    QWidget window;
    window.setEnabled(false);
    TWAIN_SetHideUI(true);
    EXPECT_FALSE(TWAIN_AcquireNative(&window, 0).isEmpty());
    // The window's earlier disabled state is restored as it was, not forced to enabled.
    EXPECT_FALSE(window.isEnabled());
    EXPECT_TRUE(log().contains("DS CONTROL/USERINTERFACE/ENABLEDS no-ui"));
}

TEST_F(FakeManager, CancelledOrEmptyTransfersGiveNothing)
{
    // A successful acquisition, then one the user cancels: the second must
    // not hand back the first one's picture.
    EXPECT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
    reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
    // The very first event the source delivers is a close request, so no transfer is ever
    // attempted.
    script->events[0] = MSG_CLOSEDSREQ;
    EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    EXPECT_TRUE(log().contains("DS CONTROL/USERINTERFACE/DISABLEDS"));
    // Joining the log turns the check into a substring test, so no native transfer of any kind may
    // appear.
    EXPECT_FALSE(log().join('\n').contains("IMAGENATIVEXFER"));

    // The source cancels the transfer itself.
    reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
    // The source now reports XFERREADY, but the native transfer itself answers with a cancel.
    script->nativeRc = TWRC_CANCEL;
    EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST_F(FakeManager, OtherTransferMechanismsAreRefusedWithTheirMessage)
{
    struct Case {
        TW_UINT16 mech;
        const char* text;
    } cases[] = {
        {TWSX_FILE, "EZTW: File Transfer mode not supported."},
        {TWSX_MEMORY, "EZTW: Memory Transfer mode not supported."},
    };
    for (const Case& c : cases) {
        reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
        // The mechanism the fake reports for GETCURRENT; any mechanism other than native aborts
        // with that mechanism's own message.
        script->xferMech = c.mech;
        // The prompter collects each message box the module raises as "message: " followed by its
        // text, in order, instead of showing a dialog.
        ScriptedPrompter prompter;
        EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
        EXPECT_EQ(prompter.log, QStringList{QStringLiteral("message: ") + c.text});
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    }
}

TEST_F(FakeManager, FailuresAreReportedWithTheirCodes)
{
    struct Case {
        const char* name;
        void (*setup)(FakeScript&);
        QString message; // empty: no box at all
    } cases[] = {
        {"manager does not open", [](FakeScript& s) { s.openDsmRc = TWRC_FAILURE; },
         "Unable to open Source Manager (TWAIN_32.DLL)"},
        {"no source",
         [](FakeScript& s) {
             s.openDsRc = TWRC_FAILURE;
             s.conditionCode = TWCC_NODS;
         },
         "Unable to open default Data Source.\nSource Manager operation failed\nRC:   TWRC_FAILURE\n"
         "CC:   TWCC_NODS (No Data Source)"},
        {"operation error stays quiet",
         [](FakeScript& s) {
             s.openDsRc = TWRC_FAILURE;
             // An operation error gives an empty expected text, so the loop below requires that no
             // box appears at all.
             s.conditionCode = TWCC_OPERATIONERROR;
         },
         QString()},
        {"source does not enable",
         [](FakeScript& s) {
             s.enableRc = TWRC_FAILURE;
             s.conditionCode = TWCC_SEQERROR;
         },
         "Failed to enable Data Source.\nDataSource operation failed\nRC:   TWRC_FAILURE\n"
         "CC:   TWCC_SEQERROR (Triplet out of sequence)"},
        {"native mode refused",
         [](FakeScript& s) { s.setCapRc = TWRC_FAILURE; },
         "Error setting Native Transfer mode\n[no details available]"},
        // A manager that knows why it failed: the reason goes under the message.
        {"manager does not open, with its reason",
         [](FakeScript& s) {
             s.openDsmRc = TWRC_FAILURE;
             std::strcpy(s.reason, "The helper is missing.");
         },
         "Unable to open Source Manager (TWAIN_32.DLL)\n\nThe helper is missing."},
        {"no source, with its reason",
         [](FakeScript& s) {
             s.openDsRc = TWRC_FAILURE;
             s.conditionCode = TWCC_BUMMER;
             std::strcpy(s.reason, "The scanner stopped answering.");
         },
         "Unable to open default Data Source.\nSource Manager operation failed\nRC:   TWRC_FAILURE\n"
         "CC:   TWCC_BUMMER (Failure due to unknown causes)\n\nThe scanner stopped answering."},
        {"source does not enable, with its reason",
         [](FakeScript& s) {
             s.enableRc = TWRC_FAILURE;
             s.conditionCode = TWCC_BUMMER;
             std::strcpy(s.reason, "The scanner stopped answering.");
         },
         "Failed to enable Data Source.\nDataSource operation failed\nRC:   TWRC_FAILURE\n"
         "CC:   TWCC_BUMMER (Failure due to unknown causes)\n\nThe scanner stopped answering."},
        {"unknown condition code",
         [](FakeScript& s) {
             s.openDsRc = TWRC_FAILURE;
             // A condition code with no name falls back to its number followed by "(undefined)".
             s.conditionCode = 77;
         },
         "Unable to open default Data Source.\nSource Manager operation failed\nRC:   TWRC_FAILURE\n"
         "CC:   77 (undefined)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
        c.setup(*script);
        ScriptedPrompter prompter;
        EXPECT_TRUE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
        EXPECT_EQ(prompter.log.join('\n').toStdString(),
                  c.message.isEmpty() ? std::string() : ("message: " + c.message).toStdString());
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
        // Whatever was opened is closed again.
        QStringList operations = log().filter(QRegularExpression("^(?!.*/STATUS)"));
        ASSERT_FALSE(operations.isEmpty());
        // The setup lambdas have already written openDsmRc. When OPENDSM itself failed, that
        // failed call is the last operation and no CLOSEDSM follows. Otherwise the session must
        // end with CLOSEDSM.
        EXPECT_EQ(operations.last(), script->openDsmRc == TWRC_SUCCESS ? "DSM CONTROL/PARENT/CLOSEDSM"
                                                                       : "DSM CONTROL/PARENT/OPENDSM");
    }
}

TEST_F(FakeManager, PixelTypesAreNegotiatedWithTheMask)
{
    struct Case {
        const char* name;
        TW_UINT16 conType;
        TW_UINT16 itemType;
        std::vector<TW_UINT16> items;
        TW_UINT32 current, def;
        // Bit n of the mask allows pixel type n, so 0b110 allows types 1 and 2.
        unsigned mask;
        const char* sent;     // the SET sent back, or "" when none
        const char* message;  // the failure box, or "" when it succeeds
    } cases[] = {
        {"enumeration keeps current and default", TWON_ENUMERATION, TWTY_UINT16, {2, 0, 1}, 0, 2, 0b110,
         "DS CONTROL/CAPABILITY/SET PIXELTYPE enum[1,2] cur=1 def=0", ""},
        {"enumeration loses its current value", TWON_ENUMERATION, TWTY_INT16, {0, 1, 2}, 0, 0, 0b100,
         "DS CONTROL/CAPABILITY/SET PIXELTYPE enum[2] cur=0 def=0", ""},
        {"array sorted without duplicates", TWON_ARRAY, TWTY_UINT16, {2, 0, 2, 1}, 0, 0, 0b101,
         "DS CONTROL/CAPABILITY/SET PIXELTYPE array[0,2]", ""},
        {"one value in the mask", TWON_ONEVALUE, TWTY_UINT16, {2}, 0, 0, 0b100, "", ""},
        {"one value outside the mask", TWON_ONEVALUE, TWTY_UINT16, {2}, 0, 0, 0b001, "",
         "Failed to negotiate Pixel Type.\nApp and source found NO values in common"},
        {"nothing in common", TWON_ARRAY, TWTY_UINT16, {1, 2}, 0, 0, 0b001, "",
         "Failed to negotiate Pixel Type.\nApp and source found NO values in common"},
        {"empty list", TWON_ENUMERATION, TWTY_UINT16, {}, 0, 0, 0b001, "",
         "Failed to negotiate Pixel Type.\nReturned container is empty"},
        {"wrong item type", TWON_ARRAY, TWTY_UINT32, {1}, 0, 0, 0b010, "",
         "Failed to negotiate Pixel Type.\nReturned container has invalid ItemType"},
        {"range container", TWON_RANGE, TWTY_UINT16, {1}, 0, 0, 0b010, "",
         "Failed to negotiate Pixel Type.\nReturned container is not valid type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
        script->pixelConType = c.conType;
        script->pixelItemType = c.itemType;
        script->pixelCount = TW_UINT32(c.items.size());
        // pixelCount tells the fake how many of the copied items count; the "empty list" case
        // copies none and leaves the count at 0.
        std::copy(c.items.begin(), c.items.end(), script->pixelItems);
        script->pixelCurrent = c.current;
        script->pixelDefault = c.def;
        ScriptedPrompter prompter;
        TwainDib dib = TWAIN_AcquireNative(nullptr, c.mask);
        QStringList sets = log().filter("SET PIXELTYPE");
        // An empty sent string means no SET PIXELTYPE may appear at all.
        EXPECT_EQ(sets, *c.sent ? QStringList{c.sent} : QStringList());
        if (*c.message) {
            EXPECT_TRUE(dib.isEmpty());
            EXPECT_EQ(prompter.log, QStringList{QStringLiteral("message: ") + c.message});
        } else {
            EXPECT_FALSE(dib.isEmpty());
            EXPECT_TRUE(prompter.log.isEmpty());
        }
        EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    }
}

TEST_F(FakeManager, IdentityTextsAreCutToTheirFields)
{
    // The 60-character product name is too long for its 34-byte field. After cutting, 33
    // characters and the terminator remain.
    QByteArray longName(60, 'x');
    TWAIN_RegisterApp(3, 4, 2, 1, "1", "VEK Development", "Corvane", longName.constData());
    ASSERT_FALSE(TWAIN_AcquireNative(nullptr, 0).isEmpty());
    const TW_IDENTITY* id = originFn();
    EXPECT_EQ(id->Version.MajorNum, 3);
    EXPECT_EQ(id->Version.MinorNum, 4);
    EXPECT_EQ(id->Version.Language, 2);
    EXPECT_EQ(id->Version.Country, 1);
    EXPECT_STREQ(id->Version.Info, "1");
    // The protocol version and supported groups are filled in by the module, not taken from the
    // registration call.
    EXPECT_EQ(id->ProtocolMajor, 1);
    EXPECT_EQ(id->ProtocolMinor, 7);
    EXPECT_EQ(TW_UINT32(id->SupportedGroups), DG_CONTROL | DG_IMAGE);
    EXPECT_STREQ(id->Manufacturer, "VEK Development");
    EXPECT_STREQ(id->ProductFamily, "Corvane");
    EXPECT_EQ(std::string(id->ProductName), std::string(33, 'x'));
    // The process goes on with the identity of an unregistered program.
    TWAIN_RegisterApp(1, 0, 13, 1, "Unknown Version", "Unspecified Developer", "TWAIN Application",
                      "Client Application");
}

TEST_F(FakeManager, UnregisteredProgramUsesTheDefaultIdentity)
{
    // These expected texts are the same values the identity test registers again at its end. That
    // makes the result the same whichever of the two tests runs first.
    ASSERT_TRUE(TWAIN_IsAvailable());
    // Selecting a source is enough to open the manager, which hands the fake the identity read
    // back below.
    TWAIN_SelectImageSource(nullptr);
    const TW_IDENTITY* id = originFn();
    EXPECT_EQ(id->Version.Language, 13);
    EXPECT_STREQ(id->Version.Info, "Unknown Version");
    EXPECT_STREQ(id->Manufacturer, "Unspecified Developer");
    EXPECT_STREQ(id->ProductFamily, "TWAIN Application");
    EXPECT_STREQ(id->ProductName, "Client Application");
}

TEST_F(FakeManager, SelectingASourceOpensAndClosesTheManager)
{
    EXPECT_TRUE(TWAIN_SelectImageSource(nullptr));
    const QStringList expected = {
        "DSM CONTROL/PARENT/OPENDSM",
        "DSM CONTROL/IDENTITY/USERSELECT zeroed",
        "DSM CONTROL/PARENT/CLOSEDSM",
    };
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);

    // From an open manager the manager stays open.
    reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
    ASSERT_TRUE(TWAIN_OpenSourceManager(nullptr));
    // Selection leaves the manager in whatever state it found it. From an open manager it neither
    // closes the manager nor returns to presession.
    EXPECT_TRUE(TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(TWAIN_State(), TWAIN_SM_OPEN);
    EXPECT_TRUE(TWAIN_UnloadSourceManager());
}

TEST_F(FakeManager, StepByStepStates)
{
    EXPECT_TRUE(TWAIN_LoadSourceManager());
    EXPECT_EQ(TWAIN_State(), TWAIN_SM_LOADED);
    EXPECT_TRUE(TWAIN_OpenSourceManager(nullptr));
    EXPECT_EQ(TWAIN_State(), TWAIN_SM_OPEN);
    EXPECT_TRUE(TWAIN_OpenDefaultSource());
    EXPECT_EQ(TWAIN_State(), TWAIN_SOURCE_OPEN);
    EXPECT_TRUE(TWAIN_EnableSource(nullptr));
    EXPECT_EQ(TWAIN_State(), TWAIN_SOURCE_ENABLED);
    EXPECT_TRUE(TWAIN_DisableSource());
    EXPECT_EQ(TWAIN_State(), TWAIN_SOURCE_OPEN);
    EXPECT_TRUE(TWAIN_CloseSource());
    EXPECT_EQ(TWAIN_State(), TWAIN_SM_OPEN);
    EXPECT_TRUE(TWAIN_UnloadSourceManager());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);

    // Unloading from an enabled source walks all the way down.
    reinterpret_cast<FakeResetFn>(dlsym(handle, "FakeDsm_Reset"))();
    // Enabling from presession climbs every step itself: the log shows OPENDSM and OPENDS before
    // ENABLEDS, with no separate load or open calls.
    ASSERT_TRUE(TWAIN_EnableSource(nullptr));
    // Unloading from the enabled state steps down through DISABLEDS and CLOSEDS before CLOSEDSM.
    EXPECT_TRUE(TWAIN_UnloadSourceManager());
    const QStringList expected = {
        "DSM CONTROL/PARENT/OPENDSM",
        "DSM CONTROL/IDENTITY/OPENDS",
        "DS CONTROL/USERINTERFACE/ENABLEDS ui",
        "DS CONTROL/USERINTERFACE/DISABLEDS",
        "DSM CONTROL/IDENTITY/CLOSEDS",
        "DSM CONTROL/PARENT/CLOSEDSM",
    };
    EXPECT_EQ(log(), expected);
}

namespace {
// The handler has to be a plain function, so what it captures goes into this file-level list.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text) { capturedMessages << text; }
} // namespace

TEST_F(FakeManager, StateChangesAreDebugMessagesSwitchedOffByDefault)
{
    capturedMessages.clear();
    // The previous handler is kept so it can be put back; otherwise later tests would keep writing
    // into this list.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const auto session = [] {
        EXPECT_TRUE(TWAIN_LoadSourceManager());
        EXPECT_TRUE(TWAIN_OpenSourceManager(nullptr));
        EXPECT_TRUE(TWAIN_UnloadSourceManager());
    };
    session();
    const QStringList quiet = capturedMessages;
    // Only this rule enables the module's debug category. The same session run a second time
    // should report state 2 on load, 3 on open, then 2 and 1 while unloading.
    QLoggingCategory::setFilterRules(QStringLiteral("quillane.twain.debug=true"));
    session();
    // Clearing the rules turns the debug output off again for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_TRUE(quiet.isEmpty()) << quiet.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(capturedMessages, (QStringList{"EZTW:State 2", "EZTW:State 3", "EZTW:State 2", "EZTW:State 1"}));
}

TEST_F(FakeManager, CapabilitiesNeedAnOpenSource)
{
    ScriptedPrompter prompter;
    EXPECT_FALSE(TWAIN_SetCurrentPixelType(TWPT_GRAY));
    // Below an open source, both capability calls fail and each raises its own box; the getter
    // signals failure with -1.
    EXPECT_EQ(TWAIN_GetPixelType(), -1);
    EXPECT_EQ(prompter.log, (QStringList{"message: Attempt to set capability outside State 4.",
                                         "message: Attempt to get capability value below State 4."}));
    ASSERT_TRUE(TWAIN_OpenDefaultSource());
    EXPECT_EQ(TWAIN_XferMech(), TWSX_NATIVE);
    // A count of -1 is sent as a 16-bit value, whose bits read as 65535 in the log.
    EXPECT_TRUE(TWAIN_NegotiateXferCount(-1));
    EXPECT_TRUE(log().contains("DS CONTROL/CAPABILITY/SET XFERCOUNT one(1,65535)"));
    // Unloading here puts the module back into presession for the next test; its result is not
    // checked.
    TWAIN_UnloadSourceManager();
}

TEST_F(FakeManager, QuitRequestEndsTheWaitAndReachesTheProgram)
{
    testutil::QuitRequestScope quitRequests;
    script->events[0] = MSG_NULL; // the source never has anything to say
    int quitsSeen = 0;
    // Counts Quit events and returns false, so the event still goes on to its other receivers.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Quit)
                ++*n;
            return false;
        }
    } counter(&quitsSeen);
    // The timer fires 50 ms into the acquisition's wait, which never ends on its own because every
    // event is MSG_NULL.
    QTimer::singleShot(50, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    TwainDib dib = TWAIN_AcquireNative(nullptr, 0);
    // The filter is installed only after the acquisition returns, so the first quit request is not
    // counted.
    QCoreApplication::instance()->installEventFilter(&counter);
    EXPECT_TRUE(dib.isEmpty());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    // The module watched the request without consuming it: a filter
    // installed later still sees the next one.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    // Exactly one quit is counted, the one sent after the acquisition. The module let that event
    // through rather than swallowing it.
    EXPECT_EQ(quitsSeen, 1);
}

TEST(TwainAvailability, MissingManagerStaysMissing)
{
    // The temporary folder starts empty, so no source manager can be loaded from it.
    QTemporaryDir dir;
    TWAIN_SetSourceManagerFolder(dir.path());
    {
        ScriptedPrompter prompter;
        EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
        EXPECT_EQ(prompter.log, QStringList{"message: Unable to open Source Manager (TWAIN_32.DLL)"});
    }
    EXPECT_FALSE(TWAIN_IsAvailable());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUIL_FAKE_DSM_DIR "/") + kSourceManagerFile,
                            dir.filePath(kSourceManagerFile)));
    // The copy is now in place, but the availability result for this folder has already been
    // stored and is not checked again.
    EXPECT_FALSE(TWAIN_IsAvailable()); // no second look
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
    // Another folder is looked at afresh.
    TWAIN_SetSourceManagerFolder(QStringLiteral(QUIL_FAKE_DSM_DIR));
    EXPECT_TRUE(TWAIN_IsAvailable());
    // Clearing the folder keeps this test's setting out of the tests that follow.
    TWAIN_SetSourceManagerFolder(QString());
}

TEST(TwainAvailability, FolderWithTrailingSeparatorIsJoinedDirectly)
{
    // With a trailing separator the folder still leads to the manager file and loading succeeds.
    TWAIN_SetSourceManagerFolder(QStringLiteral(QUIL_FAKE_DSM_DIR "/"));
    EXPECT_TRUE(TWAIN_IsAvailable());
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST(TwainValues, Fix32ConversionsRoundTrip)
{
    // Whole is the floor of the value and Frac adds the rest in 1/65536 steps. So -1.5 becomes -2
    // + 0x8000/65536 = -2 + 0.5, and -0.25 becomes -1 + 0xc000/65536 = -1 + 0.75. The value
    // 2/65536 gives Frac 2.
    struct Case {
        double value;
        int whole;
        unsigned frac;
    } cases[] = {
        {0.0, 0, 0}, {1.5, 1, 0x8000}, {300.0, 300, 0}, {-1.5, -2, 0x8000}, {-0.25, -1, 0xc000},
        {2.0 / 65536.0, 0, 2},
    };
    for (const Case& c : cases) {
        TW_FIX32 f = TWAIN_ToFix32(c.value);
        EXPECT_EQ(f.Whole, c.whole) << c.value;
        EXPECT_EQ(f.Frac, c.frac) << c.value;
        // Each converted value must turn back into exactly the double it came from.
        EXPECT_DOUBLE_EQ(TWAIN_Fix32ToFloat(f), c.value);
    }
}

TEST(TwainValues, CodeNamesHaveFallbacks)
{
    EXPECT_EQ(TWAIN_ResultCodeName(2), "TWRC_CHECKSTATUS ('tried hard')");
    EXPECT_EQ(TWAIN_ResultCodeName(9), "TWRC_DATANOTAVAILABLE");
    EXPECT_EQ(TWAIN_ResultCodeName(10), "10 (undefined)");
    // Condition code 8 is a gap inside the named range and 16 lies past its end. Both fall back to
    // the number followed by "(undefined)".
    EXPECT_EQ(TWAIN_ConditionCodeName(15), "TWCC_CAPSEQERROR (Cap has dependancy on other cap)");
    EXPECT_EQ(TWAIN_ConditionCodeName(8), "8 (undefined)");
    EXPECT_EQ(TWAIN_ConditionCodeName(16), "16 (undefined)");
    // Code 0 yields the same placeholder that the refused native mode shows in its failure box.
    EXPECT_EQ(TWAIN_FailureText(0), "[no details available]");
    EXPECT_EQ(TWAIN_FailureText(6), "");
    EXPECT_EQ(TWAIN_FailureText(14), "14 (undefined)");
}

// A 3 x 2 4-bit DIB with a 16-entry table; rows bottom-up.
TwainDib smallDib()
{
    // The 8-bit image uses only 16 table entries, each with a different colour, so the DIB made
    // from it is 4 bits deep. Every index can be told apart after conversion.
    QImage image(3, 2, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table.append(qRgb(i * 16, 255 - i * 16, i));
    image.setColorTable(table);
    image.setPixel(0, 0, 1);
    image.setPixel(1, 0, 2);
    image.setPixel(2, 0, 3);
    image.setPixel(0, 1, 4);
    image.setPixel(1, 1, 5);
    image.setPixel(2, 1, 6);
    return dib::fromImage(image);
}

TEST(TwainDibs, HeaderValuesAndRowsFromTheTop)
{
    TwainDib d = smallDib();
    EXPECT_EQ(TWAIN_DibDepth(d), 4);
    EXPECT_EQ(TWAIN_DibWidth(d), 3);
    EXPECT_EQ(TWAIN_DibHeight(d), 2);
    EXPECT_EQ(TWAIN_DibNumColors(d), 16);
    // Three 4-bit pixels take 12 bits, which fill two bytes. The row is then padded to a 4-byte
    // boundary, giving 4.
    EXPECT_EQ(TWAIN_RowBytes(d), 4);
    char row[4];
    ASSERT_TRUE(TWAIN_ReadRow(d, 0, row));
    // Row 0 is the top row: pixels 1, 2 and 3 are packed high nibble first, so the first byte is
    // 0x12. The bottom row gives 0x45.
    EXPECT_EQ(uint8_t(row[0]), 0x12);
    ASSERT_TRUE(TWAIN_ReadRow(d, 1, row));
    EXPECT_EQ(uint8_t(row[0]), 0x45);
    // Only rows 0 and 1 exist, so row 2 is refused.
    EXPECT_FALSE(TWAIN_ReadRow(d, 2, row));
    EXPECT_EQ(TWAIN_CreateDibPalette(d).size(), 16);
    // A DIB without a colour table gets the built-in palette.
    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    EXPECT_EQ(TWAIN_CreateDibPalette(dib::fromImage(rgb)).size(), 256);
    // Nothing to read from a broken DIB.
    EXPECT_EQ(TWAIN_DibWidth(QByteArray(10, 'x')), 0);
    TwainDib gone = d;
    TWAIN_FreeNative(gone);
    EXPECT_TRUE(gone.isEmpty());
}

TEST(TwainDibs, WrittenBitmapFilesReadBack)
{
    TwainDib d = smallDib();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_EQ(TWAIN_WriteDibToFile(d, buffer), 0);
    QByteArray file = buffer.data();
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The bitmap offset adds 16
    // palette entries of 4 bytes, giving 118. The total size adds two rows of 4 bytes, giving 126.
    ASSERT_GE(file.size(), 54);
    EXPECT_EQ(file.left(2), "BM");
    uint32_t size, offset;
    std::memcpy(&size, file.constData() + 2, 4);
    std::memcpy(&offset, file.constData() + 10, 4);
    EXPECT_EQ(offset, 16u * 4 + 54);
    EXPECT_EQ(size, 16u * 4 + 54 + 4 * 2);
    EXPECT_EQ(size, uint32_t(file.size()));
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    TwainDib back = TWAIN_LoadNativeFromFile(buffer);
    EXPECT_EQ(dib::toImage(back), dib::toImage(d));

    QBuffer notBmp;
    // The data does not begin with "BM", so loading gives an empty DIB.
    notBmp.setData("GIF89a....");
    notBmp.open(QIODevice::ReadOnly);
    EXPECT_TRUE(TWAIN_LoadNativeFromFile(notBmp).isEmpty());
}

TEST(TwainDibs, FileNamesAskedForWhenEmpty)
{
    QTemporaryDir dir;
    TwainDib d = smallDib();
    ScriptedPrompter prompter;
    // An empty filename makes the module ask for one; an empty answer counts as cancelled and
    // returns -1.
    prompter.push(QString()); // cancelled
    EXPECT_EQ(TWAIN_WriteNativeToFilename(d, QString()), -1);
    prompter.push(dir.filePath("scan")); // no extension: ".bmp" is added
    EXPECT_EQ(TWAIN_WriteNativeToFilename(d, QString()), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("scan.bmp")));
    // A folder that does not exist returns -2, and DIB data that cannot be read returns -3. In the
    // second case no file is left behind.
    EXPECT_EQ(TWAIN_WriteNativeToFilename(d, dir.filePath("missing/folder/x.bmp")), -2);
    EXPECT_EQ(TWAIN_WriteNativeToFilename(QByteArray("junk"), dir.filePath("y.bmp")), -3);
    EXPECT_FALSE(QFile::exists(dir.filePath("y.bmp")));

    prompter.push(dir.filePath("scan.bmp"));
    TwainDib back = TWAIN_LoadNativeFromFilename(QString());
    EXPECT_EQ(dib::toImage(back), dib::toImage(d));
    EXPECT_TRUE(TWAIN_LoadNativeFromFilename(dir.filePath("none.bmp")).isEmpty());
    // Only the two writes and the one load with empty names asked. Calls given an explicit name
    // never prompt.
    EXPECT_EQ(prompter.log.size(), 3);
}

TEST(TwainDibs, DrawsFromASourcePoint)
{
    TwainDib d = smallDib();
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        // The source point (1,0) is counted from the top-left, so the 2 x 2 copy starts at the
        // DIB's second column in its top row.
        TWAIN_DrawDibToDC(p, 0, 0, 2, 2, d, 1, 0);
    }
    // Target (0,0) takes index 2, the top row's middle pixel, and target (1,1) takes index 6, the
    // bottom-right pixel. Pixels outside the copied area stay white.
    EXPECT_EQ(target.pixel(0, 0), qRgb(2 * 16, 255 - 2 * 16, 2));
    EXPECT_EQ(target.pixel(1, 1), qRgb(6 * 16, 255 - 6 * 16, 6));
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 255, 255));
}

} // namespace
