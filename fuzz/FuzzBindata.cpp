// The program's own tables: opened read-only and walked. A protected table
// is given a password and a simple cipher, so the password check and the
// deciphering of records are read too.
#include "Bindata.h"
#include "FuzzSupport.h"
#include "FuzzTable.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("table.dat"), fuzz::bytes(data, size));
    try {
        TBinaryDataSet table;
        // The password is given once; asked again (it was wrong), the user cancels.
        int asked = 0;
        table.OnGetPassword = [&asked](TBinaryDataSet&, QString& password, bool& handled, bool) {
            password = QStringLiteral("secret");
            handled = asked++ == 0;
        };
        table.OnCryptData = [](TBinaryDataSet&, char* buffer, int bufferSize, const QString&, bool) {
            for (int i = 0; i < bufferSize; ++i)
                buffer[i] = static_cast<char>(buffer[i] ^ 0x5A);
        };
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.Open();
        fuzz::walkTable(table);
    } catch (const std::runtime_error&) {
    }
    fuzz::readForMerge(path);
    return 0;
}
