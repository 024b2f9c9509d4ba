#pragma once
// The bookkeeping of the uninstall log while Setup installs:
// which entries each numbered list of the log ("Files.%d" and "Files.Total",
// ...) holds, where its next entry goes, and the writes that record them,
// through the log's writer (Logfile.h).
//
// Installing over an earlier installation keeps what its log holds: every
// list keeps its entries and gains only new ones (an entry a list holds
// already is not added twice). Entries are recorded before what they name
// is made; a list's count is set aside for the entries a step may add, so
// that each is appended to the file in one write. Every write is checked:
// the first that fails is reported once, with the system's reason, and the
// book is failed from then on.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "Logfile.h"

namespace setup {

inline constexpr char kLogName[] = "DURUZOVE.DAT";
inline constexpr char kLogSection[] = "Uninstall";

// The most entries one list of the uninstall log holds: Setup adds none
// past it, and the uninstaller reads that many.
inline constexpr int kMaxLogEntries = 1 << 24;

// A value as written into the uninstall log, so that reading it back
// through the profile-string rules gives `value` whole.
QString LogValue(const QString& value);

class LogBook {
public:
    // Shows that the log cannot be written, with the reason (called once).
    std::function<void(const QString& reason)> onFailure;

    LogBook() = default;
    LogBook(const LogBook&) = delete;
    LogBook& operator=(const LogBook&) = delete;
    ~LogBook() { setFolder(-1); }

    // Starts over with the log at `path`: nothing read, nothing failed.
    void reset(const QString& path);
    // The folder that holds the log, by its descriptor (kept by a copy of
    // its own): the log is read and written there from now on.
    void setFolder(int folder);
    // Opens the log's writer when it is not open yet; false (reported) when
    // the log cannot be written.
    bool open();
    // Whether a write of the log has failed.
    bool failed() const { return m_failed; }
    // Reports that the log cannot be written, with `why` (or the writer's
    // reason); false.
    bool fail(const QString& why = QString());
    // The writer, once open.
    LogWriter& writer() { return m_writer; }
    // Whether this run made the log (there was none when it was opened).
    bool made() const { return m_writer.isOpen() && m_writer.created(); }
    // Lets go of the writer (the log stays as it is on disk).
    void close() { m_writer = LogWriter(); }

    // Sets one key.
    bool write(const QString& key, const QString& value);
    bool writeInt(const QString& key, int value);

    // The numbered lists of the log as it is on disk ("Files" for
    // "Files.%d" and "Files.Total").
    void readLists();
    // Whether `list` holds `value` (with no value name).
    bool holds(const QString& list, const QString& value) const;
    // Records `value` as the next entry of `list` unless the list holds it
    // already (`added` says which); `valueName`, when not null, goes with it
    // as "<list>.%d.Value". False when the log cannot be written.
    bool entry(const QString& list, const QString& value, bool* added = nullptr,
               const QString& valueName = QString());
    // Records the `values` `list` does not hold yet, with the keys of `with`,
    // in one write.
    bool entries(const QString& list, const QStringList& values, const LogWriter::Entries& with = {});
    // Sets `list`.Total aside for `count` more entries, so that they are
    // appended to the log, and drops lines of the list beyond its entries.
    bool reserve(const QString& list, int count);
    // Takes back the entry entry() has just added to `list`.
    bool unlogLast(const QString& list);
    // Writes `list`.Total as the number of its entries.
    bool writeTotal(const QString& list);

private:
    struct List {
        int next = 0;          // the number of the next entry
        int reserved = 0;      // the count written while entries are appended
        QSet<QString> values;  // what the list holds
        QString last;          // the entry added last
    };

    QString m_path;
    int m_folder = -1;
    QHash<QString, List> m_lists;
    LogWriter m_writer;
    bool m_failed = false;
};

} // namespace setup
