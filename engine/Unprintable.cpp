/*
 * Walks up to `records` records of the open reader and collects, across the given fields, the
 * characters Windows-1252 lacks, counting the records that hold any. Closed readers or an empty
 * field list give an empty result.
 */
#include "Unprintable.h"

#include "Codepage.h"
#include "Datareader.h"

#include <algorithm>

UnprintableMergeValues FindUnprintableMergeValues(MergeDataReader& reader, const QStringList& fields, int records)
{
    UnprintableMergeValues found;
    if (!reader.IsOpen() || fields.isEmpty())
        return found;
    // A request beyond the file stops at its last record.
    const int count = std::min(records, reader.RecordCount());
    for (int i = 0; i < count; ++i) {
        // A record that cannot be reached ends the scan early.
        if (reader.GoToRecord(i) < 0)
            break;
        // A line of plain ASCII, by far the most common, prints as it is.
        if (reader.CurrentRecordIsAscii())
            continue;
        bool held = false;
        for (const QString& field : fields) {
            const QString value = reader.FieldValue(field);
            if (std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; }))
                continue;
            const QString missing = codepage::unmappable1252(value);
            if (missing.isEmpty())
                continue;
            held = true;
            found.Characters = codepage::unmappable1252(found.Characters + missing);
        }
        // A record counts once, however many of its fields hold such characters.
        if (held)
            ++found.Records;
    }
    return found;
}
