#pragma once
// TJustOne: keeps a second copy of the program from running.
//
// The first copy takes a lock file and listens on a local socket, both in the
// user's runtime folder ($XDG_RUNTIME_DIR, or the temporary folder with the
// user id in the name when that is not set), named after the guard's name
// "VEK MUTEX - " + the program file's name and the display the copy shows its
// windows on. One copy runs per display: a start on another display (a second
// graphical login, a remote desktop) opens a window of its own there rather
// than handing its files to a window its user cannot see. A later copy on the
// same display finds the lock held,
// hands its file names (made absolute) to the first copy over the socket and
// is told whether the first copy's window is on show. The first copy brings
// its window forward and delivers the names through OnFilesReceived; when
// that window is hidden, the later copy explains that the program may be
// hidden in the system tray. When the first copy takes the files but does
// not answer within a few seconds (it is busy), the later copy says that they
// will open when it is free; when the first copy holds the lock but cannot
// be reached, the later copy says so, naming the files it could not hand
// over. The later copy then ends: its caller checks IsFirstInstance() and
// leaves without showing a window.
//
// A lock left behind by a copy that was killed is noticed (its process no
// longer runs) and taken over, so the next start becomes the first copy.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class TJustOne : public QObject {
    Q_OBJECT
public:
    // The guard for this program file, handing over the command-line
    // arguments after the program name.
    explicit TJustOne(QObject* owner = nullptr);
    // The guard with the given file names to hand over, under `name` (the
    // program's own name when empty), for `display` as DisplayName() gives it
    // (the display this copy shows its windows on when empty).
    TJustOne(QObject* owner, const QStringList& files, const QString& name = QString(),
             const QString& display = QString());
    ~TJustOne() override;

    // Whether this copy holds the guard (the first copy). A later copy has
    // already handed over its files and shown its message, if any.
    bool IsFirstInstance() const { return m_owned; }
    // Whether the first copy's window was on show when this later copy asked.
    bool OtherWindowVisible() const { return m_otherVisible; }

    QString MutexName() const { return m_name; }
    // The display this guard keeps to one copy.
    QString GuardDisplay() const { return m_display; }
    // The lock file and socket paths: in RuntimeFolder() as it was when the
    // guard was made, named after the guard's name and the display, safe as
    // file names and short enough for a local socket's path. Where the
    // folder's own path leaves no room for a socket's name, the socket's
    // path reaches the same folder through this process's descriptor of it
    // (under /proc/self/fd), however long the folder's path.
    QString LockFileName() const;
    QString ServerName() const;

    // The window a later copy brings forward (the owner's window when not
    // set and the owner is a widget). Until there is one, later copies are
    // told the window is on show (this copy is starting).
    void SetWindow(QWidget* window) { m_window = window; }
    QWidget* Window() const;

    // A later copy started with file names: called in the first copy, after
    // its window was brought forward, with at least one name, from the event
    // loop. Names that come before this is assigned wait for it.
    std::function<void(TJustOne* sender, const QStringList& files)> OnFilesReceived;
    // Asked before names are handed to OnFilesReceived: while it answers
    // false (the program is in the middle of something) they wait, and are
    // offered again shortly. Unset: names are handed on at once.
    std::function<bool()> CanReceiveFiles;
    // Whether names were handed over that OnFilesReceived has not had yet.
    bool HasPendingFiles() const { return !m_pending.isEmpty(); }
    // The program is ending: later copies no longer reach this one (one
    // whose names were not yet taken is dropped, and starts as the first
    // copy with its own files once this one has gone).
    void StopReceiving();

    // "VEK MUTEX - " followed by the program file's name without its folder.
    static QString DefaultMutexName();
    // The folder the lock and socket are made in.
    static QString RuntimeFolder();
    // The display this program shows its windows on, one name for each way
    // of naming it: an X display from $DISPLAY without its screen number and
    // with "unix" for the local host left out (":1", ":1.0" and "unix:1" are
    // ":1"), a Wayland display from $WAYLAND_DISPLAY (default "wayland-0"),
    // else the window system's name ("offscreen").
    static QString DisplayName();
    // The same for the given window system and variables.
    static QString DisplayName(const QString& platform, const QString& x11Display, const QString& waylandDisplay);
    // The longest socket path the guard names, in bytes: the system takes
    // 107, less the 8 the server adds to the path while it makes the socket
    // private to the user.
    static constexpr int kMaxSocketPath = 99;
    // Shown by a later copy when the first copy's window is hidden.
    static const char* const kHiddenMessage;
    // Shown by a later copy when the first copy holds the guard but does not
    // answer in time, followed by the files it was given, if any.
    static const char* const kNoAnswerMessage;
    static const char* const kNotOpenedMessage;
    // Shown by a later copy that has handed its files over but had no answer
    // in time (the first copy is busy), followed by the files.
    static const char* const kBusyMessage;
    static const char* const kWillOpenMessage;
    // The largest hand-over message the first copy accepts.
    static constexpr qint64 kMaxMessage = 1 << 20;

private:
    void guard(const QStringList& files);
    bool becomeFirst();
    enum class HandOverResult {
        NotReached, // no first copy has the files
        Sent,       // the first copy has them, but did not answer in time
        Answered,
    };
    HandOverResult handOver(const QStringList& files);
    void newConnection();
    void readClient(QLocalSocket* socket);
    void deliverPending();
    void setUpRetry();
    // The lock's and socket's name in the runtime folder, without extension.
    QString baseName() const;

    QString m_name;
    QString m_display;
    QString m_folder;           // the runtime folder when the guard was made
    bool m_sharedFolder = false; // the temporary folder, shared by every user
    int m_folderDescriptor = -1; // the folder, when the socket's path names it so
    bool m_owned = false;
    bool m_otherVisible = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
    QList<QStringList> m_pending; // handed over, not yet delivered
    QTimer m_retry;
};
