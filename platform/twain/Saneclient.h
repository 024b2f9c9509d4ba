#pragma once
// The source manager's end of the scanner helper `quilsane` (see
// Saneproto.h): starts it, asks it, and ends it. No SANE call is made in the
// program's own process.
//
// Every wait on the helper has a limit. A helper that does not answer in
// time is killed (and reaped), as is one that sends what cannot be read or
// takes too long to end, or whose wait the user stopped;
// from then on every call fails at once and failure() says why. The next
// opening of the source manager starts a new helper.
#include "Saneproto.h"

#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sanedsm {

// One wait on the helper, at most timeoutMs: until its socket is ready (to
// read from, or to write to), or until `done` holds. With a socket, `done` is
// asked each time the socket is ready (it takes what is there), and the wait
// goes on until it holds; without one, it is asked every little while.
struct HelperWait {
    int fd = -1;
    bool forWriting = false;
    std::function<bool()> done;
    int timeoutMs = 0;
    QString what;  // what the program waits for, as the user would be told
};
enum class WaitOutcome { Ready, TimedOut, Stopped };
// Waits, doing nothing else meanwhile.
WaitOutcome waitQuietly(const HelperWait& wait);
// A way of waiting that may do more meanwhile (serve the program's windows)
// and may be stopped by the user.
using Waiter = std::function<WaitOutcome(const HelperWait&)>;

// How long the helper may take, in milliseconds.
struct HelperLimits {
    int replyMs = 30000;       // an answer to an ordinary request
    int listMs = 60000;        // looking for scanners (network backends take long)
    int openMs = 60000;        // opening a device (some load firmware first)
    int scanQuietMs = 120000;  // a scan delivering nothing (a lamp warming up)
    int cancelMs = 5000;       // a scan asked to stop
    int exitMs = 3000;         // SANE's own end and the helper's
};

class SaneClient {
public:
    // The status returned when the helper did not answer; SANE's are >= 0.
    static constexpr int kNoAnswer = -1;

    explicit SaneClient(const QString& program, const HelperLimits& limits = HelperLimits());
    ~SaneClient();  // ends the helper at once
    SaneClient(const SaneClient&) = delete;
    SaneClient& operator=(const SaneClient&) = delete;

    // How the calls below wait for their answers; quietly unless set. The
    // scan's own short waits, between which it asks whether to go on, are
    // always quiet. A call made while another waits fails at once.
    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }

    // Starts the helper and SANE in it; false (see failure()) when either fails.
    bool start();
    bool alive() const { return m_pid > 0; }
    // Why the helper is gone; empty while it runs.
    QString failure() const { return m_failure; }
    const HelperLimits& limits() const { return m_limits; }

    // Each returns the SANE status, or kNoAnswer.
    int devices(std::vector<saneproto::DeviceWire>* out);
    int open(const std::string& name);
    int options(std::vector<saneproto::OptionWire>* out);
    int getValue(int index, std::string* value);
    int setValue(int index, const std::string& value, int* info);
    // Closes the open device. Returns at once: whatever the device does
    // while it closes, the helper's next answer waits for it.
    void close();
    // Ends SANE and the helper. Returns at once: the helper ends by itself
    // in the background, and is killed when it takes longer than the limit.
    void finish();
    // Waits (up to timeoutMs) until the helpers that were finished have
    // ended; true when they all have. start() waits for them first, so a
    // device still being closed by one is free for the next.
    static bool waitForFinished(int timeoutMs);

    // For a scan's stream of messages.
    bool send(const std::string& message);
    enum class Wait { Message, Nothing, Gone };
    // The next message within timeoutMs; Gone when the helper ended (or
    // was ended because what it sent cannot be read, or because the user
    // stopped waiting). With `what`, the wait is the waiter's, telling it.
    Wait receive(int timeoutMs, std::string* body, const QString& what = QString());
    // Hands each message as it comes to `take` until `take` answers true
    // (Message), all within one wait of at most timeoutMs (Nothing when it
    // ran out first; Gone as above).
    Wait receiveUntil(int timeoutMs, const std::function<bool(std::string&)>& take,
                      const QString& what = QString());
    // Ends the helper, with the reason the user is told.
    void kill(const QString& why);

    static QString stoppedAnswering();
    static QString waitCancelled();

private:
    using Clock = std::chrono::steady_clock;
    // Waits through the waiter (quietly without `what`).
    WaitOutcome waitFor(HelperWait wait);
    bool sendBy(const std::string& message, Clock::time_point deadline, const QString& what);
    // Sends a request and waits for its reply (the same code) within timeoutMs.
    bool call(const std::string& request, int timeoutMs, const QString& what, std::string* reply);
    void end(const QString& why);

    QString m_program;
    HelperLimits m_limits;
    Waiter m_waiter;
    bool m_waiting = false;
    pid_t m_pid = 0;
    int m_fd = -1;
    saneproto::Framer m_framer;
    QString m_failure;
};

} // namespace sanedsm
