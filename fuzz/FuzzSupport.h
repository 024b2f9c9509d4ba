#pragma once
// Shared by the fuzz targets: each target is a libFuzzer entry point
// (LLVMFuzzerTestOneInput) over one of the program's readers. Built with
// clang's fuzzer it is driven by libFuzzer; in the ordinary build the same
// target is linked with a replay main that runs it over its corpus folder.
//
// The readers report bad input with their own results and exceptions (all
// derived from std::runtime_error); a target treats those as handled. A
// crash, a sanitizer report, a hang or any other exception is a finding.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// The input as a byte array (a deep copy, so reads past its end are caught).
QByteArray bytes(const uint8_t* data, size_t size);
// A path in the process's private scratch folder.
QString scratchPath(const QString& name);
// Writes the input to the scratch file `name` and returns its path. A new
// file replaces the old one (a new inode), so readers that cache a file by
// its identity see the change.
QString writeScratch(const QString& name, const QByteArray& bytes);
// The folder the settings store of this process lives in.
QString storeFolder();
// The input cut at each line "====" into at most `count` parts (the last
// part keeps any further separators); missing parts are empty.
QList<QByteArray> parts(const QByteArray& input, int count);

} // namespace fuzz
