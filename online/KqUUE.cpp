/*
 * Turns InputStream into lines of base64 or uuencode on OutputStream, and turns such lines back
 * into bytes, with the format chosen by Method. Encode and Decode each rebuild the 64-character
 * table with SetEncodeTable first, so a change of Method between calls takes effect. Decode reads
 * the input a line at a time through ReadLnFromStream and passes it to Base64Decode or StdDecode.
 * Each of these decodes every line on its own. runOnBytes wraps a byte array in two QBuffers and a
 * temporary processor, which gives EncodeBytes and DecodeBytes for whole texts.
 */
#include "KqUUE.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>

namespace {
// 45 bytes make 60 characters. A uuencode line is then 61 characters plus CR LF, and a base64 line
// is 60 plus CR LF, both well under kMaxLine.
constexpr int kBlock = 45;       // input bytes per line
constexpr int kMaxLine = 200;    // bytes read as one line when decoding

const QByteArray kMimeTable = QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

// The uuencode alphabet: "`" for 0, then "!" to "_" for 1 to 63, which makes 64 characters.
QByteArray uuTable()
{
    QByteArray t(1, '`');
    for (char c = '!'; c <= '_'; ++c)
        t.append(c);
    return t;
}
} // namespace

TKqUUProcessor::TKqUUProcessor(QObject* owner) : QObject(owner) { SetEncodeTable(); }

void TKqUUProcessor::SetEncodeTable()
{
    m_table = Method == UUMethods::uuMime ? kMimeTable : uuTable();
}

void TKqUUProcessor::Encode()
{
    if (!InputStream || !OutputStream)
        return;
    InputStream->seek(0);
    if (OnBeginEncode)
        OnBeginEncode(this);
    SetEncodeTable();
    const bool mime = Method == UUMethods::uuMime;
    // Masking with 63 keeps every index inside the 64-character table.
    const auto T = [this](int v) { return m_table[v & 63]; };
    while (!InputStream->atEnd()) {
        const QByteArray block = InputStream->read(kBlock);
        if (block.isEmpty())
            break;
        QByteArray line;
        // The length character is the table entry at the block's size. A full block of 45 gives
        // "M", and a last block of 10 bytes gives "*".
        if (!mime)
            line.append(T(static_cast<int>(block.size())));
        const auto* b = reinterpret_cast<const unsigned char*>(block.constData());
        const qsizetype n = block.size();
        qsizetype i = 0;
        // Each 3 bytes give four 6-bit values. "Man" (77, 97, 110) gives 19, 22, 5 and 46, which
        // base64 writes as "TWFu".
        for (; i + 3 <= n; i += 3) {
            line.append(T(b[i] >> 2));
            line.append(T((b[i] << 4 | b[i + 1] >> 4) & 63));
            line.append(T((b[i + 1] << 2 | b[i + 2] >> 6) & 63));
            line.append(T(b[i + 2] & 63));
        }
        // A tail of one or two bytes gives two or three characters. Base64 pads the group to four
        // with "=". Uuencode writes no padding and relies on the length character instead.
        if (n - i == 2) {
            line.append(T(b[i] >> 2));
            line.append(T(((b[i] << 4) & 48) | b[i + 1] >> 4));
            line.append(T((b[i + 1] << 2) & 60));
            if (mime)
                line.append('=');
        } else if (n - i == 1) {
            line.append(T(b[i] >> 2));
            line.append(T((b[i] << 4) & 48));
            if (mime)
                line.append("==");
        }
        line.append("\r\n");
        OutputStream->write(line);
    }
    // Uuencode ends with a line holding only the zero-length character "`", and StdDecode stops
    // there.
    if (!mime)
        OutputStream->write(QByteArray(1, m_table[0]) + "\r\n");
    // Rewound so the caller can read the result from its start.
    OutputStream->seek(0);
    if (OnEndEncode)
        OnEndEncode(this);
}

bool TKqUUProcessor::ReadLnFromStream(QIODevice* stream, QByteArray& line)
{
    line.clear();
    if (!stream || stream->atEnd())
        return false;
    const qint64 start = stream->pos();
    // Peeking, then seeking past only the bytes used, leaves the rest of the chunk for the next
    // call.
    const QByteArray chunk = stream->peek(kMaxLine);
    if (chunk.isEmpty())
        return false;
    const qsizetype lf = chunk.indexOf('\n');
    if (lf < 0) {
        line = chunk;
        stream->seek(start + chunk.size());
        return true;
    }
    line = chunk.left(lf);
    if (line.endsWith('\r'))
        line.chop(1);
    stream->seek(start + lf + 1);
    return true;
}

void TKqUUProcessor::Decode()
{
    if (!InputStream || !OutputStream)
        return;
    if (OnBeginDecode)
        OnBeginDecode(this);
    SetEncodeTable();
    if (Method == UUMethods::uuMime)
        Base64Decode();
    else
        StdDecode();
    OutputStream->seek(0);
    if (OnEndDecode)
        OnEndDecode(this);
}

void TKqUUProcessor::Base64Decode()
{
    // Maps each ASCII code to its base64 value, with -1 for characters outside the alphabet. Bytes
    // of 128 and above are turned away before the table is indexed.
    int values[128];
    std::fill(std::begin(values), std::end(values), -1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kMimeTable[i])] = i;

    QByteArray line;
    while (ReadLnFromStream(InputStream, line)) {
        if (line.startsWith("===="))
            continue;
        // Groups do not carry over between lines. A group left unfinished at the end of a line is
        // flushed below, and one lone character (6 bits) gives nothing.
        int group[4];
        int have = 0;
        QByteArray out;
        for (const char ch : line) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '=')
                break;
            if (c >= 128 || values[c] < 0)
                continue; // not of the alphabet: skipped
            group[have++] = values[c];
            if (have == 4) {
                out.append(static_cast<char>(group[0] << 2 | group[1] >> 4));
                out.append(static_cast<char>((group[1] << 4 | group[2] >> 2) & 255));
                out.append(static_cast<char>((group[2] << 6 | group[3]) & 255));
                have = 0;
            }
        }
        // A short last group gives the whole bytes it holds.
        if (have >= 2)
            out.append(static_cast<char>(group[0] << 2 | group[1] >> 4));
        if (have >= 3)
            out.append(static_cast<char>((group[1] << 4 | group[2] >> 2) & 255));
        OutputStream->write(out);
    }
}

void TKqUUProcessor::StdDecode()
{
    QByteArray line;
    while (ReadLnFromStream(InputStream, line)) {
        if (line.isEmpty())
            continue;
        // UuDEC gives (c - 32) & 63, so "M" gives 45, and "`" gives 64 & 63 = 0, which ends the
        // text.
        int count = UuDEC(line[0]);
        if (count == 0)
            break;
        QByteArray out;
        // count drops by 3 for each group of four characters. A 45-byte line therefore stops after
        // 15 groups, even if more characters follow.
        for (qsizetype i = 1; count > 0 && i < line.size(); i += 4) {
            int v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
                v[k] = i + k < line.size() ? UuDEC(line[i + k]) : 0;
            const char bytes[3] = {static_cast<char>(v[0] << 2 | v[1] >> 4),
                                   static_cast<char>((v[1] << 4 | v[2] >> 2) & 255),
                                   static_cast<char>((v[2] << 6 | v[3]) & 255)};
            // Characters present in the line limit the bytes too.
            const int present = static_cast<int>(std::min<qsizetype>(4, line.size() - i));
            // n characters hold at most n - 1 whole bytes. For example, count 1 with two
            // characters after the length gives present 2, fromChars 1 and take 1.
            const int fromChars = present <= 1 ? 0 : present - 1;
            const int take = std::min({count, 3, fromChars});
            out.append(bytes, take);
            count -= 3;
        }
        OutputStream->write(out);
    }
}

QByteArray TKqUUProcessor::runOnBytes(const QByteArray& input, UUMethods method, void (TKqUUProcessor::*run)())
{
    // Copied because QBuffer needs a non-const array. out receives whatever the processor writes
    // through outBuf.
    QByteArray in = input, out;
    QBuffer inBuf(&in), outBuf(&out);
    inBuf.open(QIODevice::ReadOnly);
    outBuf.open(QIODevice::WriteOnly);
    TKqUUProcessor p;
    // Set after construction, because Encode and Decode rebuild the table from Method themselves.
    p.Method = method;
    p.InputStream = &inBuf;
    p.OutputStream = &outBuf;
    (p.*run)();
    return out;
}

QByteArray TKqUUProcessor::EncodeBytes(const QByteArray& data, UUMethods method)
{
    return runOnBytes(data, method, &TKqUUProcessor::Encode);
}

QByteArray TKqUUProcessor::DecodeBytes(const QByteArray& text, UUMethods method)
{
    return runOnBytes(text, method, &TKqUUProcessor::Decode);
}
