// FTP server replies and listings: the reply reader over the bytes, the
// PASV address and byte count of its first line, and every line of the
// bytes through each listing parser.
#include "FuzzSupport.h"
#include "KqFtp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    try {
        qsizetype used = 0;
        const TFtpReply reply = ParseFtpReply(input, &used);
        PasvPort(reply.First);
        GetBytesTotalOf(reply.First);
        VendorOfSyst(reply.Text);
    } catch (const FTPException&) {
    }
    const int vendors[] = {VendorUnix, VendorDos, VendorAs400};
    for (const int vendor : vendors) {
        const auto parser = ListParserFor(vendor);
        for (const QByteArray& line : input.split('\n'))
            parser->ParseLine(QString::fromUtf8(line));
    }
    return 0;
}
