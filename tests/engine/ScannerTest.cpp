// The engine's way to the scanner: registration, availability, acquiring a
// bitmap through the scan dialog and choosing the scanner, with the source
// manager from the program folder over SANE's test backend.
#include "Picture.h"

#include "Prompter.h"
#include "SaneTestUtil.h"
#include "TestUtil.h"
#include "Vektwain.h"
#include "tests/DLL/Twain/fakedsm/FakeDsm.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Each test runs against SANE's test backend, set up to offer a single device with a grid picture
// at low resolution, and with the source manager looked up in the program folder.
class EngineScanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the test backend: never a network scanner.
        ASSERT_TRUE(sane.isValid());
        // Writes the backend configuration whole, replacing what was there, so no setting from
        // another run stays in force.
        sane.writeExactly({"number_of_devices 1", "resolution 20.0", "test-picture \"Grid\""});
        TWAIN_SetSourceManagerFolder(QString()); // the program folder
    }

    // Presses a button of the first visible window with this name, once.
    static void pressWhenShown(const char* window, const char* button)
    {
        // A timer with no parent polls every 10 ms for a visible top-level window with the given
        // object name, then stops and deletes itself and presses the button once.
        auto* timer = new QTimer;
        QByteArray w(window), b(button);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, w, b] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->objectName() == QLatin1String(w)) {
                    timer->stop();
                    timer->deleteLater();
                    // "reject" is not a button name but closes a dialog as Escape would; any other
                    // name is looked up as the object name of a push button in that window.
                    if (auto* dialog = qobject_cast<QDialog*>(top); dialog && b == "reject")
                        dialog->reject();
                    else
                        top->findChild<QPushButton*>(QString::fromLatin1(b))->click();
                    return;
                }
            }
        });
        timer->start(10);
    }

    sanetest::SaneConfig sane;
};

TEST_F(EngineScanner, ScannedPictureBecomesABitmap)
{
    StartImaging(QStringLiteral("Quillane"));
    ASSERT_TRUE(IsTwainAvailable());
    QImage reference = sane.reference({});
    ASSERT_FALSE(reference.isNull());

    QWidget window;
    // Set up before the call, because acquiring shows the scan dialog and waits; the timer then
    // fires inside that dialog's event loop.
    pressWhenShown("scanDialog", "scan");
    Graphic picture = AcquireTwainImage(&window);
    ASSERT_FALSE(picture.isEmpty());
    // Only the size is compared with the backend's reference image.
    EXPECT_EQ(picture.size(), reference.size());

    // Cancelled: no picture.
    pressWhenShown("scanDialog", "cancel");
    EXPECT_TRUE(AcquireTwainImage(&window).isEmpty());
    // After a cancelled scan the session is fully closed again, back to the state before any
    // session.
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST_F(EngineScanner, ChoosingTheScannerAlwaysAnswersTrue)
{
    pressWhenShown("selectSourceDialog", "reject");
    // The source dialog is dismissed, yet the call still reports true.
    EXPECT_TRUE(SelectTwainSource(nullptr));
    EXPECT_EQ(TWAIN_State(), TWAIN_PRESESSION);
}

TEST(EngineScannerMissing, NoManagerMeansNoPictureAndNoPrompt)
{
    QTemporaryDir empty;
    // An empty folder holds no source manager, so none can be loaded.
    TWAIN_SetSourceManagerFolder(empty.path());
    ScriptedPrompter prompter;
    EXPECT_FALSE(IsTwainAvailable());
    EXPECT_TRUE(AcquireTwainImage(nullptr).isEmpty());
    EXPECT_TRUE(SelectTwainSource(nullptr));
    // No prompt was logged, so a missing manager is not reported to the user.
    EXPECT_TRUE(prompter.log.isEmpty());
    // Puts the default folder back for the tests that follow.
    TWAIN_SetSourceManagerFolder(QString());
}

TEST(EngineScannerIdentity, ProgramRegistersItself)
{
    TWAIN_SetSourceManagerFolder(QStringLiteral(QUIL_FAKE_DSM_DIR));
    QByteArray path = QByteArray(QUIL_FAKE_DSM_DIR) + "/" + kSourceManagerFile;
    // Loads the same fake manager library the engine uses; loading one path again gives the
    // already loaded library, so reset and the recorded identity act on the engine's copy.
    void* fake = dlopen(path.constData(), RTLD_NOW);
    ASSERT_NE(fake, nullptr);
    reinterpret_cast<FakeResetFn>(dlsym(fake, "FakeDsm_Reset"))();
    StartImaging(QStringLiteral("Quillane Designer"));
    // One acquire makes the engine open a session, and with it pass its identity to the manager.
    EXPECT_FALSE(AcquireTwainImage(nullptr).isEmpty());
    const TW_IDENTITY* id = reinterpret_cast<FakeIdentityFn>(dlsym(fake, "FakeDsm_Origin"))();
    EXPECT_EQ(id->Version.MajorNum, 1);
    EXPECT_EQ(id->Version.MinorNum, 0);
    EXPECT_EQ(id->Version.Language, 2);
    EXPECT_EQ(id->Version.Country, 1);
    EXPECT_STREQ(id->Version.Info, "1");
    EXPECT_STREQ(id->Manufacturer, "VEK Development");
    EXPECT_STREQ(id->ProductFamily, "Corvane");
    // The product name is the one given to StartImaging.
    EXPECT_STREQ(id->ProductName, "Quillane Designer");
    dlclose(fake);
}

} // namespace
