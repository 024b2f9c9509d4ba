#pragma once
// The uninstall log as Setup writes it: an INI-format file read through the
// profile-string rules, with its one section "Uninstall".
//
// The log is written so that growing it costs no more than the entries
// added, and so that it always describes what exists, even when Setup is
// killed:
//  - the writer holds the log's lines; a change of a value rewrites the file
//    whole and atomically (a new file beside it, written to the disk and
//    renamed over it);
//  - new entries are appended to the file, each in one write, when the
//    section is the file's last and the file is still the one the writer
//    last wrote; an append that fails is taken back, so no line is ever cut
//    short;
//  - the file is never written through a symbolic link nor into a file with
//    other names (a hard link): a log that is not a regular file of its own
//    is refused, and one replaced while Setup runs is not written to;
//  - given the descriptor of its folder, the log is read and written in
//    that folder, whatever is put in the folder's place meanwhile.
// The text is UTF-8 with its byte-order mark; an older single-byte log is
// carried over the first time it is written, its lines as they were.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

#include "Savefile.h"

namespace setup {

class LogWriter {
public:
    using Entries = QList<QPair<QString, QString>>; // keys and values, in order

    // Starts writing the log at `path` (in the folder whose descriptor is
    // `folder`, when given, which stays open while the log is written):
    // reads what a log there holds. False (with error() saying why) when
    // something other than a regular file is there, or it cannot be read.
    // Nothing is written yet.
    bool open(const QString& path, int folder = -1);
    QString path() const { return m_path; }
    // Where the log is read and written: its path, or its name in the
    // folder held.
    QString ioPath() const { return m_io; }
    bool isOpen() const { return !m_path.isEmpty(); }
    // Whether no log was there when it was opened.
    bool created() const { return m_created; }

    // Sets each key of `values` (replacing its first line in the section, or
    // adding one at the section's end) and removes every line of the section
    // whose key `drop` accepts, in one rewrite. Values are written as they
    // are; one holding a line break is refused.
    bool rewrite(const Entries& values, const std::function<bool(const QString& key)>& drop = {});
    // Sets one key; nothing is written when it holds that value already.
    bool set(const QString& key, const QString& value);
    // Whether the section's line of `key` gives it `value` as written.
    bool holds(const QString& key, const QString& value) const;
    // Whether the section has a line of `key`.
    bool contains(const QString& key) const { return m_keys.contains(key.toCaseFolded()); }
    // Adds entries whose keys the section does not hold, appending them to
    // the file where it can (otherwise through a rewrite).
    bool append(const Entries& entries);
    // Why the last write failed (the system's reason where it gave one).
    QString error() const { return m_error; }

private:
    void index();
    bool fail(const QString& why);
    QByteArray bytes() const;

    QString m_path;
    QString m_io;
    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
    int m_header = -1; // the section's header line
    int m_end = 0;     // the line after the section
    QHash<QString, int> m_keys; // case-folded key -> its first line in the section
    bool m_created = false;
    bool m_written = false; // the file on disk is the one this writer last wrote
    SavedFile m_file;
    qint64 m_size = 0;
    QString m_error;
};

} // namespace setup
