#pragma once
// URL form coding of the internet clients.
//
// TKqURL encodes and decodes form text (application/x-www-form-urlencoded):
// letters and digits stay, a blank becomes "+", every other byte becomes
// "%" and two lower-case hexadecimal digits. Decoding turns "+" into a
// blank and "%hh" into the byte hh; everything else is copied. The texts are
// 8-bit bytes.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class TKqURL : public QObject {
    Q_OBJECT
public:
    explicit TKqURL(QObject* owner = nullptr);

    // The text to encode or decode.
    QByteArray InputString;
    // A coding failed: "Error during encode" or "Error during decode" and the
    // failure's message. The result then holds what was built so far.
    std::function<void(TKqURL* sender, const QString& operation, const QString& errMsg)> OnError;

    // InputString encoded / decoded.
    QByteArray GetEncodeString();
    QByteArray GetDecodeString();

    static QByteArray URLEncode(const QByteArray& s);
    // A "%" without two hexadecimal digits after it is copied as it stands.
    static QByteArray URLDecode(const QByteArray& s);
};
