// Rich text: the bytes read into a text document, the document written back
// as RTF and read again.
#include "FuzzSupport.h"
#include "Rtf.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTextDocument doc;
    if (!rtf::Read(fuzz::bytes(data, size), &doc))
        return 0;
    QTextDocument again;
    rtf::Read(rtf::Write(doc), &again);
    return 0;
}
