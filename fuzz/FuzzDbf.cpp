// dBASE tables: opened read-only and walked, directly and through the merge
// data reader that printing uses.
#include "Dbfdata.h"
#include "FuzzSupport.h"
#include "FuzzTable.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("table.dbf"), fuzz::bytes(data, size));
    try {
        TDBFDataSet table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.Open();
        fuzz::walkTable(table);
    } catch (const std::runtime_error&) {
    }
    fuzz::readForMerge(path);
    return 0;
}
