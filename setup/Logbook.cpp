#include "Logbook.h"

#include "Inifile.h"


#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace setup {

namespace {

// The numbered lists of the uninstall log.
const char* const kLogLists[] = {"Directories",        "Files",     "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                 "HKEY_LOCAL_MACHINE", "StartMenu", "Desktop",           "DesktopFolders",
                                 "SettingsFolders"};

// What a list holds of an entry: its value and the name of its value.
QString identityOf(const QString& value, const QString& valueName = QString())
{
    return value + QChar(0x1f) + valueName;
}

// Whether `key` is "<list>.<n>" or "<list>.<n>.Value" with n >= `from`.
bool entryFrom(const QString& key, const QString& list, int from)
{
    const QString prefix = list.toCaseFolded() + QLatin1Char('.');
    QString rest = key.toCaseFolded();
    if (!rest.startsWith(prefix))
        return false;
    rest = rest.mid(prefix.size());
    if (rest.endsWith(QLatin1String(".value")))
        rest.chop(6);
    if (rest.isEmpty() || rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    return rest.toInt() >= from;
}

} // namespace

QString LogValue(const QString& value)
{
    // A value read back loses its outer blanks and one pair of quotes
    // around it; a pair of quotes of its own keeps them.
    const bool outerBlank = !value.isEmpty()
        && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t') || value.back() == QLatin1Char(' ')
            || value.back() == QLatin1Char('\t'));
    const bool quoted = value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front();
    if (outerBlank || quoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    // An empty value is recorded as such (a null one would remove the key).
    return value.isNull() ? QString(QLatin1String("")) : value;
}

void LogBook::reset(const QString& path)
{
    setFolder(-1);
    m_path = path;
    m_lists.clear();
    m_writer = LogWriter();
    m_failed = false;
}

bool LogBook::open()
{
    if (m_path.isEmpty())
        return false;
    if (m_writer.isOpen() && m_writer.path() == m_path)
        return true;
    return m_writer.open(m_path, m_folder) || fail();
}

void LogBook::setFolder(int folder)
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = folder < 0 ? -1 : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    m_writer = LogWriter();
}

bool LogBook::fail(const QString& why)
{
    if (!m_failed) {
        m_failed = true;
        if (onFailure)
            onFailure(why.isEmpty() ? m_writer.error() : why);
    }
    return false;
}

bool LogBook::write(const QString& k, const QString& value)
{
    // The log is UTF-8, so that every path is recorded as it is; a log in
    // the older single-byte encoding is carried over when first written.
    return open() && (m_writer.set(k, LogValue(value)) || fail());
}

bool LogBook::writeInt(const QString& k, int value)
{
    return write(k, QString::number(value));
}

void LogBook::readLists()
{
    m_lists.clear();
    for (const char* list : kLogLists)
        m_lists.insert(QLatin1String(list), List());
    if (!open() || m_writer.created())
        return;
    // Read once: an earlier log may claim any number of entries.
    const QHash<QString, QString> values = ini::IniFile(m_writer.ioPath()).readSectionValues(QLatin1String(kLogSection));
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
        const QString prefix = it.key().toCaseFolded() + QLatin1Char('.');
        const int total = std::clamp(ini::profileInteger(values.value(prefix + QStringLiteral("total"))), 0,
                                     kMaxLogEntries);
        // New entries follow the last one there (a Setup that was stopped
        // leaves a count beyond its entries).
        it->next = 0;
        for (auto v = values.constBegin(); v != values.constEnd(); ++v) {
            if (!v.key().startsWith(prefix))
                continue;
            bool number = false;
            const int n = v.key().mid(prefix.size()).toInt(&number);
            if (!number || n < 0 || n >= total)
                continue;
            it->next = std::max(it->next, n + 1);
            // A value of the settings store goes with its name.
            const QString name = values.value(v.key() + QStringLiteral(".value"));
            it->values.insert(identityOf(v.value(), name));
        }
    }
}

bool LogBook::holds(const QString& list, const QString& value) const
{
    return m_lists.value(list).values.contains(identityOf(value));
}

bool LogBook::entry(const QString& list, const QString& value, bool* added, const QString& valueName)
{
    if (added)
        *added = false;
    if (!open())
        return false;
    List& l = m_lists[list];
    const QString identity = identityOf(value, valueName);
    if (l.values.contains(identity))
        return true;
    if (l.next >= kMaxLogEntries) // past what the uninstaller reads
        return fail(QStringLiteral("Its list %1 holds as many entries as the uninstaller reads (%2).")
                        .arg(list)
                        .arg(kMaxLogEntries));
    const QString k = QStringLiteral("%1.%2").arg(list).arg(l.next);
    LogWriter::Entries entries{{k, LogValue(value)}};
    if (!valueName.isNull())
        entries.append({k + QStringLiteral(".Value"), LogValue(valueName)});
    // Within the count set aside the entry is appended; otherwise the
    // count grows with it.
    bool ok = false;
    if (l.next < l.reserved) {
        ok = m_writer.append(entries);
    } else {
        entries.append({list + QStringLiteral(".Total"), QString::number(l.next + 1)});
        ok = m_writer.rewrite(entries);
    }
    if (!ok)
        return fail();
    ++l.next;
    l.values.insert(identity);
    l.last = identity;
    if (added)
        *added = true;
    return true;
}

bool LogBook::entries(const QString& list, const QStringList& values, const LogWriter::Entries& with)
{
    if (!open())
        return false;
    List& l = m_lists[list];
    LogWriter::Entries entries = with;
    QStringList added;
    for (const QString& value : values) {
        const QString identity = identityOf(value);
        if (l.values.contains(identity) || added.contains(identity))
            continue;
        entries.append({QStringLiteral("%1.%2").arg(list).arg(l.next + added.size()), LogValue(value)});
        added << identity;
    }
    if (entries.isEmpty())
        return true;
    if (l.next + added.size() > kMaxLogEntries)
        return fail(QStringLiteral("Its list %1 holds as many entries as the uninstaller reads (%2).")
                        .arg(list)
                        .arg(kMaxLogEntries));
    entries.append({list + QStringLiteral(".Total"), QString::number(std::max(l.next + int(added.size()), l.reserved))});
    if (!m_writer.rewrite(entries))
        return fail();
    l.next += int(added.size());
    for (const QString& identity : added)
        l.values.insert(identity);
    l.last.clear();
    return true;
}

bool LogBook::reserve(const QString& list, int count)
{
    if (!open())
        return false;
    List& l = m_lists[list];
    const int from = l.next;
    if (!m_writer.rewrite({{list + QStringLiteral(".Total"), QString::number(l.next + count)}},
                          [&](const QString& key) { return entryFrom(key, list, from); }))
        return fail();
    l.reserved = l.next + count;
    return true;
}

bool LogBook::unlogLast(const QString& list)
{
    List& l = m_lists[list];
    if (l.next <= 0 || l.last.isNull())
        return true;
    const int n = l.next - 1;
    LogWriter::Entries count;
    if (n >= l.reserved)
        count.append({list + QStringLiteral(".Total"), QString::number(n)});
    const QString k = QStringLiteral("%1.%2").arg(list).arg(n);
    if (!m_writer.rewrite(count, [&](const QString& key) {
            return key.compare(k, Qt::CaseInsensitive) == 0
                || key.compare(k + QStringLiteral(".Value"), Qt::CaseInsensitive) == 0;
        }))
        return fail();
    l.next = n;
    l.values.remove(l.last);
    l.last.clear();
    return true;
}

bool LogBook::writeTotal(const QString& list)
{
    List& l = m_lists[list];
    l.reserved = 0;
    return writeInt(list + QStringLiteral(".Total"), l.next);
}

} // namespace setup
