/*
 * Runs one HTTP/1.0 exchange per pass of the loop in HTTPConnect. ParseURL splits Url into Host,
 * Port and DocPath, and AssembleHTTPHeader fills m_headerLines. SendHTTP writes the header and any
 * body, RemoveHeader feeds each received line to THttpReplyHeader, and receiveBody captures the
 * rest until the server closes. The verb methods only store their arguments in SendData or
 * Destination, set RequestMethod and call HTTPConnect through request. The reply code left in
 * m_replyNumber picks the events raised and whether followLocation turns Location into the next
 * Url, while Url, Host, Port, HeaderInfo.Cookie and m_redirects carry over from one redirect hop
 * to the next.
 */
#include "KqHttp.h"

#include "KqURL.h"
#include "KqUUE.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

// ---------------------------------------------------------------- the reply header

namespace {

// Strips every trailing CR and LF, so "x\r\n", "x\n" and "x\r\r\n" all give "x".
QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The value of a header line after its first word.
QString valueAfter(const QByteArray& line, qsizetype nameLength)
{
    // nameLength counts the name with its colon, so for "Location: /a\r\n" and 9 the result is
    // "/a" once trimmed.
    return QString::fromLatin1(withoutLineEnd(line).mid(nameLength)).trimmed();
}

} // namespace

bool THttpReplyHeader::AddLine(const QByteArray& line)
{
    // Lines given after the header has ended are ignored and keep reporting the end, so a caller
    // that passes extra lines changes nothing.
    if (Ended)
        return true;
    ++m_lines;
    // The length test comes before the totals, so an over-long line gets its own message.
    // ParseReplyHeader cuts such a line at kMaxLine + 1 bytes so that it lands here.
    if (line.size() > kMaxLine)
        throw EKqError(QStringLiteral("The server's reply has a header line longer than %1 bytes").arg(kMaxLine));
    if (m_lines > kMaxLines || Text.size() + line.size() > kMaxHeaderBytes)
        throw EKqError(QStringLiteral("The server's reply header does not end within %1 lines or %2 bytes")
                           .arg(kMaxLines)
                           .arg(kMaxHeaderBytes));
    // An empty line means the peer closed before any byte of it arrived; on the first line that
    // means the server answered nothing at all.
    if (line.isEmpty()) {
        throw EKqError(m_lines == 1 ? QStringLiteral("The server closed the connection without a reply")
                                    : QStringLiteral("The server closed the connection inside the reply header"));
    }
    // A non-empty line without its LF was cut short by the close.
    if (!line.endsWith('\n'))
        throw EKqError(QStringLiteral("The server closed the connection inside the reply header"));
    // Text keeps the lines as received, line ends included, and only lines that passed every check
    // above reach it.
    Text += line;

    if (m_lines == 1) {
        // "HTTP/1.x NNN text"
        const QByteArray status = withoutLineEnd(line);
        bool ok = false;
        // Trace: "HTTP/1.1 404 Not Found" gives "404" as its second space-separated word, so
        // ReplyNumber is 404. A non-numeric word leaves ReplyNumber at 0.
        const int code = NthWord(QString::fromLatin1(status), u' ', 2).toInt(&ok);
        ReplyNumber = ok ? code : 0;
        // Any code from 100 to 999 passes. The status line itself never ends the header, so false
        // is returned.
        if (!status.startsWith("HTTP/") || !ok || code < 100 || code > 999)
            throw EKqError(QStringLiteral("The server's reply is not HTTP"));
        return false;
    }
    // A bare line end ends the header. The status line can never be taken for it, because that
    // case returned above.
    if (line == "\n" || line == "\r\n") {
        Ended = true;
        return true;
    }
    // The name is the text before the first space, colon included and upper-cased, so
    // "content-length: 12" matches "CONTENT-LENGTH:".
    const QByteArray first = line.left(line.indexOf(' ')).toUpper();
    // A later Set-Cookie or Location line replaces an earlier one, so only the last value is kept.
    if (first == "SET-COOKIE:") {
        Cookie = valueAfter(line, first.size());
    } else if (first == "LOCATION:") {
        Location = valueAfter(line, first.size());
    } else if (first == "CONTENT-LENGTH:") {
        // Non-digits before the number are skipped and the first run of digits is taken.
        // "Content-Length:  1234\r\n" gives 1234, and a value with no digits gives 0.
        const QByteArray rest = withoutLineEnd(line).mid(first.size());
        qsizetype i = 0;
        while (i < rest.size() && !(rest[i] >= '0' && rest[i] <= '9'))
            ++i;
        qsizetype j = i;
        while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9')
            ++j;
        // At most 18 digits are allowed, because a 19-digit number can exceed the qint64 range
        // that toLongLong converts into.
        if (j - i > 18)
            throw EKqError(QStringLiteral("The server's reply states an impossible length"));
        ContentLength = j > i ? rest.mid(i, j - i).toLongLong() : 0;
    }
    return false;
}

THttpReplyHeader ParseReplyHeader(const QByteArray& reply, qsizetype* headerSize)
{
    THttpReplyHeader head;
    qsizetype pos = 0;
    // Each pass hands AddLine one line. AddLine either throws or advances pos, and once the bytes
    // run out it receives an empty line and throws, so the loop cannot spin.
    while (!head.Ended) {
        // A line as the socket would give it: up to its LF, never longer
        // than the limit and one byte (which the parser refuses).
        const qsizetype lf = reply.indexOf('\n', pos);
        qsizetype end = lf < 0 ? reply.size() : lf + 1;
        end = std::min<qsizetype>(end, pos + THttpReplyHeader::kMaxLine + 1);
        head.AddLine(reply.mid(pos, end - pos));
        pos = end;
    }
    // headerSize is the index of the byte after the blank line, where the body starts.
    if (headerSize)
        *headerSize = pos;
    return head;
}

// ---------------------------------------------------------------- TKqHTTP

TKqHTTP::TKqHTTP(QObject* owner) : TKqSock(owner) {}

TKqHTTP::~TKqHTTP() = default;

// m_waitDone ends any wait that watches it, and the flag set by Cancel makes the running socket
// loop throw. TKqSock::TimerFired also reaches here on a time-out through the virtual Abort.
void TKqHTTP::Abort()
{
    m_waitDone = true;
    Cancel();
}

// Every verb ends here. The fields set by the verb method must already be in place, because
// HTTPConnect builds the request header from them.
void TKqHTTP::request(CmdType method, const QString& url)
{
    RequestMethod = method;
    Url = url;
    HTTPConnect();
}

void TKqHTTP::Get(const QString& url) { request(CmdGET, url); }
void TKqHTTP::Options(const QString& url) { request(CmdOPTIONS, url); }
void TKqHTTP::Head(const QString& url) { request(CmdHEAD, url); }
void TKqHTTP::Delete(const QString& url) { request(CmdDELETE, url); }

void TKqHTTP::Post(const QString& url, const QString& data)
{
    QString d = data;
    // In OutputFileMode SendData names the file to send, so only inline data is URL-encoded by
    // TKqURL.
    if (EncodePostData && !OutputFileMode) {
        TKqURL coder;
        coder.InputString = data.toLatin1();
        d = QString::fromLatin1(coder.GetEncodeString());
    }
    SendData = d;
    request(CmdPOST, url);
}

void TKqHTTP::Put(const QString& url, const QString& data)
{
    SendData = data;
    request(CmdPUT, url);
}

void TKqHTTP::Patch(const QString& url, const QString& data)
{
    SendData = data;
    request(CmdPATCH, url);
}

void TKqHTTP::Trace(const QString& url, const QString& data)
{
    SendData = data;
    request(CmdTRACE, url);
}

void TKqHTTP::Wrapped(const QString& url, const QString& data)
{
    SendData = data;
    request(CmdWRAPPED, url);
}

void TKqHTTP::Copy(const QString& url, const QString& dest)
{
    Destination = dest;
    request(CmdCOPY, url);
}

void TKqHTTP::Move(const QString& url, const QString& dest)
{
    Destination = dest;
    request(CmdMOVE, url);
}

void TKqHTTP::Link(const QString& url, const QString& dest)
{
    Destination = dest;
    SendData = QStringLiteral("Send.dat");
    request(CmdLINK, url);
}

void TKqHTTP::UnLink(const QString& url, const QString& dest)
{
    Destination = dest;
    SendData = QStringLiteral("Send.dat");
    request(CmdUNLINK, url);
}

namespace {

// Accepts 1 to 65535 only. "0", "70000" or "" throw, so a bad number never reaches the 16-bit port
// cast in setPort.
int parsePort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw EKqError(QStringLiteral("'%1' is not a valid port number").arg(text));
    return port;
}

// The scheme of a URL (lower case), empty when it names none: the text
// before the first ":" when no "/" comes before it.
QString schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return {};
    const QString s = url.left(colon);
    return s.contains(u'/') ? QString() : s.toLower();
}

} // namespace

void TKqHTTP::ParseURL()
{
    if (Url.isEmpty())
        throw EKqError(QStringLiteral("Empty URL"));
    // Control characters and spaces would break the request line, so they are refused. The message
    // turns CR and LF into spaces so the error text stays on one line.
    for (const QChar c : Url)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u' ')
            throw EKqError(QStringLiteral("The address \"%1\" holds characters that cannot be sent")
                               .arg(QString(Url).replace(u'\r', u' ').replace(u'\n', u' ')));
    // Port keeps any earlier value unless the URL names a scheme, and 0 becomes the HTTP default.
    if (Port == 0)
        Port = 80;

    if (Url.contains(QStringLiteral("//"))) {
        const int p = NthPos(Url, u'/', 3);
        DocPath = p <= Url.size() ? Url.mid(p - 1) : QString();
    } else if (Url.contains(u'/')) {
        // Without "//" the path starts at the first '/', so "example.com/x" gives "/x".
        DocPath = Url.mid(Url.indexOf(u'/'));
    } else {
        DocPath.clear();
    }

    const QString scheme = schemeOf(Url);
    // A scheme resets Port to its default before an explicit port is parsed. "host:8080/x", whose
    // "host" counts as a scheme here, therefore still ends with Port 8080.
    if (!scheme.isEmpty() || Url.startsWith(u':')) {
        if (scheme == QLatin1String("gopher"))
            Port = 70;
        else if (scheme == QLatin1String("ftp"))
            Port = 21;
        else if (scheme == QLatin1String("https"))
            throw EKqError(QStringLiteral("HTTP Secure Socket is not supported"));
        else
            Port = 80;
    }

    QString hostPart;
    if (Url.contains(QStringLiteral("//")))
        hostPart = NthWord(Url, u'/', 3);
    else if (!Url.startsWith(u'/'))
        hostPart = NthWord(Url, u'/', 1);
    // Trace: "[::1]:8080" gives close = 4, Port 8080 and Host "::1". The brackets are removed here
    // and put back by hostForHeader.
    if (hostPart.startsWith(u'[')) {
        // An IPv6 address: "[addr]" or "[addr]:port".
        const qsizetype close = hostPart.indexOf(u']');
        if (close < 0)
            throw EKqError(QStringLiteral("The address \"%1\" names no host").arg(Url));
        const QString rest = hostPart.mid(close + 1);
        if (rest.startsWith(u':'))
            Port = parsePort(rest.mid(1));
        hostPart = hostPart.mid(1, close - 1);
    } else if (hostPart.contains(u':')) {
        // Everything after the first ':' is the port, so "h:81" gives Port 81 and Host "h".
        Port = parsePort(hostPart.mid(hostPart.indexOf(u':') + 1));
        hostPart = hostPart.left(hostPart.indexOf(u':'));
    }
    if (!hostPart.isEmpty())
        Host = hostPart;
    // A URL with no path asks for "/", and Url gets the slash too, so the proxy request line,
    // which sends Url, also has a path.
    if (DocPath.isEmpty()) {
        DocPath = QStringLiteral("/");
        Url += u'/';
    }
}

// Only an IPv6 address leaves a ':' in Host after ParseURL, so it gets its brackets back.
QString TKqHTTP::hostForHeader() const { return Host.contains(u':') ? u'[' + Host + u']' : Host; }

QString TKqHTTP::hostAndPort() const
{
    // Port 80 is left out. Host "::1" with Port 8080 gives "[::1]:8080".
    return Port == 80 ? hostForHeader() : hostForHeader() + u':' + QString::number(Port);
}

void TKqHTTP::AssembleHTTPHeader()
{
    // The table is indexed by CmdType, so its order must match the enum values 0 to 12. CmdWRAPPED
    // has an empty verb.
    static const char* const kMethods[] = {"GET ",  "OPTIONS ", "HEAD ", "POST ",   "PUT ",   "PATCH ", "COPY ",
                                           "MOVE ", "DELETE ",  "LINK ", "UNLINK ", "TRACE ", ""};
    m_headerLines.clear();
    // CmdWRAPPED sends no request line of its own. Through a proxy the line carries the whole Url
    // instead of DocPath.
    if (RequestMethod != CmdWRAPPED)
        m_headerLines.append(QLatin1String(kMethods[RequestMethod]) + (Proxy.isEmpty() ? DocPath : Url) +
                             QStringLiteral(" HTTP/1.0"));
    if (!Proxy.isEmpty()) {
        m_headerLines.append(QStringLiteral("Proxy-Connection: Keep-Alive"));
        m_headerLines.append(QStringLiteral("Host: ") + hostForHeader());
    }
    // SetValue is used for the single-valued fields. The two Accept lines are appended, so both
    // are kept.
    m_headerLines.SetValue(QStringLiteral("Host"), hostForHeader());
    m_headerLines.append(QStringLiteral("Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff"));
    m_headerLines.append(QStringLiteral("Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript"));
    if (!HeaderInfo.LocalProgram.isEmpty())
        m_headerLines.SetValue(QStringLiteral("User-Agent"), HeaderInfo.LocalProgram);
    if (!HeaderInfo.LocalMailAddress.isEmpty())
        m_headerLines.SetValue(QStringLiteral("From"), HeaderInfo.LocalMailAddress);
    if (!HeaderInfo.Cookie.isEmpty())
        m_headerLines.SetValue(QStringLiteral("Cookie"), HeaderInfo.Cookie);
    if (!HeaderInfo.Referer.isEmpty())
        m_headerLines.SetValue(QStringLiteral("Referer"), HeaderInfo.Referer);
    // Both parts must be non-empty, or no Authorization line is sent. "user:password" is taken as
    // Latin-1 and coded with UUMethods::uuMime.
    if (!HeaderInfo.UserId.isEmpty() && !HeaderInfo.Password.isEmpty()) {
        QByteArray text = TKqUUProcessor::EncodeBytes((HeaderInfo.UserId + u':' + HeaderInfo.Password).toLatin1(),
                                                      UUMethods::uuMime);
        // Long credentials take several coder lines: one value.
        text.replace("\r\n", "");
        m_headerLines.SetValue(QStringLiteral("Authorization"), QStringLiteral("Basic ") + QString::fromLatin1(text));
    }
    m_headerLines.append(QStringLiteral("Content-type: application/x-www-form-urlencoded"));
    if (RequestMethod == CmdCOPY || RequestMethod == CmdMOVE)
        m_headerLines.append(QStringLiteral("URI-header: ") + Destination);
    if (RequestMethod == CmdLINK || RequestMethod == CmdUNLINK)
        m_headerLines.append(QStringLiteral("Link: ") + Destination);
    // Only methods that carry a body state its length. In OutputFileMode SendData is a file name,
    // so the length is that file's size.
    switch (RequestMethod) {
    case CmdPOST:
    case CmdPUT:
    case CmdPATCH:
    case CmdLINK:
    case CmdUNLINK:
    case CmdTRACE:
    case CmdWRAPPED: {
        const qint64 length = OutputFileMode ? QFileInfo(SendData).size() : SendData.toLatin1().size();
        m_headerLines.append(QStringLiteral("Content-Length: %1").arg(length));
        break;
    }
    default:
        break;
    }
}

void TKqHTTP::SendHTTP()
{
    // Write stops at the first NUL and refuses text longer than the socket buffer, so the whole
    // header must fit in it. Writeln with nothing adds the blank line that ends the header.
    Write(m_headerLines.Text().toLatin1());
    Writeln(QByteArray());
    switch (RequestMethod) {
    case CmdPOST:
    case CmdPUT:
    case CmdPATCH:
    case CmdTRACE:
    case CmdWRAPPED:
        // The body follows the header on the same connection. Empty inline data is skipped because
        // SendBuffer reads a zero length as a NUL-terminated text.
        if (OutputFileMode) {
            SendFile(SendData);
        } else {
            const QByteArray data = SendData.toLatin1();
            if (!data.isEmpty())
                SendBuffer(data.constData(), static_cast<int>(data.size()));
        }
        break;
    default:
        break;
    }
}

void TKqHTTP::RemoveHeader()
{
    // The reply values are cleared first, so a failed read leaves none from an earlier reply.
    m_bytesTotal = 0;
    ReceivedCookie.clear();
    Location.clear();
    std::unique_ptr<QSaveFile> file;
    if (OutputFileMode) {
        // A QSaveFile replaces the Header file only on commit, so an earlier file survives until a
        // full header has arrived.
        file = std::make_unique<QSaveFile>(Header);
        if (!file->open(QIODevice::WriteOnly))
            throw EKqError(QStringLiteral("Cannot create file \"%1\". %2").arg(Header, file->errorString()));
    } else {
        Header.clear();
    }
    THttpReplyHeader head;
    try {
        bool ended = false;
        while (!ended) {
            QByteArray line;
            try {
                // The ReadLn limit matches the one in AddLine, and its refusal is reworded to the
                // AddLine message so both paths report an over-long line the same way.
                line = ReadLn(THttpReplyHeader::kMaxLine);
            } catch (const ESockError& e) {
                if (e.message() == QLatin1String("Line too long"))
                    throw EKqError(QStringLiteral("The server's reply has a header line longer than %1 bytes")
                                       .arg(THttpReplyHeader::kMaxLine));
                throw;
            }
            // AddLine runs before the write, so a line it refuses never reaches the file.
            // m_replyNumber is taken as soon as the status line parses.
            ended = head.AddLine(line);
            if (head.ReplyNumber != 0)
                m_replyNumber = head.ReplyNumber;
            if (file) {
                if (file->write(line) != line.size())
                    throw EKqError(QStringLiteral("Cannot write file \"%1\". %2").arg(Header, file->errorString()));
            }
        }
        if (file && !file->commit())
            throw EKqError(QStringLiteral("Cannot write file \"%1\". %2").arg(Header, file->errorString()));
    } catch (...) {
        // cancelWriting discards the partial file on any exception, including those from AddLine.
        if (file)
            file->cancelWriting();
        throw;
    }
    if (!file)
        Header = QString::fromLatin1(head.Text);
    Location = head.Location;
    ReceivedCookie = head.Cookie;
    // A missing Content-Length (-1) becomes 0, which receiveBody takes as an unknown length.
    m_bytesTotal = std::max<qint64>(0, head.ContentLength);
}

void TKqHTTP::receiveBody()
{
    const int code = m_replyNumber;
    // Replies that carry no body whatever length they state.
    const bool bodyExpected = RequestMethod != CmdHEAD && code >= 200 && code != 204 && code != 304;
    // A body kept in memory is never allowed more than kMaxBodyInMemory. With MaxBodySize 0 the
    // limit is 67108864 bytes, with 1000 it is 1000, and a file body with MaxBodySize 0 has no
    // limit.
    const qint64 limit = InputFileMode ? MaxBodySize
                                       : (MaxBodySize > 0 ? std::min(MaxBodySize, kMaxBodyInMemory) : kMaxBodyInMemory);
    // A stated length over the limit is refused before any body byte is read. The capture calls
    // also stop at the limit when no length was stated.
    if (bodyExpected && limit > 0 && m_bytesTotal > limit)
        throw EKqError(QStringLiteral("The reply of %1 bytes is larger than the limit of %2 bytes")
                           .arg(m_bytesTotal)
                           .arg(limit));
    if (InputFileMode) {
        CaptureFile(Body, limit);
    } else {
        QByteArray data;
        // Size -1 reads until the server closes the connection, which is how an HTTP/1.0 body
        // ends.
        CaptureString(data, -1, limit);
        Body = QString::fromLatin1(data);
    }
    // A short body is an error only when a length was stated and a body was expected. 500 of 1000
    // bytes fails, while a 204 with a stated length does not.
    if (bodyExpected && m_bytesTotal > 0 && m_bytesRcvd < m_bytesTotal)
        throw EKqError(QStringLiteral("The transfer ended after %1 of %2 bytes").arg(m_bytesRcvd).arg(m_bytesTotal));
}

void TKqHTTP::followLocation()
{
    if (Url.isEmpty())
        throw EKqError(QStringLiteral("The server's redirect names no address"));
    const QString scheme = schemeOf(Url);
    if (!scheme.isEmpty() && scheme != QLatin1String("http"))
        throw EKqError(QStringLiteral("The server redirected to an address that is not http: %1").arg(Url));
    // A Location without a host is taken relative to the server.
    if (!Url.contains(u'/'))
        Url = QStringLiteral("http://") + hostAndPort() + u'/' + Url;
    else if (scheme.isEmpty() && Url.startsWith(u'/') && !Url.startsWith(QStringLiteral("//")))
        Url = QStringLiteral("http://") + hostAndPort() + Url;
    // The count is checked after the rewrite, so the sixth redirect within one call throws.
    if (++m_redirects > kMaxRedirects)
        throw EKqError(QStringLiteral("The server redirected more than %1 times").arg(kMaxRedirects));
}

void TKqHTTP::HTTPConnect()
{
    // m_redirects starts at zero for each call, so kMaxRedirects bounds the chain of one call.
    m_redirects = 0;
    try {
        for (;;) {
            ParseURL();
            AssembleHTTPHeader();
            // The hook runs after the header is built and before connecting.
            if (OnAboutToSend)
                OnAboutToSend(this);
            try {
                Connect();
                SendHTTP();
                // The reset means a failure before the status line leaves no code from the
                // previous hop.
                m_replyNumber = 0;
                RemoveHeader();
                receiveBody();
                const int code = m_replyNumber;
                // code < 299 counts codes 100 to 199 as successes as well as the 2xx codes.
                if (code < 299) {
                    if (OnSuccess)
                        OnSuccess(RequestMethod);
                    StatusMessage(2, QStringLiteral("Transaction Completed"));
                } else if (code >= 400) {
                    if (OnFailure)
                        OnFailure(RequestMethod);
                } else if (code >= 300 && code <= 302) {
                    // Only 300 to 302 take Location now; followLocation checks and completes it
                    // after the disconnect.
                    Url = Location;
                }
            } catch (...) {
                // Errors from Disconnect are swallowed, so the original exception is the one that
                // leaves.
                try {
                    Disconnect();
                } catch (...) {
                }
                throw;
            }
            Disconnect();

            const int code = m_replyNumber;
            if (code >= 300 && code <= 398) {
                bool handled = false;
                // A cookie set by the redirecting reply is sent with the next request.
                if (!ReceivedCookie.isEmpty())
                    HeaderInfo.Cookie = ReceivedCookie;
                if (OnRedirect)
                    OnRedirect(handled);
                if (handled)
                    return;
            }
            if (code == 401 && OnAuthenticationNeeded)
                OnAuthenticationNeeded(this);
            // Codes below 299 and codes of 400 and up end the call here, once their events have
            // run.
            if (code < 299 || code > 399)
                return;
            // 299 and 303 to 399 give no address the client follows.
            if (code < 300 || code > 302)
                throw EKqError(QStringLiteral("The server's reply %1 was not followed").arg(code));
            followLocation();
        }
    } catch (...) {
        // A failed call leaves nothing that could pass for its result.
        if (InputFileMode)
            QFile::remove(Body);
        if (OutputFileMode)
            QFile::remove(Header);
        throw;
    }
}
