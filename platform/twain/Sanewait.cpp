// Waiting on the scanner helper with the program's windows served.
#include "Sanewait.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <memory>

namespace sanedsm {

namespace {

// How often a condition (rather than the helper's socket) is looked at.
constexpr int kConditionPollMs = 20;

// Stops the wait when the program is asked to end; the request goes on.
class QuitWatch : public QObject {
public:
    explicit QuitWatch(std::function<void()> onQuit) : m_onQuit(std::move(onQuit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            m_onQuit();
        return false;
    }

private:
    std::function<void()> m_onQuit;
};

// The window of a longer wait: what is awaited, and Cancel (closing the
// window is cancelling too).
class WaitWindow : public QDialog {
public:
    explicit WaitWindow(const QString& what, QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("scannerWaitWindow"));
        setWindowTitle(QStringLiteral("Scanner"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* text = new QLabel(what, this);
        text->setObjectName(QStringLiteral("waitText"));
        text->setMinimumWidth(260);
        layout->addWidget(text);
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setDefault(true);
        row->addWidget(cancel);
        layout->addLayout(row);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
};

} // namespace

WaitOutcome waitServingWindows(const HelperWait& wait, QWidget* near)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()
        || wait.timeoutMs <= kUnseenWaitMs)
        return waitQuietly(wait);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait.timeoutMs);

    HelperWait first = wait;
    first.timeoutMs = kUnseenWaitMs;
    const WaitOutcome early = waitQuietly(first);
    if (early != WaitOutcome::TimedOut)
        return early;

    bool ended = false;
    WaitOutcome outcome = WaitOutcome::TimedOut;
    auto finish = [&](WaitOutcome o) {
        if (!ended) {
            ended = true;
            outcome = o;
        }
    };

    WaitWindow window(wait.what);
    QObject::connect(&window, &QDialog::rejected, [&] { finish(WaitOutcome::Stopped); });
    std::unique_ptr<QSocketNotifier> notifier;
    if (wait.fd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(
            wait.fd, wait.forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
            if (ended)
                return;
            if (!wait.done || wait.done())
                finish(WaitOutcome::Ready);
            else if (Clock::now() >= deadline)
                finish(WaitOutcome::TimedOut); // a helper that keeps sending is held to the limit too
        });
    }
    QTimer condition;
    if (wait.done && wait.fd < 0) {
        QObject::connect(&condition, &QTimer::timeout, [&] {
            if (wait.done())
                finish(WaitOutcome::Ready);
        });
        condition.start(kConditionPollMs);
    }
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // not before the limit: the wait would go on unseen
    QObject::connect(&limit, &QTimer::timeout, [&] { finish(WaitOutcome::TimedOut); });
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    limit.start(int(std::max<long long>(left, 0)));
    QuitWatch quit([&] { finish(WaitOutcome::Stopped); });
    app->installEventFilter(&quit);

    // Over the window the user was working in, and kept above it (without
    // belonging to it, which may go while the wait goes on).
    window.adjustSize();
    QWidget* under = QApplication::activeModalWidget();
    if (!under && near)
        under = near->window();
    if (!under)
        under = QApplication::activeWindow();
    if (under && under->isVisible()) {
        window.move(under->frameGeometry().center() - window.rect().center());
        window.winId();
        if (window.windowHandle() && under->windowHandle())
            window.windowHandle()->setTransientParent(under->windowHandle());
    }
    window.show();
    window.raise();
    window.activateWindow();

    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    app->removeEventFilter(&quit);
    window.hide();
    return outcome;
}

} // namespace sanedsm
