// Comma-separated text imported into the personal database: decoded and
// split into records as the import reads a file, then the records posted
// into a scratch table of the personal database's fields (each field paired
// with a column in turn) and the table exported again.
#include "Bindata.h"
#include "FuzzSupport.h"
#include "Pdb.h"
#include "Pdbimp.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char* what, long long a, long long b)
{
    std::fprintf(stderr, "fuzz: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<CommaRecord> records = SplitCommaRecords(DecodeImportText(fuzz::bytes(data, size)));
    int line = 0;
    for (const CommaRecord& r : records) {
        // Records come in the order of their lines, each on a later one.
        if (r.Line <= line)
            fail("a record follows one on a later line", r.Line, line);
        line = r.Line;
    }
    if (records.size() < 2)
        return 0;

    const int columns = std::max<int>(1, int(std::min<qsizetype>(records[0].Values.size(), TPDBImportForm::kMaxColumns)));
    QList<int> codes;
    for (int field = 0; field < int(kPdbFields.size()); ++field)
        codes << field * 1000 + (field * 7 + int(size)) % columns;

    const QString file = fuzz::scratchPath(QStringLiteral("personal.dat"));
    QFile::remove(file);
    TBinaryDataSet table;
    table.SetTableName(file);
    try {
        CreatePersonalTable(table);
        table.Open();
        int failures = 0;
        const ImportSummary s = ImportCommaRecords(table, records, codes, [&](int) { ++failures; });
        if (s.Added + s.SkippedLines.size() != records.size() - 1)
            fail("records neither added nor skipped", s.Added + s.SkippedLines.size(), records.size() - 1);
        if (table.RecordCount() != s.Added)
            fail("the table holds another number of records than were added", table.RecordCount(), s.Added);
        ExportPersonalData(table);
    } catch (const EDatabaseError&) {
    }
    table.Close();
    return 0;
}
