#include "Strings.h"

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
    default: return QString();
    }
}
