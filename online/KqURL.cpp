/*
 * Form-encodes and decodes byte strings. URLEncode and URLDecode do the work and need no object.
 * GetEncodeString and GetDecodeString apply them to InputString. If a std::exception is thrown,
 * they pass it to OnError and return an empty array.
 */
#include "KqURL.h"

#include <exception>

TKqURL::TKqURL(QObject* owner) : QObject(owner) {}

QByteArray TKqURL::URLEncode(const QByteArray& s)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // Each input byte becomes at most three output bytes, so this reserves for the worst case.
    out.reserve(s.size() * 3);
    for (const char ch : s) {
        // Unsigned, so bytes above 127 index the table correctly: 0xE9 gives "%e9" (14 and 9).
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.append(ch);
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QByteArray TKqURL::URLDecode(const QByteArray& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.append(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray TKqURL::GetEncodeString()
{
    try {
        return URLEncode(InputString);
    } catch (const std::exception& e) {
        if (OnError)
            OnError(this, QStringLiteral("Error during encode"), QString::fromLocal8Bit(e.what()));
    }
    return {};
}

QByteArray TKqURL::GetDecodeString()
{
    try {
        return URLDecode(InputString);
    } catch (const std::exception& e) {
        if (OnError)
            OnError(this, QStringLiteral("Error during decode"), QString::fromLocal8Bit(e.what()));
    }
    return {};
}
