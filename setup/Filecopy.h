#pragma once
// Reading the files of a setup folder and putting copies of them into the
// installation, safely:
//  - only regular files are read (symbolic links are followed to what they
//    name); a pipe, a device or a socket is refused at once, never waited on
//    or read without end, and a file is read no further than the size it had
//    when it was opened;
//  - a copy is written into a file without a name in the target's folder and
//    gets its name only when it is placed, so an interrupted or cancelled copy
//    leaves nothing behind, and a placed file is always whole. The folder is
//    given by a descriptor, so the copy is made and placed in the folder
//    that was checked, whatever is put in its place meanwhile. Where the file
//    system has no files without a name, and for a moment while a copy
//    replaces an installed file, it has a hidden name of the form
//    ".setup-XXXXXX" (six letters or digits), which the uninstaller knows.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace setup {

// The beginning of the hidden name a copy has while it has no name of its own.
inline constexpr char kTemporaryPrefix[] = ".setup-";
// A new hidden name: the prefix and six letters or digits.
QString TemporaryName();

// Whether `path` names a regular file (symbolic links followed).
bool IsRegularFile(const QString& path);
// Whether something exists at `path` (a dangling link too) that is not a
// regular file, such as a pipe, a device, a socket or a folder.
bool IsSpecialFile(const QString& path);

// The bytes of a regular file of at most `limit` bytes; nothing (with
// `error` saying why) when it is not a regular file, cannot be read or is
// larger.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit, QString* error = nullptr);

// One copy on its way into a folder.
class PendingCopy {
public:
    enum class Result { Done, SourceFailed, TargetFailed, Cancelled };

    PendingCopy() = default;
    ~PendingCopy();
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;

    // Copies the regular file `source` into a new file that has no name yet
    // in the folder whose descriptor is `folder` (which stays open until the
    // copy is placed), with the source's permissions and modification time.
    // `keepGoing` is asked between blocks; when it answers false the copy
    // ends with Cancelled and nothing is left.
    Result copy(const QString& source, int folder, const std::function<bool()>& keepGoing);
    // Gives the copy the name `name` in the folder it was made in; with
    // `replace`, whatever has that name (a file or a link, never followed) is
    // replaced in one step, so that it is there until the copy takes its
    // place. False when it cannot be placed, or without `replace` when
    // something is there.
    bool place(const QString& name, bool replace);
    // Why the last step failed.
    QString error() const { return m_error; }

private:
    void discard();
    bool linkTo(const QByteArray& name);

    int m_fd = -1;
    int m_folder = -1;
    QByteArray m_tempName; // where the file system offers no file without a name
    QString m_error;
};

} // namespace setup
