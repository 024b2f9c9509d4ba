#pragma once
// Folders held open while Setup or the uninstaller works in them.
//
// A folder is entered one part at a time from the root of the file system
// (or from the nearest folder held already), following no symbolic link,
// and is held from then on: files and folders are then made, written,
// renamed and removed through the descriptor of the folder that holds
// them. A symbolic link put in the place of a folder after it was entered
// redirects nothing, and no folder above it is looked at again, however
// many files it holds.
#include <QHash>
#include <QString>
#include <QStringList>

namespace setup {

class FolderTree {
public:
    FolderTree() = default;
    ~FolderTree() { close(); }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // The descriptor of the folder `path` (absolute, no "." or ".." parts),
    // entered from the nearest folder held. With `made`, the folders missing
    // on the way are made (and listed there, parents first). -1 when a part
    // cannot be entered, with `why` naming what is in the way (a symbolic
    // link, something that is not a folder, a folder that is missing) or
    // giving the system's reason, and `missing` set when a part is not there.
    int folder(const QString& path, QStringList* made = nullptr, QString* why = nullptr, bool* missing = nullptr);
    // Removes the file (or, with `isFolder`, the empty folder) at `path`
    // through the folder that holds it. True when it is gone, also when
    // nothing was there or its folder is missing; false with `why` when it
    // stays (a folder on the way, or the folder itself, is something else
    // than a folder, say).
    bool remove(const QString& path, bool isFolder, QString* why = nullptr);
    // Lets go of every folder held.
    void close();

private:
    QHash<QString, int> m_held; // path -> descriptor (O_PATH)
};

} // namespace setup
