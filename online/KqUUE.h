#pragma once
// Base64 (MIME) and uuencode coding of streams.
//
// TKqUUProcessor::Encode reads InputStream from its start in blocks of 45
// bytes and writes one line per block to OutputStream, each ending in
// CR LF: base64 padded with "=", or uuencode lines that start with the
// block's length character, followed by a last line of "`". Decode reads
// such lines back. Both leave OutputStream at its start.
#include <QByteArray>
#include <QObject>
#include <functional>

class QIODevice;

enum class UUMethods { uuMime = 0, uuCode = 1 };

class TKqUUProcessor : public QObject {
    Q_OBJECT
public:
    explicit TKqUUProcessor(QObject* owner = nullptr);

    UUMethods Method = UUMethods::uuMime;
    // Set by the caller, not owned; both must be open.
    QIODevice* InputStream = nullptr;
    QIODevice* OutputStream = nullptr;

    std::function<void(TKqUUProcessor*)> OnBeginEncode;
    std::function<void(TKqUUProcessor*)> OnEndEncode;
    std::function<void(TKqUUProcessor*)> OnBeginDecode;
    std::function<void(TKqUUProcessor*)> OnEndDecode;

    void Encode();
    // Base64: characters outside the alphabet are skipped, a line of "===="
    // is skipped, "=" ends a line. Uuencode: a length character of 0 ends
    // the text; a line shorter than its length character gives the bytes it
    // holds.
    void Decode();

    // The 64-character table of Method.
    void SetEncodeTable();
    const QByteArray& EncodeTable() const { return m_table; }
    static int UuDEC(char c) { return (static_cast<unsigned char>(c) - 32) & 63; }
    // Reads a line of at most 200 bytes: the text before its CR LF (or LF),
    // the stream moved past the LF. Without an LF in those bytes, returns
    // them all and moves past them. False at the end of the stream.
    static bool ReadLnFromStream(QIODevice* stream, QByteArray& line);

    // Convenience for whole texts.
    static QByteArray EncodeBytes(const QByteArray& data, UUMethods method);
    static QByteArray DecodeBytes(const QByteArray& text, UUMethods method);

private:
    static QByteArray runOnBytes(const QByteArray& input, UUMethods method, void (TKqUUProcessor::*run)());
    void Base64Decode();
    void StdDecode();

    QByteArray m_table;
};
