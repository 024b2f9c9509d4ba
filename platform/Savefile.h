#pragma once
// Finishing an atomic save. QSaveFile replaces the target only on commit,
// but its commit does not notice a final write that failed (a full disk, a
// file-size limit): the buffered bytes are flushed, the flush fails, and
// the cut-short file still replaces the old one. Every save finishes here.
//
// QSaveFile also writes through a symbolic link to the file it names. Files
// that must never be written through a link are saved with saveNoFollow.
#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Flushes what is buffered and commits only when every byte reached the
// file; otherwise leaves it uncommitted (the file object discards its
// bytes when destroyed), so the previous file stays as it was. Returns
// whether the file was replaced.
bool commitWhole(QSaveFile& file);

// Which file a save made (its device and inode numbers).
struct SavedFile {
    quint64 device = 0;
    quint64 inode = 0;
};

// Replaces `path` atomically with `bytes`, never through a symbolic link: a
// link at `path` is refused; otherwise the bytes go into a new file beside
// it (named after it, with "." and six letters or digits added), which is
// written to the disk and then renamed over `path`, so a link put there
// meanwhile is replaced, never followed. A file that was there keeps its
// permissions; a new one gets those the user's umask leaves of rw-rw-rw-.
// `addMode` adds permission bits (S_IXUSR, ...) to either. False with
// `error` set (the system's reason) when it cannot be saved; the file that
// was there then stays as it was. `saved`, when given, tells which file
// now has the name.
bool saveNoFollow(const QString& path, const QByteArray& bytes, QString* error = nullptr, unsigned addMode = 0,
                  SavedFile* saved = nullptr);
