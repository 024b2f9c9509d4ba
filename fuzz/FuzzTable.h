#pragma once
// Reads tables as the table windows and the merge do.
#include "Dataset.h"
#include "Datareader.h"

namespace fuzz {

// Walks an open table: every field of the first records forward, then
// backward from the end, and jumps by record number and bookmark.
inline void walkTable(TDataSet& table)
{
    constexpr int kMaxRecords = 200;
    table.FieldNames();
    table.RecordCount();
    auto readAll = [&table] {
        for (int f = 0; f < table.FieldCount(); ++f) {
            table.FieldAsString(f);
            table.DisplayText(f);
        }
    };
    table.First();
    for (int i = 0; i < kMaxRecords && !table.Eof(); ++i) {
        readAll();
        table.Next();
    }
    table.Last();
    for (int i = 0; i < kMaxRecords && !table.Bof(); ++i) {
        readAll();
        table.Prior();
    }
    const qint64 mark = table.Bookmark();
    table.SetRecNo(2);
    readAll();
    table.MoveBy(-1);
    table.GotoBookmark(mark);
    readAll();
}

// Opens the table through the merge data reader as printing does and reads
// every field of its first records.
inline void readForMerge(const QString& path)
{
    MergeDataReader reader;
    QStringList names;
    if (reader.Open(path, names) < 0)
        return;
    for (int i = 0; i < 4; ++i) {
        reader.GoToRecord(i);
        for (const QString& n : names)
            reader.FieldValue(n);
    }
}

} // namespace fuzz
