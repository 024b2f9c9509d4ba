// Comma-separated text imported into the personal database: decoded and
// split into records as the import reads a file.
#include "FuzzSupport.h"
#include "Pdbimp.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<CommaRecord> records = SplitCommaRecords(DecodeImportText(fuzz::bytes(data, size)));
    int line = 0;
    for (const CommaRecord& r : records) {
        // Records come in the order of their lines, each on a later one.
        if (r.Line <= line) {
            std::fprintf(stderr, "fuzz: record on line %d follows one on line %d\n", r.Line, line);
            std::abort();
        }
        line = r.Line;
    }
    return 0;
}
