/*
 * Keeps the lines of the uninstall log in memory and writes them back, tracking where its section
 * starts and ends and on which line each key sits. open loads the file, or starts empty when there
 * is none, and index rebuilds those positions after every change. rewrite saves the whole file
 * from the edited lines. append adds lines at the end in one write when the section is last and
 * the file is as this writer left it, and otherwise falls back on rewrite. A failed save restores
 * the lines and keeps the reason in m_error.
 */
#include "Logfile.h"

#include "Engine.h"
#include "Filecopy.h"
#include "Inifile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// bytes puts it before the text, so every log written is marked as UTF-8.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
// A log larger than this is not one Setup wrote.
constexpr qint64 kMaxLogBytes = qint64(1) << 30;

QString reason(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

bool breaksLine(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

} // namespace

bool LogWriter::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool LogWriter::open(const QString& path, int folder)
{
    *this = LogWriter();
    // m_path keeps the name given; m_io is the name actually read and written.
    m_path = m_io = path;
    // The folder held, named through the process's own descriptors (where
    // the system lists them).
    const QString held = QStringLiteral("/proc/self/fd/%1").arg(folder);
    // When the folder's descriptor can be reached under /proc, the log is named through it, so the
    // name resolves in the held folder whatever now lies at its path.
    if (folder >= 0 && ::access(QFile::encodeName(held).constData(), F_OK) == 0)
        m_io = held + QLatin1Char('/') + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray name = QFile::encodeName(m_io);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(reason(errno));
        // No log yet: the writer is open with no lines, and the first write creates the file.
        m_created = true;
        index();
        return true;
    }
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("It is a symbolic link."));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("It is not a regular file."));
    QString why;
    const std::optional<QByteArray> bytes = ReadRegularFile(m_io, kMaxLogBytes, &why);
    if (!bytes)
        return fail(why);
    ini::TextLines text = ini::splitLines(*bytes);
    m_lines = std::move(text.lines);
    m_eol = text.eol;
    index();
    return true;
}

void LogWriter::index()
{
    m_header = -1;
    m_end = int(m_lines.size());
    m_keys.clear();
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto section = ini::sectionOfLine(m_lines[i]);
        if (!section)
            continue;
        if (m_header >= 0) {
            m_end = i;
            break;
        }
        if (section->compare(QLatin1String(kLogSection), Qt::CaseInsensitive) == 0)
            m_header = i;
    }
    if (m_header < 0)
        return;
    for (int i = m_header + 1; i < m_end; ++i) {
        const auto k = ini::keyOfLine(m_lines[i]);
        // Keys are compared case-folded, and only the first line of a key is remembered, so a
        // later duplicate line is never updated.
        if (k && !m_keys.contains(k->toCaseFolded()))
            m_keys.insert(k->toCaseFolded(), i);
    }
}

QByteArray LogWriter::bytes() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + m_eol;
    return kUtf8Bom + text.toUtf8();
}

bool LogWriter::rewrite(const Entries& values, const std::function<bool(const QString& key)>& drop)
{
    if (!isOpen())
        return fail(QStringLiteral("There is no log."));
    for (const auto& [k, v] : values)
        if (breaksLine(k) || breaksLine(v))
            return fail(QStringLiteral("A value of the log may not hold a line break."));
    // Kept so that a failed save leaves the lines and indexes as they were on disk.
    const QStringList before = m_lines;
    if (drop && m_header >= 0) {
        QStringList kept;
        kept.reserve(m_lines.size());
        for (int i = 0; i < m_lines.size(); ++i) {
            // Only key lines inside the section are offered to drop; the header and lines outside
            // the section are always kept.
            const auto k = i > m_header && i < m_end ? ini::keyOfLine(m_lines[i]) : std::nullopt;
            if (!k || !drop(*k))
                kept << m_lines[i];
        }
        m_lines = std::move(kept);
        index();
    }
    QStringList added;
    for (const auto& [k, v] : values) {
        const auto at = m_keys.constFind(k.toCaseFolded());
        if (at != m_keys.cend())
            m_lines[*at] = *ini::keyOfLine(m_lines[*at]) + QLatin1Char('=') + v;
        else
            added << k + QLatin1Char('=') + v;
    }
    if (!added.isEmpty()) {
        if (m_header < 0) {
            m_lines << QLatin1Char('[') + QLatin1String(kLogSection) + QLatin1Char(']');
            m_lines += added;
        } else {
            // After the section's last line that is not blank.
            int at = m_end;
            while (at > m_header + 1 && m_lines[at - 1].trimmed().isEmpty())
                --at;
            for (const QString& line : added)
                m_lines.insert(at++, line);
        }
    }
    const QByteArray data = bytes();
    QString why;
    if (!saveNoFollow(m_io, data, &why, 0, &m_file)) {
        m_lines = before;
        index();
        return fail(why);
    }
    index();
    m_written = true;
    m_size = data.size();
    return true;
}

bool LogWriter::holds(const QString& key, const QString& value) const
{
    const auto at = m_keys.constFind(key.toCaseFolded());
    return at != m_keys.cend() && m_lines[*at] == *ini::keyOfLine(m_lines[*at]) + QLatin1Char('=') + value;
}

bool LogWriter::set(const QString& key, const QString& value)
{
    // The first set after opening always writes, so the whole log is saved once as UTF-8 even when
    // it held the value already.
    if (m_written && holds(key, value))
        return true;
    return rewrite({{key, value}});
}

bool LogWriter::append(const Entries& entries)
{
    // Appending needs a file this writer has saved, a section header and no section after it, so
    // that lines added at the end fall into that section.
    bool appendable = m_written && m_header >= 0 && m_end == m_lines.size();
    QString text;
    for (const auto& [k, v] : entries) {
        // A key already present would gain a second line, so such entries go through rewrite,
        // which updates the existing line.
        if (m_keys.contains(k.toCaseFolded()) || breaksLine(k) || breaksLine(v))
            appendable = false;
        text += k + QLatin1Char('=') + v + m_eol;
    }
    if (!appendable)
        return rewrite(entries);
    const QByteArray data = text.toUtf8();
    const int fd = ::open(QFile::encodeName(m_io).constData(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(reason(errno));
    // Only to the file this writer wrote, as it left it.
    struct stat st;
    // The file must still be the one rewrite saved: the device and inode kept in m_file, a single
    // name, and the size in m_size.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_dev) != m_file.device
        || quint64(st.st_ino) != m_file.inode || st.st_nlink != 1 || st.st_size != m_size) {
        ::close(fd);
        return fail(QStringLiteral("The log was changed by another program while Setup wrote it."));
    }
    const char* p = data.constData();
    qint64 left = data.size();
    int e = 0;
    while (left > 0 && e == 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of nothing is reported as no space left.
        if (n <= 0)
            e = n < 0 ? errno : ENOSPC;
        else
            p += n, left -= n;
    }
    if (e != 0) {
        // No line is left cut short; should that fail too, the file is no
        // longer as this writer left it and is not appended to again.
        if (::ftruncate(fd, m_size) != 0)
            m_size = -1;
        ::close(fd);
        return fail(reason(e));
    }
    if (::close(fd) != 0)
        return fail(reason(errno));
    for (const auto& [k, v] : entries) {
        // The new lines sit at the end of m_lines, which is also the section's end, so the indexes
        // stay right without calling index.
        m_keys.insert(k.toCaseFolded(), int(m_lines.size()));
        m_lines << k + QLatin1Char('=') + v;
    }
    m_end = int(m_lines.size());
    m_size += data.size();
    return true;
}

} // namespace setup
