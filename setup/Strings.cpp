/*
 * Gives the English text of each of Setup's message numbers and fills in a text's "%s" with a
 * caller's argument. The one-argument form is a switch over the numbers of Strings.h; the
 * two-argument form looks up that text and then substitutes the argument, so both always agree on
 * the wording.
 */
#include "Strings.h"

namespace setup {

QString SetupString(int id)
{
    // There is no default branch: a number without a case falls through the switch to the empty
    // return below.
    switch (id) {
    case IDS_UNINSTALL_ASK:
        // The "%s" here and in the other texts survives only through the two-argument form;
        // callers of the one-argument form see it literally.
        return QStringLiteral("Uninstall will delete all files, remove all icons and erase all settings installed by "
                              "this application.\n\nAll your current configuration information for this "
                              "application is kept in %s.\n\nAre you sure you want to do this?");
    case IDS_UNINSTALL_DONE: return QStringLiteral("All components have been successfully removed.");
    case IDS_UNINSTALL_LEFT:
        return QStringLiteral("Some components could not be removed.\n\nMost likely these are data files created by "
                              "you and can be deleted manually if you don't need them any longer.");
    case IDS_DIR_CREATE: return QStringLiteral("The directory %s does not exist.\n\nSetup will create it now.");
    case IDS_DIR_EXISTS:
        return QStringLiteral("The directory %s already exists and may contain another application.\n\nUse this "
                              "directory anyway?");
    case IDS_CANCEL: return QStringLiteral("Setup is not complete.\n\nAre you sure you want to cancel?");
    case IDS_INSTALLED:
        return QStringLiteral("Setup has completed successfully.\n\nYou can use '%s' in your applications menu to "
                              "remove the application from your computer, should you ever need to.");
    case IDS_BAD_SCRIPT:
        return QStringLiteral("The SETUP.DAT file is missing or corrupt.\n\nPlease obtain a new copy of this software.");
    case IDS_NO_LOG:
        return QStringLiteral("The uninstall log (DURUZOVE.DAT) is missing from the application directory.\n\nThis "
                              "application can not be uninstalled automatically.");
    case IDS_DIR_FAILED:
        return QStringLiteral("The folder:\n\n%s\n\ncould not be created for the reason below.\n\nPlease remove its "
                              "cause or choose a different folder.");
    case IDS_SUBDIR_FAILED:
        return QStringLiteral("The folder:\n\n%s\n\ncould not be created.\n\nThe installation can not be "
                              "completed.\n\nPlease cancel the installation.");
    case IDS_REGISTRY_FAILED:
        return QStringLiteral("An error occurred updating the application's settings.\n\nThe application may still "
                              "work correclty, but you should investigate the cause of the error.");
    case IDS_SHORTCUTS_FAILED:
        return QStringLiteral("An error occurred creating the applications menu/desktop icons.\n\nThe application will "
                              "still work correctly but you will not be able to start it from the applications "
                              "menu/desktop.");
    case IDS_CANNOT_READ: return QStringLiteral("Cannot read the file %s from the source directory.");
    case IDS_CANNOT_ACCESS:
        return QStringLiteral("The file %s can not be accessed for the reason below.\n\nRemove its cause and retry, "
                              "or ignore the file.");
    case IDS_NO_SPACE:
        return QStringLiteral("There may not be enough space to install this application.\n\nWould you like to try "
                              "anyway?");
    case IDS_INSTALL_FAILED:
        return QStringLiteral("An error occurred during installation.\n\nThe application was not installed "
                              "successfully.");
    case IDS_LOG_FAILED:
        return QStringLiteral("An error occurred writing to the uninstall log file.\n\nSetup cannot continue.");
    }
    // Reached by any number without a case, including 2506, 2508 to 2510 and 2512, which the enum
    // leaves out. The result is a null QString, which reads as empty.
    return {};
}

QString SetupString(int id, const QString& arg)
{
    // An unknown number still gives "", and a text without "%s" comes back unchanged whatever
    // `arg` is.
    QString s = SetupString(id);
    // Every "%s" is replaced, and the inserted text is not scanned again, so a "%" or "%s" inside
    // `arg` stays as it is. For example, IDS_DIR_CREATE with "/opt/app" gives "The directory
    // /opt/app does not exist.…".
    s.replace(QStringLiteral("%s"), arg);
    return s;
}

} // namespace setup
