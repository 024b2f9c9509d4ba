#pragma once
// A private CUPS scheduler for printing tests: its own configuration, spool,
// logs and socket under a temporary folder, started in the foreground as a
// child of the test and stopped when the object goes. Queues are cups-pdf
// printers, each writing the PDF files it receives into a folder of its own.
//
// Each server and each queue has names of its own, so tests running in
// parallel never share one. The program under test is pointed at the server
// through CUPS_SERVER and the client library's own setting.
//
// A machine where such a scheduler cannot run (no cupsd or cups-pdf, not
// root, which the cups-pdf backend and its configuration need) gives a
// reason instead; tests skip with it:
//     CupsServer cups;
//     if (!cups.running()) GTEST_SKIP() << cups.reason().toStdString();
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testutil {

class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool running() const { return m_running; }
    // Why the server is not running.
    QString reason() const { return m_reason; }
    // The local socket the server listens on.
    QString socketPath() const;

    // Adds a cups-pdf queue whose default paper is `defaultPaper` (a paper
    // name of the driver, "A4" or "Letter"); returns its name, or an empty
    // string (and a failure of the current test) when it cannot be made.
    QString addPdfQueue(const QString& defaultPaper);
    // The folder a queue writes its PDF files into.
    QString outputFolder(const QString& queue) const;
    // Makes a queue refuse new jobs, with `reason` as the printer's message.
    bool rejectJobs(const QString& queue, const QString& reason);
    // Stops a queue (it still takes jobs and holds them), with `reason` as
    // the printer's message.
    bool stopQueue(const QString& queue, const QString& reason);

    // The ids of the jobs a queue was sent, oldest first.
    QList<int> jobs(const QString& queue) const;
    // Waits until the queue holds no pending or processing job and has
    // written `count` PDF files; returns those files, oldest first (fewer
    // when the wait timed out).
    QStringList waitForPdfs(const QString& queue, int count, int timeoutMs = 60000) const;
    // The attributes of a job as the scheduler reports them (name -> value
    // as text; a set of values is joined with commas).
    QMap<QString, QString> jobAttributes(int jobId) const;

private:
    bool start();
    QString run(const QString& program, const QStringList& args, bool* ok = nullptr) const;
    QString path(const QString& name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_cupsd;
    bool m_running = false;
    QString m_reason;
    QString m_id;
    int m_queues = 0;
    QStringList m_driverConfigs; // per-queue cups-pdf configurations written
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

} // namespace testutil
