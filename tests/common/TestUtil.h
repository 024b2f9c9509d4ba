#pragma once
// Helpers shared by the test executables.
#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Readable strings in test failures (found by gtest next to QString, in the
// global namespace).
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace testutil {

// Folder of the source tree's tools/ scripts.
QString toolsDir();
// Runs a program and returns its standard output; fails the current test
// (and returns an empty array) when it cannot start, exits non-zero or has
// not ended after timeoutMs (far more than any of the tools takes, so that
// a busy machine does not fail a test).
QByteArray runTool(const QString& program, const QStringList& args,
                   const QByteArray& input = {}, int timeoutMs = 300000);
// Runs python3 with a script from tools/ (or inline code with "-c").
QByteArray runPython(const QStringList& args, const QByteArray& input = {});
// Whether a program can be found on PATH.
bool haveProgram(const QString& program);

// Where to make a temporary folder whose path must stay short (a local
// socket's path holds at most 107 bytes): the temporary folder when its own
// path is at most `bytes` bytes long, else /tmp.
QString shortTemporaryRoot(int bytes);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Things of a file's name that are not regular files, made in `folder`:
// "pipe" + suffix, a named pipe; "folder" + suffix, a folder; "device" +
// suffix, a link to the device /dev/null. Fails the test when one cannot be
// made.
struct SpecialFile {
    const char* kind;
    QString path;
};
QList<SpecialFile> makeSpecialFiles(const QString& folder, const QString& suffix);

// Runs `call` on this thread. When `path` is a named pipe and the call has
// not ended after `limitMs`, the pipe is given a writer that goes at once,
// again and again until the call ends, so that a reader waiting on the pipe
// (to open it, or for bytes) meets its end and the call ends. Returns
// whether the call ended without that help: false means it waited on the
// pipe.
bool endsWithoutPipeWriter(const QString& path, const std::function<void()>& call, int limitMs = 5000);

// The bounding box of the pixels of one colour (empty when there are none).
QRect boxOf(const QImage& img, QRgb colour);
// The bounding box of the pixels that are not white.
QRect inkOf(const QImage& img);

// A smooth photograph-like picture: blue at the left turning to yellow at
// the right, lighter towards the bottom.
QImage gradientPhoto(int width, int height);
// The root mean square difference of two pictures' colour channels, in per
// cent of the full scale; -1 when their sizes differ.
double rmsePercent(const QImage& a, const QImage& b);
// How many different colours a picture shows.
int distinctColours(const QImage& img);

// How long a test waits for something the program does in the background
// (a dialog opening, a timer firing, a layout settling) before it fails: far
// longer than it takes, so that a busy machine does not fail a test.
constexpr int kPatienceMs = 30000;

// Calls `act` with the widget `find` returns once it returns one, from the
// event loop (call it before the code that opens the widget); fails the test
// when none comes within kPatienceMs.
template <typename W>
void whenShown(std::function<W*()> find, std::function<void(W*)> act,
               QDeadlineTimer deadline = QDeadlineTimer(kPatienceMs), bool first = true)
{
    QTimer::singleShot(first ? 0 : 10, [find, act, deadline] {
        if (W* w = find()) {
            act(w);
        } else if (!deadline.hasExpired()) {
            whenShown<W>(find, act, deadline, false);
        } else {
            ADD_FAILURE() << "no dialog opened";
        }
    });
}

// Runs `act` on the next modal dialog of type D once it is open (call it
// before the code that opens the dialog); fails the test when none opens.
template <typename D>
void onModal(std::function<void(D*)> act)
{
    whenShown<D>([] { return qobject_cast<D*>(QApplication::activeModalWidget()); }, act);
}

// Runs the events queued so far and the events those queue in turn; false
// when they have not run within timeoutMs.
bool runQueuedEvents(int timeoutMs = kPatienceMs);
// Runs queued events until the geometry of `w` and of every widget in it
// stays the same over a round of them: the layouts, and the moves and
// resizes they bring, are done. False when it still changes after timeoutMs.
bool settleLayout(const QWidget* w, int timeoutMs = kPatienceMs);

// What of `window` a user cannot read in full: each visible button, check
// box, radio button, label or group box whose caption is wider (or, wrapped,
// taller) than the control, and each such control that reaches past the edge
// of the widget holding it (outside scroll areas) or lies over another such
// control. One line per fault, "objectName: caption". Call it with the window shown and laid out.
QStringList cutOffCaptions(const QWidget* window);

// Gives the program an empty settings store while the object lives (what a
// first start meets), and the process's own store back when destroyed.
class PrivateSettings {
public:
    PrivateSettings();
    ~PrivateSettings();
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// For a test that asks the program to end (a quit event to the
// application). Such a request leaves every event loop started after it in
// the process returning at once, so no modal dialog of a later test would
// wait for its answer; this undoes that when it goes out of scope.
class QuitRequestScope {
public:
    QuitRequestScope() = default;
    ~QuitRequestScope();
    QuitRequestScope(const QuitRequestScope&) = delete;
    QuitRequestScope& operator=(const QuitRequestScope&) = delete;
};

// Double-clicks a widget as a user does, ending with the button's release.
// QTest's own double click leaves the button down in QTest's state, so every
// later mouse move in the process would be sent as a drag, straight to the
// widget under it and past the window.
void doubleClick(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = {});

// Types `text` into `widget` key by key, as QTest::keyClicks does for ASCII.
// keyClicks stops the test at any other character (a temporary folder's
// name may hold one); such a character is sent as the key event a keyboard
// with that letter sends: its key code and its text.
void typeText(QWidget* widget, const QString& text);

// The ways a save into a folder can fail while the program runs.
enum class SaveFailure {
    DiskFull,       // the disk fills up part way: files this process writes are cut off
    ReadOnlyFolder, // the folder is write-protected (enforced even for root)
    VanishedFolder, // the folder has gone (moved away with what it held)
};
const char* saveFailureName(SaveFailure failure);

// Makes saving into `folder` fail the given way while the object lives, and
// undoes it when destroyed. DiskFull limits every file this process writes
// to `fullAt` bytes; VanishedFolder moves the folder to movedPath().
class FailingFolder {
public:
    FailingFolder(const QString& folder, SaveFailure failure, qint64 fullAt = 64);
    ~FailingFolder();
    FailingFolder(const FailingFolder&) = delete;
    FailingFolder& operator=(const FailingFolder&) = delete;

    // Where a file of the folder is now (moved with a vanished folder).
    QString movedPath(const QString& fileName) const;
    // False when the failure could not be set up here; the test should then skip.
    bool active() const { return m_active; }

private:
    QString m_folder;
    SaveFailure m_failure;
    bool m_active = false;
    bool m_droppedCapabilities = false;
    unsigned long long m_oldLimit = 0;
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace testutil
