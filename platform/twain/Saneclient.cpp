// Starting, asking and ending the scanner helper, every wait with a limit.
#include "Saneclient.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn below, so the helper gets this program's own environment.
extern char** environ;

namespace sanedsm {

namespace {

using Clock = std::chrono::steady_clock;

// How long a killed helper may take to be reaped before it is left for later.
constexpr int kReapMs = 2000;

// Helpers killed but not yet reaped (a process stuck in the kernel dies late);
// reaped without waiting whenever another helper starts or ends. Never
// destroyed: a background thread may still use it as the program ends.
struct Orphans {
    // Guards `pids`: killAndReap runs on the caller's thread and on finish()'s background threads,
    // and both may add or remove entries.
    std::mutex lock;
    std::vector<pid_t> pids;
};

Orphans& orphans()
{
    // Created once and never deleted, so it outlives static destruction. The function-local static
    // is initialised once even when several threads call this first.
    static auto* o = new Orphans;
    return *o;
}

// Whether the process has ended and was reaped (or is not ours to reap).
bool reaped(pid_t pid)
{
    // waitpid with WNOHANG returns 0 while the process still runs and the pid once it is reaped.
    // EINTR is retried. ECHILD (not a child, or already reaped) also counts as done, so such a pid
    // leaves the orphan list instead of staying there forever.
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r == pid || (r < 0 && errno == ECHILD);
}

void reapOrphans()
{
    Orphans& o = orphans();
    std::lock_guard<std::mutex> lock(o.lock);
    // reaped() is the predicate, so each test also reaps. Every orphan that has ended since is
    // collected and dropped in this one pass.
    o.pids.erase(std::remove_if(o.pids.begin(), o.pids.end(), reaped), o.pids.end());
}

// Kills the process and waits (a limited time) for it to end.
void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    // Checks every millisecond for up to kReapMs (2000 ms). The SIGKILL above cannot be caught, so
    // only a process stuck in the kernel outlives this loop.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReapMs);
    while (!reaped(pid)) {
        if (Clock::now() >= deadline) {
            // Still not reaped at the limit: the pid is kept so that a later reapOrphans (at the
            // next start, or after the next successful reap) collects it.
            Orphans& o = orphans();
            std::lock_guard<std::mutex> lock(o.lock);
            o.pids.push_back(pid);
            return;
        }
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    // This one is reaped; earlier orphans are swept in the same go.
    reapOrphans();
}

// Helpers that were asked to end and are ending in the background. Never
// destroyed: a background thread may still use it as the program ends.
struct Finishing {
    std::mutex lock;
    std::condition_variable ended;
    // Number of finish() threads still running; raised before each thread starts and lowered as it
    // ends. waitForFinished waits for it to reach 0.
    int count = 0;
};

Finishing& finishing()
{
    static auto* f = new Finishing;
    return *f;
}

int msLeft(Clock::time_point deadline)
{
    // Milliseconds to the deadline, clamped to 0..one day so the int cast cannot overflow. A
    // deadline 1500 ms ahead gives 1500; one 20 ms past gives 0, so poll returns at once.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 24 * 3600 * 1000LL));
}

QString endedText()
{
    return QStringLiteral("The scanner helper program ended unexpectedly.");
}

QString unreadableText()
{
    return QStringLiteral("The scanner helper program sent an answer this program cannot read.");
}

// What the program waits for, as the user is told while it takes long.
QString waitingText()
{
    return QStringLiteral("Waiting for the scanner...");
}

} // namespace

WaitOutcome waitQuietly(const HelperWait& wait)
{
    // A negative limit counts as 0. `done` is still asked once before the limit is checked.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, wait.timeoutMs));
    for (;;) {
        // Without a socket there is nothing to poll: `done` is asked every 5 ms until it holds or
        // the deadline passes.
        if (wait.fd < 0) {
            if (wait.done && wait.done())
                return WaitOutcome::Ready;
            if (Clock::now() >= deadline)
                return WaitOutcome::TimedOut;
            const timespec pause{0, 5000000};
            ::nanosleep(&pause, nullptr);
            continue;
        }
        pollfd p{wait.fd, short(wait.forWriting ? POLLOUT : POLLIN), 0};
        int ready = ::poll(&p, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return WaitOutcome::TimedOut;
        // An error is for the reading or writing that follows to tell.
        if (!wait.done || wait.done())
            return WaitOutcome::Ready;
        // `done` was asked but did not hold (for example, only part of a message had come), so the
        // loop polls again with the time that is left.
        if (Clock::now() >= deadline)
            return WaitOutcome::TimedOut;
    }
}

QString SaneClient::stoppedAnswering()
{
    return QStringLiteral("The scanner stopped answering.");
}

QString SaneClient::waitCancelled()
{
    return QStringLiteral("Waiting for the scanner was cancelled.");
}

WaitOutcome SaneClient::waitFor(HelperWait wait)
{
    // Without a text to show, or without a waiter, the wait is quiet. m_waiting is raised for the
    // waiter's whole wait: sendBy, receiveUntil and finish refuse to run while it is set, so a
    // call made from something the waiter serves fails at once.
    if (wait.what.isEmpty() || !m_waiter)
        return waitQuietly(wait);
    m_waiting = true;
    WaitOutcome outcome = m_waiter(wait);
    m_waiting = false;
    return outcome;
}

SaneClient::SaneClient(const QString& program, const HelperLimits& limits) : m_program(program), m_limits(limits)
{
}

SaneClient::~SaneClient()
{
    end(QString());
}

bool SaneClient::start()
{
    reapOrphans();
    // A helper that is already running is kept; no second one is started.
    if (m_pid > 0)
        return true;
    m_failure.clear();
    // A helper still closing a device would keep it from this one.
    if (!waitForFinished(0)) {
        // Limit with the default limits: 3000 + 2000 + 1000 = 6000 ms. That covers a background
        // thread's wait for the helper to exit, its kill-and-reap, and a margin. Only a user's
        // Stop fails start(); running out of time goes on regardless.
        HelperWait finished;
        finished.done = [] { return waitForFinished(0); };
        finished.timeoutMs = m_limits.exitMs + kReapMs + 1000;
        finished.what = QStringLiteral("Waiting for the scanner to close...");
        if (waitFor(finished) == WaitOutcome::Stopped) {
            m_failure = waitCancelled();
            return false;
        }
    }
    // A fresh framer, so no bytes left over from an earlier helper are taken as part of this one's
    // answers.
    m_framer = saneproto::Framer();
    const QByteArray path = QFile::encodeName(m_program);
    auto cannotStart = [this](int error) {
        m_failure = QStringLiteral("The scanner helper program %1 cannot be started: %2.")
                        .arg(m_program, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    };

    int sv[2];
    // Both ends are close-on-exec, so neither leaks into other programs started later. The
    // helper's end reaches it only through the dup2 to descriptor 3.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return cannotStart(errno);
    // The helper's end goes to its descriptor 3; moved above 3 first, so
    // that the copy to 3 is a real one (which clears close-on-exec).
    int child = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
    // errno is saved before close(), which may change it.
    const int dupError = errno;
    ::close(sv[1]);
    if (child < 0) {
        ::close(sv[0]);
        return cannotStart(dupError);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1); // whatever a backend prints goes to the error output
    posix_spawn_file_actions_adddup2(&actions, child, 3);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // In the child, every descriptor from 4 up is closed. This is done only with glibc 2.34 or
    // later.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The helper starts with no signal blocked and every signal at its default action, whatever
    // this process has set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    // The path is run as given, with no PATH search. posix_spawn returns its error number rather
    // than setting errno, hence cannotStart(spawned).
    int spawned = posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(child);
    if (spawned != 0) {
        ::close(sv[0]);
        return cannotStart(spawned);
    }
    m_pid = pid;
    m_fd = sv[0];
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);

    std::string reply;
    if (!call(saneproto::Writer(saneproto::Init).message(), m_limits.replyMs,
              QStringLiteral("Starting the scanner..."), &reply))
        return false;
    saneproto::Reader r(reply);
    r.code();
    // The Init reply is the code followed by a 32-bit status. A reply too short to hold them fails
    // r.ok().
    int status = r.i32();
    if (!r.ok()) {
        kill(unreadableText());
        return false;
    }
    // The helper answered but SANE did not start, so the helper is ended with that reason.
    if (status != 0) {
        end(QStringLiteral("The scanner library cannot be started."));
        return false;
    }
    return true;
}

void SaneClient::end(const QString& why)
{
    // The socket is closed before the kill. m_failure keeps the first reason given; an empty `why`
    // sets nothing and logs nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        killAndReap(m_pid);
        m_pid = 0;
        if (m_failure.isEmpty())
            m_failure = why;
        if (!why.isEmpty())
            qWarning("Scanner helper ended: %s", qPrintable(why));
    }
}

void SaneClient::kill(const QString& why)
{
    end(why);
}

bool SaneClient::sendBy(const std::string& message, Clock::time_point deadline, const QString& what)
{
    // Nothing is sent while it waits: asked again then (by something the
    // waiter served), the answer that comes belongs to the first request.
    if (m_pid <= 0 || m_waiting)
        return false;
    // Bytes sent so far; a partial send goes on from there.
    size_t at = 0;
    while (at < message.size()) {
        ssize_t n = ::send(m_fd, message.data() + at, message.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            HelperWait writable;
            writable.fd = m_fd;
            writable.forWriting = true;
            writable.timeoutMs = msLeft(deadline);
            writable.what = what;
            // No time left skips the wait and counts as timed out.
            switch (writable.timeoutMs == 0 ? WaitOutcome::TimedOut : waitFor(writable)) {
            case WaitOutcome::Ready:
                continue;
            case WaitOutcome::TimedOut:
                kill(stoppedAnswering());
                return false;
            case WaitOutcome::Stopped:
                kill(waitCancelled());
                return false;
            }
        }
        // A send that returns 0, or any other error (such as EPIPE, kept from being a signal by
        // MSG_NOSIGNAL), means the helper is gone.
        end(endedText());
        return false;
    }
    return true;
}

bool SaneClient::send(const std::string& message)
{
    return sendBy(message, Clock::now() + std::chrono::milliseconds(m_limits.replyMs), waitingText());
}

SaneClient::Wait SaneClient::receive(int timeoutMs, std::string* body, const QString& what)
{
    return receiveUntil(
        timeoutMs,
        [body](std::string& message) {
            *body = std::move(message);
            return true;
        },
        what);
}

SaneClient::Wait SaneClient::receiveUntil(int timeoutMs, const std::function<bool(std::string&)>& take,
                                          const QString& what)
{
    // The deadline is fixed at entry, so handing out messages and reading share one limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    if (m_waiting || m_pid <= 0)
        return Wait::Gone;
    bool enough = false;
    bool ended = false;
    // The whole messages that are here, to `take`; true when the wait is over.
    auto handOut = [&] {
        std::string message;
        while (!enough && m_framer.next(&message))
            enough = take(message);
        return enough || m_framer.broken();
    };
    // Messages buffered by an earlier read are handed out first, without touching the socket.
    if (!handOut()) {
        HelperWait readable;
        readable.fd = m_fd;
        readable.timeoutMs = msLeft(deadline);
        readable.what = what;
        // Whatever comes is taken as it comes, within the one wait.
        readable.done = [&] {
            char buffer[65536];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_framer.append(buffer, size_t(n));
                return handOut();
            }
            // The peer closed (0) or a hard error occurred. EAGAIN and EINTR only mean nothing is
            // there yet, so the wait goes on.
            ended = n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
            return ended;
        };
        switch (waitFor(readable)) {
        case WaitOutcome::Ready:
            break;
        case WaitOutcome::TimedOut:
            return Wait::Nothing;
        case WaitOutcome::Stopped:
            kill(waitCancelled());
            return Wait::Gone;
        }
    }
    // Order of the checks: a taken message wins, then unreadable data, and otherwise the Ready
    // came from the socket ending.
    if (enough)
        return Wait::Message;
    if (m_framer.broken()) {
        kill(unreadableText());
        return Wait::Gone;
    }
    end(endedText());
    return Wait::Gone;
}

bool SaneClient::call(const std::string& request, int timeoutMs, const QString& what, std::string* reply)
{
    // One deadline covers both sending and receiving. With replyMs 30000, a send that takes 100 ms
    // leaves about 29900 ms for the reply.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!sendBy(request, deadline, what))
        return false;
    switch (receive(msLeft(deadline), reply, what)) {
    case Wait::Message:
        // Only the reply to this request can come now.
        if (reply->empty() || uint8_t((*reply)[0]) != uint8_t(request[4])) {
            kill(unreadableText());
            return false;
        }
        return true;
    case Wait::Nothing:
        kill(stoppedAnswering());
        return false;
    // The helper is already ended, and its reason recorded.
    case Wait::Gone:
        return false;
    }
    return false;
}

int SaneClient::devices(std::vector<saneproto::DeviceWire>* out)
{
    // Cleared first, so a failed call leaves `out` empty.
    out->clear();
    std::string reply;
    if (!call(saneproto::Writer(saneproto::Devices).message(), m_limits.listMs,
              QStringLiteral("Looking for scanners..."), &reply))
        return kNoAnswer;
    int32_t status = 0;
    if (!saneproto::readDevicesReply(reply, &status, out)) {
        kill(unreadableText());
        return kNoAnswer;
    }
    return status;
}

int SaneClient::open(const std::string& name)
{
    std::string reply;
    if (!call(saneproto::Writer(saneproto::Open).bytes(name).message(), m_limits.openMs,
              QStringLiteral("Opening the scanner..."), &reply))
        return kNoAnswer;
    saneproto::Reader r(reply);
    r.code();
    int status = r.i32();
    // The reply must end right after the status; extra or missing bytes count as unreadable.
    if (!r.atEnd()) {
        kill(unreadableText());
        return kNoAnswer;
    }
    return status;
}

int SaneClient::options(std::vector<saneproto::OptionWire>* out)
{
    out->clear();
    std::string reply;
    if (!call(saneproto::Writer(saneproto::Options).message(), m_limits.replyMs, waitingText(), &reply))
        return kNoAnswer;
    int32_t status = 0;
    if (!saneproto::readOptionsReply(reply, &status, out)) {
        kill(unreadableText());
        return kNoAnswer;
    }
    return status;
}

int SaneClient::getValue(int index, std::string* value)
{
    value->clear();
    std::string reply;
    if (!call(saneproto::Writer(saneproto::Get).i32(index).message(), m_limits.replyMs, waitingText(), &reply))
        return kNoAnswer;
    saneproto::Reader r(reply);
    r.code();
    int status = r.i32();
    *value = r.bytes();
    if (!r.atEnd()) {
        // No partial value is left to the caller when the reply cannot be read.
        value->clear();
        kill(unreadableText());
        return kNoAnswer;
    }
    return status;
}

int SaneClient::setValue(int index, const std::string& value, int* info)
{
    std::string reply;
    if (!call(saneproto::Writer(saneproto::Set).i32(index).bytes(value).message(), m_limits.replyMs,
              waitingText(), &reply))
        return kNoAnswer;
    saneproto::Reader r(reply);
    r.code();
    int status = r.i32();
    int got = r.i32();
    if (!r.atEnd()) {
        kill(unreadableText());
        return kNoAnswer;
    }
    // `info` is written only for a reply that could be read.
    if (info)
        *info = got;
    return status;
}

void SaneClient::close()
{
    // Sent with send()'s limit and nothing read back, so no answer is awaited here.
    send(saneproto::Writer(saneproto::Close).message());
}

void SaneClient::finish()
{
    // Not during another wait (see waitFor), and nothing to do without a helper.
    if (m_pid <= 0 || m_waiting)
        return;
    const int exitMs = m_limits.exitMs;
    if (!sendBy(saneproto::Writer(saneproto::Exit).message(), Clock::now() + std::chrono::milliseconds(exitMs),
                waitingText())) {
        // The Exit message could not be sent, so the helper is ended at once. The failure text is
        // set below either way.
        end(QString());
    } else {
        // The helper ends by itself, its end of the socket closing as it
        // does; one that is still there at the limit is killed.
        pid_t pid = m_pid;
        int fd = m_fd;
        m_pid = 0;
        m_fd = -1;
        Finishing& f = finishing();
        {
            std::lock_guard<std::mutex> lock(f.lock);
            // Raised before the thread exists, so a waitForFinished called meanwhile cannot miss
            // it.
            ++f.count;
        }
        std::thread([pid, fd, exitMs] {
            const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(exitMs);
            bool ended = false;
            // Reads and drops whatever the helper still sends, until end of file, a hard error, or
            // the limit.
            while (!ended) {
                pollfd p{fd, POLLIN, 0};
                int ready = ::poll(&p, 1, msLeft(deadline));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0)
                    break;
                char buffer[4096];
                ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
            }
            ::close(fd);
            if (!ended)
                qWarning("Scanner helper ended: it did not end by itself within %d ms.", exitMs);
            // Runs even when the helper ended by itself: it reaps it, and otherwise kills it.
            killAndReap(pid);
            Finishing& f = finishing();
            {
                std::lock_guard<std::mutex> lock(f.lock);
                --f.count;
            }
            // Notified after the count is lowered under the lock, so a waiter wakes to the new
            // count.
            f.ended.notify_all();
        }).detach();
    }
    m_failure = QStringLiteral("The scanner has been closed.");
}

bool SaneClient::waitForFinished(int timeoutMs)
{
    Finishing& f = finishing();
    std::unique_lock<std::mutex> lock(f.lock);
    // True as soon as no thread is left, at once when none is running. With a limit of 0, the
    // count is checked just once.
    return f.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&f] { return f.count == 0; });
}

} // namespace sanedsm
