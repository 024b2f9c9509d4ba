// An HTTP reply's status line and header, read as the client reads them
// from the connection; the rest of the input is the body.
#include "FuzzSupport.h"
#include "KqHttp.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    try {
        qsizetype headerSize = -1;
        const THttpReplyHeader head = ParseReplyHeader(bytes, &headerSize);
        // The body starts right after the lines taken.
        if (headerSize < 0 || headerSize > bytes.size() || head.Text.size() != headerSize || head.ContentLength < -1) {
            std::fprintf(stderr, "fuzz: the reply header's size or length is wrong\n");
            std::abort();
        }
    } catch (const EKqError&) {
    }
    return 0;
}
