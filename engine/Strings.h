#pragma once
// The program's string table: the messages that the engine's file
// operations return by number and the design window shows.
#include <QString>

enum StringId : int {
    sidLoadError = 1000,
    sidLoadUnsupported = 1001,
    sidLoadBadVersion = 1002,
    sidSaveError = 1003,
    sidImportError = 1004,
    sidImportUnsupported = 1005,
    sidImportBadSignature = 1006,
    sidOutOfMemory = 1100,
};

// The text of string `id`; an empty string for an unknown number.
QString LoadStr(int id);

// The message shown when a file could not be read or written: string `id`,
// then the file's name and, when known, `reason`, what is wrong with it or
// why it could not be written.
QString LoadFailureMessage(int id, const QString& fileName, const QString& reason);
