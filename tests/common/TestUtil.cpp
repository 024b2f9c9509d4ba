#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testutil {

QString toolsDir() { return QStringLiteral(QUIL_TOOLS_DIR); }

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
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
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

const char* saveFailureName(SaveFailure failure)
{
    switch (failure) {
    case SaveFailure::DiskFull: return "full disk";
    case SaveFailure::ReadOnlyFolder: return "read-only folder";
    case SaveFailure::VanishedFolder: return "vanished folder";
    }
    return "?";
}

namespace {

// Raises or lowers the calling thread's effective rights to pass over file
// permissions (root has them); false when they cannot be changed.
bool setPermissionOverride(bool on)
{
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
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = static_cast<rlim_t>(fullAt);
        m_active = setrlimit(RLIMIT_FSIZE, &small) == 0;
        break;
    }
    case SaveFailure::ReadOnlyFolder:
        if (!QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
            return;
        m_droppedCapabilities = geteuid() == 0;
        m_active = !m_droppedCapabilities || setPermissionOverride(false);
        break;
    case SaveFailure::VanishedFolder:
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
        lim.rlim_cur = static_cast<rlim_t>(m_oldLimit);
        setrlimit(RLIMIT_FSIZE, &lim);
        std::signal(SIGXFSZ, m_oldHandler);
        break;
    }
    case SaveFailure::ReadOnlyFolder:
        if (m_droppedCapabilities)
            setPermissionOverride(true);
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        break;
    case SaveFailure::VanishedFolder:
        // The folder stays moved: a save must not have made it again.
        break;
    }
}

QString FailingFolder::movedPath(const QString& fileName) const
{
    const QString folder = m_failure == SaveFailure::VanishedFolder ? m_folder + QStringLiteral(".moved") : m_folder;
    return folder + QLatin1Char('/') + fileName;
}

} // namespace testutil
