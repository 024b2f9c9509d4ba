/*
 * Runs a private CUPS scheduler for tests. start() checks for the tools, the cups-pdf backend and
 * driver, root rights and a short, shell-plain temporary folder. It then writes cupsd.conf and
 * cups-files.conf pointing everything below that folder, launches cupsd in the foreground and
 * polls lpstat until it answers. Only then does it point CUPS_SERVER and the client library at the
 * socket. Later calls go through run(), which starts a command-line tool against the same socket.
 * Each queue from addPdfQueue gets a cups-pdf configuration in /etc/cups, which the destructor
 * deletes after stopping the scheduler.
 */
#include "CupsServer.h"

#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutil {

namespace {

// Searched only after the PATH lookup fails, for a PATH that lacks the sbin folders the scheduler
// and admin tools can live in.
const QStringList kSystemFolders = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                    QStringLiteral("/bin")};
// Both must exist before start() goes on; the driver file is also what lpadmin -P gets for each
// queue.
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kDriver = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd");
// cups-pdf reads the configuration of queue NAME (device cups-pdf:/NAME)
// from this folder only.
const QString kDriverConfigFolder = QStringLiteral("/etc/cups");

// Full path of a tool, from PATH first and then kSystemFolders; an empty string means neither has
// it, which start() turns into a reason.
QString findTool(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, kSystemFolders);
    return found;
}

// Replaces the file's content with the UTF-8 form of text; true only when it opens and every byte
// is written.
bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

// The server's folder holds its socket, whose path must stay short.
CupsServer::CupsServer() : m_dir(shortTemporaryRoot(64) + QStringLiteral("/quil-cups-XXXXXX"))
{
    // Built from the pid and the low 24 bits of this object's address in hex, e.g. pid 4242 and an
    // address ending in a1b2c3 give quiltest_4242_a1b2c3; it prefixes every queue name.
    m_id = QStringLiteral("quiltest_%1_%2")
               .arg(QCoreApplication::applicationPid())
               .arg(reinterpret_cast<quintptr>(this) & 0xffffff, 0, 16);
    // A failed start can leave a launched cupsd that never answered; it is killed and dropped
    // here, so the destructor finds no process to stop.
    m_running = start();
    if (!m_running && m_cupsd) {
        m_cupsd->kill();
        m_cupsd->waitForFinished(5000);
        m_cupsd.reset();
    }
}

// Stops the scheduler first, with terminate and then kill after 10 s, then deletes the queue
// configurations written into the shared /etc/cups folder; the temporary folder goes with m_dir.
CupsServer::~CupsServer()
{
    if (m_cupsd) {
        m_cupsd->terminate();
        if (!m_cupsd->waitForFinished(10000)) {
            m_cupsd->kill();
            m_cupsd->waitForFinished(5000);
        }
    }
    for (const QString& config : std::as_const(m_driverConfigs))
        QFile::remove(config);
    // Only a successful start() changed CUPS_SERVER and the library's server, so only then are
    // they put back, or unset when there was none before.
    if (m_running) {
        if (m_hadServer)
            qputenv("CUPS_SERVER", m_oldServer);
        else
            qunsetenv("CUPS_SERVER");
        // A null name sends the client library back to its default server lookup.
        cupsSetServer(m_hadServer ? m_oldServer.constData() : nullptr);
    }
}

QString CupsServer::path(const QString& name) const { return m_dir.filePath(name); }

QString CupsServer::socketPath() const { return path(QStringLiteral("cups.sock")); }

// Each failed check sets m_reason and returns false before anything is launched; only after cupsd
// is started can a false return leave a process behind, which the constructor kills.
bool CupsServer::start()
{
    const QString cupsd = findTool(QStringLiteral("cupsd"));
    for (const QString& tool : {QStringLiteral("cupsd"), QStringLiteral("lpadmin"), QStringLiteral("lpstat"),
                                QStringLiteral("cupsreject"), QStringLiteral("ipptool")}) {
        if (findTool(tool).isEmpty()) {
            m_reason = QStringLiteral("no private CUPS scheduler: %1 is not installed").arg(tool);
            return false;
        }
    }
    if (!QFileInfo::exists(kBackend) || !QFileInfo::exists(kDriver)) {
        m_reason = QStringLiteral("no private CUPS scheduler: the cups-pdf printer driver is not installed");
        return false;
    }
    // The backend needs a scheduler run by root, and every queue's configuration is written into
    // kDriverConfigFolder, so both are required.
    if (geteuid() != 0 || !QFileInfo(kDriverConfigFolder).isWritable()) {
        m_reason = QStringLiteral("no private CUPS scheduler: the cups-pdf backend needs a scheduler run by root "
                                  "and its queue configuration in %1")
                       .arg(kDriverConfigFolder);
        return false;
    }
    // Unix socket paths have a small fixed limit (108 bytes on Linux, terminator included), so a
    // folder whose socket path reaches 100 bytes is refused.
    if (!m_dir.isValid() || socketPath().toLocal8Bit().size() >= 100) {
        m_reason = QStringLiteral("no private CUPS scheduler: no usable temporary folder");
        return false;
    }
    // These four characters keep a special meaning inside double quotes in the shell; addPdfQueue
    // puts paths below this folder into double-quoted Ghostscript arguments, so a folder
    // containing one is refused.
    static const QRegularExpression shellSpecial(QStringLiteral("[\"$`\\\\]"));
    if (m_dir.path().contains(shellSpecial)) {
        m_reason = QStringLiteral("no private CUPS scheduler: the PDF driver's Ghostscript command cannot take the "
                                  "temporary folder %1 (a quote, dollar, backquote or backslash in its name)")
                       .arg(m_dir.path());
        return false;
    }
    // The scheduler runs its filters as an unprivileged user: they must
    // reach the spool below this folder.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    // Every folder named in cups-files.conf below; mkpath creates spool before spool/tmp, which
    // then gets the sticky, world-writable mode 01777.
    for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log", "ssl"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(path(QStringLiteral("spool/tmp"))).constData(), 01777);

    // Listens only on the socket, with no browsing or web interface, and the Location and Policy
    // blocks let any local client do anything, so lpadmin and cupsreject work without
    // authentication. Finished jobs stay in the history for jobs() and jobAttributes(), while
    // their files are dropped.
    const QString conf = QStringLiteral(
                             "Listen %1\n"
                             "LogLevel warn\n"
                             "Browsing No\n"
                             "BrowseLocalProtocols none\n"
                             "DefaultAuthType None\n"
                             "WebInterface No\n"
                             "PreserveJobHistory Yes\n"
                             "PreserveJobFiles No\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                             .arg(socketPath());
    // Redirects every file the scheduler would keep under system folders into the temporary
    // folder, so the machine's own CUPS configuration and spool are left alone.
    const QString files = QStringLiteral(
                              "ServerRoot %1/conf\n"
                              "RequestRoot %1/spool\n"
                              "TempDir %1/spool/tmp\n"
                              "CacheDir %1/cache\n"
                              "StateDir %1/state\n"
                              "ServerKeychain %1/ssl\n"
                              "Printcap %1/printcap\n"
                              "ErrorLog %1/log/error_log\n"
                              "AccessLog %1/log/access_log\n"
                              "PageLog %1/log/page_log\n")
                              .arg(m_dir.path());
    if (!writeText(path(QStringLiteral("conf/cupsd.conf")), conf)
        || !writeText(path(QStringLiteral("conf/cups-files.conf")), files)) {
        m_reason = QStringLiteral("no private CUPS scheduler: its configuration cannot be written");
        return false;
    }

    // Output is merged into log/cupsd.out; -f keeps cupsd in the foreground as a child that
    // QProcess can terminate, and -c and -s name the two configuration files.
    m_cupsd = std::make_unique<QProcess>();
    m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd->setStandardOutputFile(path(QStringLiteral("log/cupsd.out")));
    // The scheduler goes with the test, even when the test dies.
    m_cupsd->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_cupsd->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("conf/cupsd.conf")),
                           QStringLiteral("-s"), path(QStringLiteral("conf/cups-files.conf"))});
    if (!m_cupsd->waitForStarted(10000)) {
        m_reason = QStringLiteral("no private CUPS scheduler: cupsd does not start");
        return false;
    }
    // Polls every 50 ms for up to 20 s while cupsd still runs: first the socket file must exist,
    // then lpstat -r must print exactly "scheduler is running". Passing answered keeps run() from
    // failing the test while the scheduler is still starting.
    QElapsedTimer clock;
    clock.start();
    bool up = false;
    while (!up && clock.elapsed() < 20000 && m_cupsd->state() == QProcess::Running) {
        QThread::msleep(50);
        bool answered = false;
        if (QFileInfo::exists(socketPath()))
            up = run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &answered).trimmed()
                == QStringLiteral("scheduler is running");
    }
    // The last 400 bytes of the scheduler's error log go into the reason; if the log cannot be
    // opened, readAll gives nothing and the parentheses stay empty.
    if (!up) {
        QFile log(path(QStringLiteral("log/error_log")));
        log.open(QIODevice::ReadOnly);
        m_reason = QStringLiteral("no private CUPS scheduler: cupsd did not come up (%1)")
                       .arg(QString::fromLocal8Bit(log.readAll().right(400)).trimmed());
        return false;
    }
    // The program under test talks to this server only.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    // Whether the variable was set is kept apart from its value, so the destructor can tell an
    // empty setting from none.
    m_oldServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(socketPath()));
    // Sets the server in this process's client library too, alongside the environment variable.
    cupsSetServer(QFile::encodeName(socketPath()).constData());
    return true;
}

// Starts the tool found by findTool with this server and the C locale, allowing 10 s to start and
// 30 s to finish, and returns its standard output. Success means a normal exit with code 0. With
// ok given, the result lands there; otherwise a failure adds a test failure naming the command and
// its error output.
QString CupsServer::run(const QString& program, const QStringList& args, bool* ok) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    // Their answers are read as English text ("scheduler is running").
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    // An empty path from findTool makes the start fail, which counts as not good.
    p.start(findTool(program), args);
    const bool finished = p.waitForStarted(10000) && p.waitForFinished(30000);
    const bool good = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    else if (!good)
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " failed: "
                      << p.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString CupsServer::addPdfQueue(const QString& defaultPaper)
{
    if (!m_running)
        return {};
    // Server id plus a counter, e.g. quiltest_4242_a1b2c3_1 and then _2, so queues of different
    // servers do not clash in the shared /etc/cups folder.
    const QString name = QStringLiteral("%1_%2").arg(m_id).arg(++m_queues);
    const QString out = path(QStringLiteral("out-") + name);
    // Set to mode 0755 like the server's folder, so processes running as other users can reach the
    // files in it.
    QDir().mkpath(out);
    ::chmod(QFile::encodeName(out).constData(), 0755);
    // The backend reads it only from kDriverConfigFolder; it is recorded in m_driverConfigs right
    // after writing, so the destructor removes it even when lpadmin then fails.
    const QString config = QStringLiteral("%1/cups-pdf-%2.conf").arg(kDriverConfigFolder, name);
    // The driver hands its spool file to Ghostscript through the shell; its
    // own command line leaves that path unquoted, so a temporary folder with
    // a blank in its name would give Ghostscript two names and an empty page.
    // The same command with the path quoted (start() has made sure that no
    // character of the folder's name is special inside double quotes).
    const QString gsCall = QStringLiteral(
        "%s -q -dCompatibilityLevel=%s -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=\"%s\" "
        "-dAutoRotatePages=/PageByPage -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode "
        "-dPDFSETTINGS=/prepress -c -f \"%s\"");
    // Out and AnonDirName both point at the queue's own folder, which outputFolder() returns;
    // spool and log stay below the server's folder.
    const QString text = QStringLiteral("Out %1\nAnonDirName %1\nSpool %2\nLog %3\nLabel 2\nGrp root\nGSCall %4\n")
                             .arg(out, path(QStringLiteral("cups-pdf-spool")), path(QStringLiteral("log")), gsCall);
    if (!writeText(config, text)) {
        ADD_FAILURE() << "cannot write " << config.toStdString();
        return {};
    }
    m_driverConfigs << config;
    bool ok = false;
    // -E enables the queue and lets it accept jobs; the device URI cups-pdf:/NAME ties it to the
    // configuration file just written.
    run(QStringLiteral("lpadmin"),
        {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + name,
         QStringLiteral("-P"), kDriver, QStringLiteral("-o"), QStringLiteral("PageSize=") + defaultPaper,
         // Jobs reach the driver as PostScript made by poppler's cairo
         // renderer, which keeps the text of the document readable.
         QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")},
        &ok);
    if (!ok) {
        ADD_FAILURE() << "lpadmin could not add the queue " << name.toStdString();
        return {};
    }
    return name;
}

QString CupsServer::outputFolder(const QString& queue) const { return path(QStringLiteral("out-") + queue); }

bool CupsServer::rejectJobs(const QString& queue, const QString& reason)
{
    bool ok = false;
    run(QStringLiteral("cupsreject"), {QStringLiteral("-r"), reason, queue}, &ok);
    return ok;
}

bool CupsServer::stopQueue(const QString& queue, const QString& reason)
{
    bool ok = false;
    run(QStringLiteral("cupsdisable"), {QStringLiteral("-r"), reason, queue}, &ok);
    return ok;
}

// Lists every job of the queue, finished ones included (-W all), and takes the id from lines
// starting with QUEUE-ID and whitespace, e.g. "quiltest_4242_a1b2c3_1-17  root ..." gives 17. The
// exact name check keeps a queue ending _1 from taking jobs of one ending _10.
QList<int> CupsServer::jobs(const QString& queue) const
{
    QList<int> ids;
    const QString out = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                       QStringLiteral("-o"), queue});
    static const QRegularExpression re(QStringLiteral("^(\\S+)-(\\d+)\\s"), QRegularExpression::MultilineOption);
    auto it = re.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1) == queue)
            ids << m.captured(2).toInt();
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Checks every 100 ms; the PDF list is rebuilt each time, oldest first by modification time. It
// returns once nothing is pending and at least count files exist (possibly more), or after
// timeoutMs with whatever is there.
QStringList CupsServer::waitForPdfs(const QString& queue, int count, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    QStringList files;
    for (;;) {
        // Without -W, lpstat -o lists only unfinished jobs, so empty output means nothing is
        // pending; a failing lpstat also adds a test failure here.
        const bool pending = !run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).trimmed().isEmpty();
        files.clear();
        const QFileInfoList found =
            QDir(outputFolder(queue)).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
        for (const QFileInfo& fi : found)
            files << fi.filePath();
        if ((!pending && files.size() >= count) || clock.elapsed() > timeoutMs)
            return files;
        QThread::msleep(100);
    }
}

// Queries the scheduler with ipptool's get-job-attributes test; the IPP host is the
// percent-encoded socket path, e.g. /tmp/x/cups.sock becomes %2Ftmp%2Fx%2Fcups.sock.
QMap<QString, QString> CupsServer::jobAttributes(int jobId) const
{
    QMap<QString, QString> attributes;
    // The scheduler's local socket as the host of an IPP address.
    const QString host = QString::fromLatin1(QUrl::toPercentEncoding(socketPath()));
    const QString out = run(QStringLiteral("ipptool"),
                            {QStringLiteral("-tv"), QStringLiteral("ipp://") + host + QStringLiteral("/jobs/") + QString::number(jobId),
                             QStringLiteral("get-job-attributes.test")});
    // Matches verbose lines such as "    job-state (enum) = completed", giving the name job-state
    // and the value completed; a later line with the same name replaces the earlier one.
    static const QRegularExpression re(QStringLiteral("^\\s+([a-z0-9-]+) \\([^)]*\\) = (.*)$"),
                                       QRegularExpression::MultilineOption);
    auto it = re.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        attributes.insert(m.captured(1), m.captured(2).trimmed());
    }
    return attributes;
}

} // namespace testutil
