/*
 * Maps string numbers to fixed English messages, and builds the file-failure message from one of
 * them, the file's path in native separators and an optional reason.
 */
#include "Strings.h"

#include <QDir>

QString LoadStr(int id)
{
    switch (id) {
    case sidLoadError: return QStringLiteral("An error occurred loading the specified file.");
    case sidLoadUnsupported:
        return QStringLiteral("An error occurred loading the specified file.\n\nThe file is in an unsupported format.");
    case sidLoadBadVersion:
        return QStringLiteral("An error occurred loading the specified file.\n\nThe file has an invalid version stamp.");
    case sidSaveError:
        return QStringLiteral("An error occurred saving the specified file.\n\nBe sure to choose a valid filename on a "
                              "non-write protected disk.");
    case sidImportError: return QStringLiteral("An error occurred importing the specified file.");
    case sidImportUnsupported:
        return QStringLiteral(
            "An error occurred importing the specified file.\n\nThe file is in an unsupported format.");
    case sidImportBadSignature:
        return QStringLiteral("An error occurred importing the specified file.\n\nThe file has an invalid signature "
                              "or version stamp.");
    case sidOutOfMemory: return QStringLiteral("An error occurred trying to allocate memory.");
    // An unknown number gives an empty string, so a failure message built on it begins directly
    // with the file and reason parts.
    default: return QString();
    }
}

QString LoadFailureMessage(int id, const QString& fileName, const QString& reason)
{
    QString message = LoadStr(id);
    if (!fileName.isEmpty())
        message += QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(fileName);
    if (!reason.isEmpty())
        message += (fileName.isEmpty() ? QStringLiteral("\n\n") : QStringLiteral("\n")) + reason;
    return message;
}
