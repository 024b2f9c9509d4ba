#pragma once
// Opening a file that someone named (in a prompt, on the command line, in a
// design or in a list of files) to read it. Only a regular file is opened:
// a folder, a named pipe, a device or a socket is refused at once, never
// waited on (a pipe waits for a writer for as long as there is none, and a
// device such as /dev/zero never ends). The check is made on what was
// opened, not on the name beforehand, so that a file replaced by a pipe
// in between is refused too. A symbolic link to a regular file opens it.
#include <QFile>
#include <QString>

// Opens the regular file `path` and returns its descriptor (close-on-exec;
// open for reading and, with `forWriting`, for writing). -1 when it cannot
// be opened or is not a regular file, with `why` set to a sentence saying
// so and `missing` telling whether nothing has that name.
int openRegularDescriptor(const QString& path, bool forWriting, QString* why = nullptr, bool* missing = nullptr);

// The same into `file` (closed first) with `mode`: ReadOnly, or ReadWrite
// to change the file in place, and any of Unbuffered or Text. The file
// keeps no name (fileName() is empty); closing it closes the descriptor.
bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* why = nullptr,
                     bool* missing = nullptr);
