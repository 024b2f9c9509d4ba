// Shared main of every test executable: an offscreen QApplication, a private
// settings store, then GoogleTest.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// GoogleTest skips the tests of a suite whose set-up failed (a peer that did
// not start), and a skipped test counts as passed: it fails each of them.
class FailWhenTheSuiteSetUpFailed : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (suite && suite->ad_hoc_test_result().Failed())
            ADD_FAILURE() << "the set-up of its test suite failed";
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never touch the user's own settings.
    QTemporaryDir settingsDir;
    qputenv("QUIL_REGISTRY_DIR", settingsDir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (settingsDir.path() + "/data").toLocal8Bit());
    // Tests never print on the machine's printers: a test that needs a
    // print server starts its own.
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        qputenv("CUPS_SERVER", (settingsDir.path() + "/no-print-server").toLocal8Bit());

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailWhenTheSuiteSetUpFailed);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
