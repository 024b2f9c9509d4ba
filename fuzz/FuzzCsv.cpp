// Comma-separated merge text: opened by the merge data reader as printing
// does, every record's every field read.
#include "Datareader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    SplitCommaText(text.left(text.indexOf('\n')));
    const QString path = fuzz::writeScratch(QStringLiteral("merge.txt"), text);
    MergeDataReader reader;
    QStringList names;
    const int fields = reader.Open(path, names);
    if (fields < 0)
        return 0;
    names << QStringLiteral("TEXTFIELD-%1").arg(fields + 1) << QString();
    const int records = std::min(reader.RecordCount(), 500);
    for (int i = -1; i <= records; ++i) {
        reader.GoToRecord(i);
        for (const QString& n : names)
            reader.FieldValue(n);
    }
    return 0;
}
