#pragma once
// Setup's string table: the texts of its messages by number.
#include <QString>

namespace setup {

enum : int {
    IDS_UNINSTALL_ASK = 2000,
    IDS_UNINSTALL_DONE = 2001,
    IDS_UNINSTALL_LEFT = 2002,
    IDS_DIR_CREATE = 2003,
    IDS_DIR_EXISTS = 2004,
    IDS_CANCEL = 2005,
    IDS_INSTALLED = 2006,
    IDS_BAD_SCRIPT = 2500,
    IDS_NO_LOG = 2501,
    IDS_DIR_FAILED = 2502,
    IDS_SUBDIR_FAILED = 2503,
    IDS_REGISTRY_FAILED = 2504,
    IDS_SHORTCUTS_FAILED = 2505,
    IDS_CANNOT_READ = 2507,
    IDS_CANNOT_ACCESS = 2511,
    IDS_NO_SPACE = 2513,
    IDS_INSTALL_FAILED = 2514,
    IDS_LOG_FAILED = 2515,
};

// The text of a message; "%s" in it stands for the name or folder the
// caller fills in with SetupString(id, arg) (the settings folder in 2000,
// the uninstaller's menu entry in 2006). The reason of a failure follows
// the texts of 2502, 2504, 2505 and 2511. Unknown numbers give "".
QString SetupString(int id);
QString SetupString(int id, const QString& arg);

} // namespace setup
