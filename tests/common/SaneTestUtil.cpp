/*
 * Helpers for SANE scanning tests. SaneConfig writes the test backend's configuration into one
 * process-wide folder named by SANE_CONFIG_DIR. It can also switch to a stall backend loaded
 * through LD_LIBRARY_PATH, writing that backend's device into the registry. scanReference runs
 * scanimage and cuts a PNM picture from its output: pnmFileSize tells when the picture is whole,
 * readPnm turns it into an image, and expectSamePixels compares such images pixel by pixel.
 * Watchdog ends the process when a call does not come back, and the when* helpers poll with a
 * timer so a test can act on windows while the event loop runs.
 */
#include "SaneTestUtil.h"

#include "Registry.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sanetest {

// The device the stall backend is selected by; useStallBackend writes it as the scanning device in
// the registry.
const char* const kStallDevice = "quilstall:stall";

namespace {

// The header of a PNM file: kind, size, largest sample, where the samples start.
struct PnmHeader {
    QByteArray magic;
    int width = 0, height = 0, maxval = 0;
    qint64 dataAt = 0;
};

// False while the header is not whole.
bool readPnmHeader(const QByteArray& bytes, PnmHeader* h)
{
    int pos = 0;
    bool whole = true;
    // Skips whitespace and #-comments, then reads up to the next whitespace; running into the end
    // of bytes marks the header as possibly incomplete.
    auto token = [&]() -> QByteArray {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (QChar(bytes[pos]).isSpace()) {
                ++pos;
            } else {
                break;
            }
        }
        int start = pos;
        while (pos < bytes.size() && !QChar(bytes[pos]).isSpace())
            ++pos;
        if (pos >= bytes.size())
            whole = false; // the token may go on
        return bytes.mid(start, pos - start);
    };
    h->magic = token();
    h->width = token().toInt();
    h->height = token().toInt();
    // P4 is a bitmap with no largest-sample field, so maxval becomes 1 and no token is read.
    h->maxval = h->magic == "P4" ? 1 : token().toInt();
    // One whitespace after the last number, then the samples.
    h->dataAt = pos + 1;
    // E.g. "P6\n4 2\n255\n" is 11 bytes: pos stops at 10 on the newline after 255, and dataAt is
    // 11, so the header counts as whole with no sample yet; without the final newline, whole would
    // be false.
    return whole && h->dataAt <= bytes.size();
}

} // namespace

// SANE reads the configuration folder's name once in a process and keeps
// it, so every configuration of the process lives in the same folder.
QTemporaryDir& SaneConfig::folder()
{
    // Created on first use and removed when the process exits.
    static QTemporaryDir dir;
    return dir;
}

// Saves the earlier SANE_CONFIG_DIR, writes dll.conf and test.conf for the test backend, and only
// then points SANE at the folder.
SaneConfig::SaneConfig()
{
    m_previous = qgetenv("SANE_CONFIG_DIR");
    setBackends({"test"});
    write({});
    qputenv("SANE_CONFIG_DIR", folder().path().toLocal8Bit());
}

SaneConfig::~SaneConfig()
{
    // Undoes the stall backend's library path and registry device, then restores SANE_CONFIG_DIR;
    // a null saved value means the variable was unset.
    if (m_stall)
        useTestBackend();
    if (m_previous.isNull())
        qunsetenv("SANE_CONFIG_DIR");
    else
        qputenv("SANE_CONFIG_DIR", m_previous);
}

void SaneConfig::write(const QStringList& extra)
{
    // Two devices, 25 dpi and the colour pattern; these lines always come first, with the extra
    // directives after them.
    QStringList lines = {"number_of_devices 2", "resolution 25.0", "test-picture \"Color pattern\""};
    writeExactly(lines + extra);
}

void SaneConfig::writeExactly(const QStringList& lines)
{
    // One entry per line, with a final newline.
    testutil::writeFile(folder().filePath("test.conf"), lines.join('\n').toUtf8() + '\n');
}

void SaneConfig::setBackends(const QStringList& backends)
{
    testutil::writeFile(folder().filePath("dll.conf"), backends.join('\n').toUtf8() + '\n');
}

// Scans on the given device with PNM output and the extra options, giving the picture the program
// under test should reproduce.
QImage SaneConfig::reference(const QStringList& options, const QString& device) const
{
    return scanReference(QStringList{"-d", device, "--format=pnm"} + options);
}

void SaneConfig::useStallBackend(const QStringList& directives)
{
    // The library path is saved and extended only on the first switch, so repeated calls neither
    // prepend the fake SANE folder twice nor lose the original value.
    if (!m_stall) {
        m_libraryPath = qgetenv("LD_LIBRARY_PATH");
        QByteArray path = QByteArray(QUIL_FAKE_SANE_DIR);
        if (!m_libraryPath.isEmpty())
            path += ':' + m_libraryPath;
        qputenv("LD_LIBRARY_PATH", path);
        m_stall = true;
    }
    QFile::remove(folder().filePath("quilstall.once"));
    testutil::writeFile(folder().filePath("quilstall.conf"), directives.join('\n').toUtf8() + '\n');
    setBackends({"quilstall"});
    // Points the scanning device setting at the stall device; nothing is written when the key
    // cannot be opened.
    reg::Registry r;
    if (r.openKey(QStringLiteral("\\Software\\Quillane\\Scanning"), true))
        r.writeString(QStringLiteral("Device"), QString::fromLatin1(kStallDevice));
}

void SaneConfig::useTestBackend()
{
    // The library path and the device setting are restored only when the stall backend was in use;
    // dll.conf goes back to the test backend either way.
    if (m_stall) {
        if (m_libraryPath.isNull())
            qunsetenv("LD_LIBRARY_PATH");
        else
            qputenv("LD_LIBRARY_PATH", m_libraryPath);
        m_stall = false;
        reg::Registry r;
        if (r.openKey(QStringLiteral("\\Software\\Quillane\\Scanning"), true))
            r.writeString(QStringLiteral("Device"), QString());
    }
    setBackends({"test"});
}

// Expected total size of the PNM whose start is given, or -1 while the header is incomplete or of
// an unhandled kind. E.g. a P6 of 10 by 4 with maxval 255 and a 15-byte header gives 15 + 10*4*3 =
// 135. A P4 row rounds up to whole bytes, so a bitmap 10 pixels wide takes 2 bytes per row.
qint64 pnmFileSize(const QByteArray& start)
{
    PnmHeader h;
    if (!readPnmHeader(start, &h) || h.width <= 0 || h.height <= 0 || h.maxval <= 0)
        return -1;
    qint64 bytesPerSample = h.maxval > 255 ? 2 : 1;
    qint64 samples;
    if (h.magic == "P4")
        return h.dataAt + (qint64(h.width) + 7) / 8 * h.height;
    if (h.magic == "P5")
        samples = qint64(h.width) * h.height;
    else if (h.magic == "P6")
        samples = qint64(h.width) * h.height * 3;
    else
        return -1;
    return h.dataAt + samples * bytesPerSample;
}

// Tries up to runs times, each time reading output until pnmFileSize says the picture is complete,
// the process ends or runMs passes. Bytes past the picture are cut off. Failures of all runs are
// gathered into one test failure; scanimage not starting fails at once.
QImage scanReference(const QStringList& arguments, int runMs, int runs)
{
    QStringList failures;
    for (int run = 0; run < runs; ++run) {
        QProcess p;
        p.start(QStringLiteral("scanimage"), arguments);
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start scanimage";
            return {};
        }
        QDeadlineTimer deadline(runMs);
        QByteArray out;
        QString failure;
        for (;;) {
            out += p.readAllStandardOutput();
            qint64 size = pnmFileSize(out);
            if (size >= 0 && out.size() >= size) {
                // The picture is whole: what scanimage does after it does not matter.
                p.kill();
                p.waitForFinished(10000);
                return readPnm(out.left(size));
            }
            // Output still buffered after the process ended is read once more before the run
            // counts as having no whole picture.
            if (p.state() == QProcess::NotRunning) {
                out += p.readAllStandardOutput();
                if (size = pnmFileSize(out); size >= 0 && out.size() >= size)
                    return readPnm(out.left(size));
                failure = QStringLiteral("ended without a whole picture (exit %1): %2")
                              .arg(p.exitCode())
                              .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
                break;
            }
            if (deadline.hasExpired()) {
                p.kill();
                p.waitForFinished(10000);
                failure = QStringLiteral("no whole picture within %1 ms (%2 bytes)").arg(runMs).arg(out.size());
                break;
            }
            // Waits at most a second at a time, so the deadline and the process state are checked
            // again even when no data arrives.
            p.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        }
        failures << QStringLiteral("run %1: %2").arg(run + 1).arg(failure);
    }
    ADD_FAILURE() << "scanimage " << arguments.join(' ').toStdString() << " gave no picture:\n"
                  << failures.join('\n').toStdString();
    return {};
}

// Shared by the object and its thread and kept on the heap; the destructor joins the thread before
// freeing it.
struct Watchdog::State {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(int seconds, const char* what) : m_state(new State)
{
    State* st = m_state;
    std::string text = what;
    // The predicate also covers a finish that comes before the wait begins, and spurious wakeups.
    // On timeout, _Exit ends the whole process without running destructors, so a hung call cannot
    // hold up the test run.
    st->thread = std::thread([st, seconds, text] {
        std::unique_lock<std::mutex> lock(st->lock);
        if (!st->done.wait_for(lock, std::chrono::seconds(seconds), [st] { return st->finished; })) {
            std::fprintf(stderr, "FAILED: %s did not come back within %d s\n", text.c_str(), seconds);
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

// finished is set under the lock so the waiting thread sees it, then the thread is woken and
// joined before the state it reads is deleted.
Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->finished = true;
    }
    m_state->done.notify_all();
    m_state->thread.join();
    delete m_state;
}

// Decodes P4, P5 or P6 into RGB32. Any other kind, a bad header, or fewer sample bytes than width
// and height need gives a null image. Whether the header was whole is not checked here; the size
// checks take its place.
QImage readPnm(const QByteArray& bytes)
{
    PnmHeader h;
    readPnmHeader(bytes, &h);
    QByteArray magic = h.magic;
    int width = h.width;
    int height = h.height;
    int maxval = h.maxval;
    qint64 pos = h.dataAt;
    if (width <= 0 || height <= 0 || maxval <= 0 || pos > bytes.size())
        return {};
    int bytesPerSample = maxval > 255 ? 2 : 1;
    QImage image(width, height, QImage::Format_RGB32);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData()) + pos;
    qint64 left = bytes.size() - pos;
    // Reading only the high byte of a two-byte sample scales a 16-bit value down to 8 bits.
    auto sample = [&](qint64 index) -> int { return p[index * bytesPerSample]; }; // high byte first
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (magic == "P4") {
                qint64 rowBytes = (width + 7) / 8;
                if (rowBytes * height > left)
                    return {};
                // A set bit is black, and bits run from the most significant one, e.g. x = 9 reads
                // bit 6 of the row's second byte.
                bool black = (p[rowBytes * y + x / 8] >> (7 - x % 8)) & 1;
                image.setPixel(x, y, black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            } else if (magic == "P5") {
                if (qint64(width) * height * bytesPerSample > left)
                    return {};
                int v = sample(qint64(y) * width + x);
                image.setPixel(x, y, qRgb(v, v, v));
            } else if (magic == "P6") {
                if (qint64(width) * height * 3 * bytesPerSample > left)
                    return {};
                qint64 i = (qint64(y) * width + x) * 3;
                image.setPixel(x, y, qRgb(sample(i), sample(i + 1), sample(i + 2)));
            } else {
                return {};
            }
        }
    }
    return image;
}

// Stops at once on a null image or a size mismatch; otherwise counts differing pixels and reports
// the first one with both colours in hex.
void expectSamePixels(const QImage& actual, const QImage& expected)
{
    ASSERT_FALSE(actual.isNull());
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(actual.size(), expected.size());
    QImage a = actual.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != expected.pixel(x, y)) {
                if (differing++ == 0)
                    first = QStringLiteral("(%1, %2): %3 instead of %4")
                                .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16);
            }
    EXPECT_EQ(differing, 0) << "first at " << first.toStdString();
    // The pattern is not one flat colour: the comparison means something.
    bool varied = false;
    for (int y = 0; y < a.height() && !varied; ++y)
        for (int x = 0; x < a.width() && !varied; ++x)
            varied = a.pixel(x, y) != a.pixel(0, 0);
    EXPECT_TRUE(varied);
}

// First visible top-level widget with that object name, or null.
QWidget* visibleWindow(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return w;
    return nullptr;
}

// Polls every 10 ms on the event loop. The first time condition holds, the timer is stopped and
// scheduled for deletion before act runs, so act runs once. Until then the parentless timer keeps
// polling.
void whenTrue(std::function<bool()> condition, std::function<void()> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, act] {
        if (condition()) {
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start(10);
}

void whenWaitingFor(const QString& text, std::function<void(QWidget*)> act)
{
    // Matches only while the wait window's waitText label shows exactly text; act gets the window
    // from a fresh lookup.
    auto waiting = [text]() -> QWidget* {
        QWidget* w = visibleWindow("scannerWaitWindow");
        auto* label = w ? w->findChild<QLabel*>("waitText") : nullptr;
        return label && label->text() == text ? w : nullptr;
    };
    whenTrue([waiting] { return waiting() != nullptr; },
             [waiting, act] {
                 if (QWidget* w = waiting())
                     act(w);
             });
}

void whenVisible(const char* objectName, std::function<void(QWidget*)> act)
{
    // Copied so the lambdas own the name rather than the caller's pointer, which they use long
    // after this call returns.
    QByteArray name(objectName);
    whenTrue([name] { return visibleWindow(name.constData()) != nullptr; },
             [name, act] {
                 if (QWidget* w = visibleWindow(name.constData()))
                     act(w);
             });
}

} // namespace sanetest
