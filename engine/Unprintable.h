#pragma once
// Merge values that print as "?". The texts of a design are drawn in
// Windows-1252; a value of the data file holding a character it lacks
// prints that character as "?". Before a job the program finds such
// characters in the records the job prints, so the user can be told.
#include <QString>
#include <QStringList>

class MergeDataReader;

struct UnprintableMergeValues {
    QString Characters; // each once, in the order found
    int Records = 0;    // how many records hold at least one of them
};

// The characters of the values of `fields` in the first `records` records
// of `reader` that Windows-1252 cannot hold. Leaves the reader on the last
// record looked at.
UnprintableMergeValues FindUnprintableMergeValues(MergeDataReader& reader, const QStringList& fields,
                                                  int records);
