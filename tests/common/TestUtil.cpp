/*
 * Implements the shared test helpers: pumping the event loop until queued work or layouts settle,
 * finding captions a user cannot read in full, running outside programs, reading and writing
 * files, measuring pictures, typing text, and making saves into a folder fail. Problems are
 * reported to GoogleTest with ADD_FAILURE or EXPECT, which lets the test go on, and the helper
 * then returns an empty or false value. Several helpers change state the whole process shares,
 * such as environment variables, the file size limit, the SIGXFSZ handler and the calling thread's
 * capabilities. In each case the destructor of the object that made the change puts it back.
 */
#include "TestUtil.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csignal>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testutil {

bool runQueuedEvents(int timeoutMs)
{
    // What is queued now runs before the first call; what it queues, before
    // the second.
    bool done = false;
    // The inner timer is only posted when the outer one fires, so it queues behind whatever the
    // first round posted; done turns true only after both rounds have run.
    QTimer::singleShot(0, [&done] { QTimer::singleShot(0, [&done] { done = true; }); });
    // qWaitFor keeps processing events while it polls, which is what runs both rounds; it returns
    // false when timeoutMs passes first.
    return QTest::qWaitFor([&done] { return done; }, timeoutMs);
}

bool settleLayout(const QWidget* w, int timeoutMs)
{
    // The window's geometry comes first, then every descendant's. A widget added or removed
    // changes the list's length, so it also counts as a change.
    const auto geometries = [w] {
        QList<QRect> all{w->geometry()};
        for (const QWidget* c : w->findChildren<QWidget*>())
            all << c->geometry();
        return all;
    };
    QDeadlineTimer deadline(timeoutMs);
    QList<QRect> before = geometries();
    for (;;) {
        // The remaining time is raised to at least 1 ms, so an expired deadline still gives
        // runQueuedEvents a positive timeout rather than 0.
        if (!runQueuedEvents(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        const QList<QRect> now = geometries();
        // A single round that moves nothing counts as settled.
        if (now == before)
            return true;
        if (deadline.hasExpired())
            return false;
        before = now;
    }
}

namespace {

// For example "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save &
// Quit". The \x01 holds the doubled ampersands while single ones are removed.
QString plainCaption(QString text)
{
    // "&&" shows one ampersand, a single "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Whether w sits in the scrolled contents of a scroll area, where reaching
// past the visible part is what scrolling is for.
bool insideScrolledContents(const QWidget* w, const QWidget* window)
{
    // The walk stops at the checked window, so scroll areas that hold the window itself do not
    // excuse its controls.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

} // namespace

QStringList cutOffCaptions(const QWidget* window)
{
    QStringList faults;
    std::vector<std::pair<const QWidget*, QString>> captioned;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden and zero-width controls cannot show a caption, so they are skipped.
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        QString caption;
        bool cut = false;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            caption = plainCaption(b->text());
            if (caption.isEmpty())
                continue;
            // A push button needs its text's advance plus 4 pixels, and one line's height. Check
            // boxes and radio buttons are held to their minimum size hint, which counts the
            // indicator too. Other button types are not checked.
            if (qobject_cast<const QPushButton*>(b))
                cut = b->width() < b->fontMetrics().horizontalAdvance(caption) + 4
                      || b->height() < b->fontMetrics().height();
            else if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b))
                cut = b->width() < b->minimumSizeHint().width() || b->height() < b->fontMetrics().height();
            else
                continue;
        } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
            caption = l->text();
            // Labels showing a pixmap or scaling their contents show no text to cut.
            if (caption.isEmpty() || !l->pixmap().isNull() || l->hasScaledContents())
                continue;
            // A wrapped label is cut when it is more than one pixel shorter than the height its
            // width needs; an unwrapped one allows one pixel less than its hint's width.
            if (l->wordWrap())
                cut = l->height() < l->heightForWidth(l->width()) - 1;
            else
                cut = l->width() < l->minimumSizeHint().width() - 1 || l->height() < l->fontMetrics().height();
        } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
            caption = plainCaption(g->title());
            if (caption.isEmpty())
                continue;
            // The title needs 8 pixels beyond its text.
            cut = g->width() < g->fontMetrics().horizontalAdvance(caption) + 8;
        } else {
            continue;
        }
        const QWidget* holder = w->parentWidget();
        // The edge check runs only when no cut was found yet, and never for windows or for
        // controls inside scroll areas.
        if (!cut && holder && !w->isWindow() && !insideScrolledContents(w, window)) {
            const QRect inside = holder->rect();
            // One pixel of overhang is allowed: in a holder 100 wide, inside.right() is 99, so a
            // right edge of 100 passes and 101 is a fault.
            cut = w->geometry().right() > inside.right() + 1 || w->geometry().bottom() > inside.bottom() + 1;
        }
        // When the control has no object name, its class name takes its place in the report.
        const QString name = (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName())
                             + QStringLiteral(": ") + caption;
        if (cut)
            faults << name;
        // Two captioned controls side by side must not lie over each other.
        for (const auto& [other, otherName] : captioned)
            if (other->parentWidget() == w->parentWidget() && other->geometry().intersects(w->geometry())
                && otherName.section(QStringLiteral(": "), 1) != caption) // not a caption's own shadow
                faults << name + QStringLiteral(" overlaps ") + otherName;
        // Only earlier controls are in this list, so each overlapping pair is reported once; cut
        // controls are added too.
        captioned.push_back({w, name});
    }
    return faults;
}

QString toolsDir() { return QStringLiteral(QUIL_TOOLS_DIR); }

void doubleClick(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseDClick(widget, button, modifiers, pos);
    QTest::mouseRelease(widget, button, modifiers, pos);
}

// qgetenv gives a null array when the variable is unset, which lets the destructor tell "unset"
// from "set to empty".
PrivateSettings::PrivateSettings() : m_previous(qgetenv("QUIL_REGISTRY_DIR"))
{
    EXPECT_TRUE(m_dir.isValid());
    qputenv("QUIL_REGISTRY_DIR", m_dir.path().toLocal8Bit());
}

PrivateSettings::~PrivateSettings()
{
    if (m_previous.isNull())
        qunsetenv("QUIL_REGISTRY_DIR");
    else
        qputenv("QUIL_REGISTRY_DIR", m_previous);
}

QuitRequestScope::~QuitRequestScope()
{
    // The application's own loop forgets the request when it ends.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

QByteArray runTool(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    // Closing the write channel gives the program end-of-file; a tool that reads standard input
    // would otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // The process is killed so that QProcess's destructor does not wait on a program that is
        // still running.
        p.kill();
        ADD_FAILURE() << program.toStdString() << " timed out";
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " failed: "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

QByteArray runPython(const QStringList& args, const QByteArray& input)
{
    return runTool(QStringLiteral("python3"), args, input);
}

bool haveProgram(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString shortTemporaryRoot(int bytes)
{
    const QString temporary = QDir::tempPath();
    // The length is measured in encoded bytes because the socket limit counts bytes. For example,
    // with bytes 40 and a temporary path 60 bytes long, /tmp is used.
    return QFile::encodeName(temporary).size() <= bytes ? temporary : QStringLiteral("/tmp");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QList<SpecialFile> makeSpecialFiles(const QString& folder, const QString& suffix)
{
    const QString pipe = folder + QStringLiteral("/pipe") + suffix;
    const QString dir = folder + QStringLiteral("/folder") + suffix;
    const QString device = folder + QStringLiteral("/device") + suffix;
    // The results are only checked with EXPECT, so the list is returned even when some of them
    // could not be made.
    EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0) << pipe.toStdString();
    EXPECT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), device)) << device.toStdString();
    return {{"a named pipe", pipe}, {"a folder", dir}, {"a device", device}};
}

bool endsWithoutPipeWriter(const QString& path, const std::function<void()>& call, int limitMs)
{
    struct stat st;
    // lstat does not follow links, so only a pipe at `path` itself counts. Anything else,
    // including a missing file, just runs the call and reports that it needed no help.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        call();
        return true;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool helped = false;
    std::thread watcher([&] {
        const QByteArray name = QFile::encodeName(path);
        std::unique_lock<std::mutex> lock(m);
        // The watcher holds the lock except while it waits, so done is always read under the
        // mutex. A call that ends within limitMs stops the watcher before it ever opens the pipe.
        if (cv.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return done; }))
            return;
        while (!done) {
            // Opens only while someone has the pipe open to read it.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                helped = true;
            }
            cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
        }
    });
    call();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watcher.join();
    // helped is read only after join, so the watcher's last write to it is seen.
    return !helped;
}

// Each match widens the box; uniting a null QRect with a rectangle gives that rectangle. The whole
// ARGB value is compared, so `colour` must carry the opaque alpha that pixel() reports for an
// RGB32 image.
QRect boxOf(const QImage& img, QRgb colour)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

QRect inkOf(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage gradientPhoto(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Rows range from 0.8 brightness at the top to 1.0 at the bottom, and std::max keeps a
        // one-row or one-column picture from dividing by zero. In a 3-wide picture the top row
        // runs from (0,0,204) to (204,204,0).
        const double light = 0.8 + 0.2 * y / std::max(1, height - 1);
        for (int x = 0; x < width; ++x) {
            const double t = double(x) / std::max(1, width - 1);
            const auto level = [light](double v) { return int(std::lround(v * light)); };
            img.setPixel(x, y, qRgb(level(255 * t), level(255 * t), level(255 * (1 - t))));
        }
    }
    return img;
}

double rmsePercent(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    // n counts channel samples. If every pixel differs by 51 in one channel, the result is
    // sqrt(2601/3)/255, about 11.5; same-sized empty pictures give 0.
    const double n = 3.0 * a.width() * a.height();
    return n > 0 ? 100.0 * std::sqrt(sum / n) / 255.0 : 0;
}

int distinctColours(const QImage& img)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y) & 0xFFFFFF);
    return int(colours.size());
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // ASCII goes through keyClick. Any other character is sent as a click whose key code is
        // its upper-case code point, with the character as its text; for example 'é' is sent as
        // key 0xC9 with text "é".
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

const char* saveFailureName(SaveFailure failure)
{
    switch (failure) {
    case SaveFailure::DiskFull: return "full disk";
    case SaveFailure::ReadOnlyFolder: return "read-only folder";
    case SaveFailure::VanishedFolder: return "vanished folder";
    }
    // Reached only for a value outside the enum's three named cases.
    return "?";
}

namespace {

// Raises or lowers the calling thread's effective rights to pass over file
// permissions (root has them); false when they cannot be changed.
bool setPermissionOverride(bool on)
{
    // Version 3 of the interface takes two data words; both capabilities used here are below 32,
    // so only data[0] is changed. Pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on)
        data[0].effective |= bits & data[0].permitted;
    else
        data[0].effective &= ~bits;
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

FailingFolder::FailingFolder(const QString& folder, SaveFailure failure, qint64 fullAt)
    : m_folder(QDir::cleanPath(folder)), m_failure(failure)
{
    switch (failure) {
    case SaveFailure::DiskFull: {
        struct rlimit old {};
        if (getrlimit(RLIMIT_FSIZE, &old) != 0)
            return;
        m_oldLimit = old.rlim_cur;
        // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails with an
        // error instead of killing the test process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit drops to fullAt; the hard limit stays, so the destructor can raise
        // the soft limit again.
        small.rlim_cur = static_cast<rlim_t>(fullAt);
        m_active = setrlimit(RLIMIT_FSIZE, &small) == 0;
        break;
    }
    case SaveFailure::ReadOnlyFolder:
        if (!QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
            return;
        // Root passes over file permissions through its capabilities, so for root they are dropped
        // from the effective set; the failure counts as set up only if that worked.
        m_droppedCapabilities = geteuid() == 0;
        m_active = !m_droppedCapabilities || setPermissionOverride(false);
        break;
    case SaveFailure::VanishedFolder:
        // The folder's contents move along with it, and movedPath() finds them there.
        m_active = QDir().rename(m_folder, m_folder + QStringLiteral(".moved"));
        break;
    }
}

FailingFolder::~FailingFolder()
{
    switch (m_failure) {
    case SaveFailure::DiskFull: {
        struct rlimit lim {};
        getrlimit(RLIMIT_FSIZE, &lim);
        // The old soft limit is put back under the current hard limit, and then the old signal
        // handler.
        lim.rlim_cur = static_cast<rlim_t>(m_oldLimit);
        setrlimit(RLIMIT_FSIZE, &lim);
        std::signal(SIGXFSZ, m_oldHandler);
        break;
    }
    case SaveFailure::ReadOnlyFolder:
        if (m_droppedCapabilities)
            setPermissionOverride(true);
        // The folder gets owner read, write and execute back so it can be cleaned up; group and
        // others get no access.
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        break;
    case SaveFailure::VanishedFolder:
        // The folder stays moved: a save must not have made it again.
        break;
    }
}

QString FailingFolder::movedPath(const QString& fileName) const
{
    // Only a vanished folder has moved; for the other failures the file is still in the folder.
    const QString folder = m_failure == SaveFailure::VanishedFolder ? m_folder + QStringLiteral(".moved") : m_folder;
    return folder + QLatin1Char('/') + fileName;
}

} // namespace testutil
