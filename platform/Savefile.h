#pragma once
// Finishing an atomic save. QSaveFile replaces the target only on commit,
// but its commit does not notice a final write that failed (a full disk, a
// file-size limit): the buffered bytes are flushed, the flush fails, and
// the cut-short file still replaces the old one. Every save finishes here.
#include <QSaveFile>

// Flushes what is buffered and commits only when every byte reached the
// file; otherwise leaves it uncommitted (the file object discards its
// bytes when destroyed), so the previous file stays as it was. Returns
// whether the file was replaced.
bool commitWhole(QSaveFile& file);
