#pragma once
// Helpers for tests that scan with SANE's test backend.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class QWidget;

namespace sanetest {

// A SANE configuration that enables only the test backend (never a network
// scanner), made the process's configuration while it lives. All of them
// share one folder, as SANE keeps the folder it first read: a test that
// pointed SANE at a folder of its own would leave every later scan in the
// process looking into a folder that is gone.
class SaneConfig {
public:
    SaneConfig();
    ~SaneConfig();
    bool isValid() const { return folder().isValid(); }
    // Writes the test backend's configuration: two devices, 25 dpi, the
    // colour pattern, then the extra lines.
    void write(const QStringList& extra);
    // Writes the test backend's configuration exactly as given.
    void writeExactly(const QStringList& lines);
    // The backends SANE loads, one a line; none: no scanner at all.
    void setBackends(const QStringList& backends);
    // What scanimage delivers from the device with these options, 8 bits a
    // sample (see scanReference).
    QImage reference(const QStringList& options, const QString& device = QStringLiteral("test:0")) const;
    // Makes the stall backend (a small grey scanner that hangs or ends its
    // process where told, see tests/DLL/Twain/fakesane) the only scanner,
    // with these directives, and the remembered choice; undone by
    // useTestBackend() or when this configuration ends.
    void useStallBackend(const QStringList& directives);
    void useTestBackend();

private:
    static QTemporaryDir& folder();
    QByteArray m_previous;
    QByteArray m_libraryPath;
    bool m_stall = false;
};

// The stall backend's device name.
extern const char* const kStallDevice;

// Runs scanimage with these arguments for a PNM picture. scanimage can hang
// in the scanner library as it ends, at times before its output is out: a
// run is ended as soon as its picture is whole, and a run that has not
// delivered it within runMs is killed and made again, up to `runs` times.
// A test failure tells why when no run delivered.
QImage scanReference(const QStringList& arguments, int runMs = 30000, int runs = 5);

// The byte count of the whole PNM file whose start this is, or -1 while the
// header is not complete (or is not a PNM header).
qint64 pnmFileSize(const QByteArray& start);

// Fails the test (and ends the test program, which would hang otherwise)
// when it is still alive after `seconds`: for code that must come back.
class Watchdog {
public:
    Watchdog(int seconds, const char* what);
    ~Watchdog();

private:
    struct State;
    State* m_state;
};

// Decodes a PBM, PGM or PPM image (16-bit samples keep their high byte).
QImage readPnm(const QByteArray& bytes);
void expectSamePixels(const QImage& actual, const QImage& expected);

// Runs `act` once a visible top-level window with this object name appears
// (checked from the event loop the code under test runs).
void whenVisible(const char* objectName, std::function<void(QWidget*)> act);
// Runs `act` once `condition` holds (checked the same way).
void whenTrue(std::function<bool()> condition, std::function<void()> act);
QWidget* visibleWindow(const char* objectName);
// Runs `act` once the window of a long wait on the scanner shows, saying
// `text` (another wait, for a helper before still ending, may come first).
void whenWaitingFor(const QString& text, std::function<void(QWidget*)> act);

} // namespace sanetest
