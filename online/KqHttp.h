#pragma once
// HTTP client of the internet components.
//
// TKqHTTP performs one HTTP/1.0 request per call over a fresh connection
// (directly or through a proxy): it parses the URL, builds the request
// header, sends it, reads the status line and header, receives the body
// until the server closes the connection, raises its events by the reply
// code and follows redirects (at most kMaxRedirects, to http addresses
// only).
//
// With InputFileMode the body goes into the file named Body, otherwise Body
// holds it after the call (one character per byte). With OutputFileMode
// the status line and header lines go into the file named Header, otherwise
// Header holds them; the data of Post, Put and the like is then the name of
// the file to send.
//
// Every reply is treated as hostile: over-long lines or header blocks, a
// reply that ends inside its header, a body shorter than its stated length
// or longer than MaxBodySize end the call with an EKqError, and a call that
// fails leaves no Body or Header file behind (in the file modes), so a
// partial download is never taken for a whole one.
//
// THttpReplyHeader reads a reply header line by line with those limits;
// ParseReplyHeader runs it over bytes.
#include "KqExtstr.h"
#include "KqSock.h"

#include <QByteArray>
#include <QString>
#include <functional>

enum CmdType {
    CmdGET = 0,
    CmdOPTIONS = 1,
    CmdHEAD = 2,
    CmdPOST = 3,
    CmdPUT = 4,
    CmdPATCH = 5,
    CmdCOPY = 6,
    CmdMOVE = 7,
    CmdDELETE = 8,
    CmdLINK = 9,
    CmdUNLINK = 10,
    CmdTRACE = 11,
    CmdWRAPPED = 12,
};

// Values sent in the request header (empty ones are left out).
struct THeaderInfo {
    QString LocalMailAddress;
    QString LocalProgram;
    QString Cookie;
    QString Referer;
    QString UserId;
    QString Password;
};

// The HTTP client's own exception class; its failures are raised as
// EKqError and the socket errors.
class HTTPException : public EKqError {
public:
    using EKqError::EKqError;
};

// Reads a reply's status line and header lines.
class THttpReplyHeader {
public:
    static constexpr int kMaxLine = 8192;         // bytes of one line, with its line end
    static constexpr int kMaxLines = 200;         // lines of one header
    static constexpr int kMaxHeaderBytes = 65536; // bytes of one header

    // Takes the next line as received: with its LF, or without one when the
    // peer closed the connection (empty: closed before the line began).
    // Returns true at the empty line that ends the header. Throws EKqError
    // for a reply that is not HTTP, too long, or ends inside the header.
    bool AddLine(const QByteArray& line);

    bool Ended = false;
    int ReplyNumber = 0;
    QByteArray Text;        // every line taken, with its line end
    QString Location;       // the Location value, without the line end
    QString Cookie;         // the Set-Cookie value
    qint64 ContentLength = -1; // -1: not stated

private:
    int m_lines = 0;
};

// Runs THttpReplyHeader over the bytes of a reply; headerSize receives the
// number of bytes of the header (where the body starts). Bytes that end
// before the header has ended count as a connection closed there.
THttpReplyHeader ParseReplyHeader(const QByteArray& reply, qsizetype* headerSize = nullptr);

class TKqHTTP : public TKqSock {
    Q_OBJECT
public:
    explicit TKqHTTP(QObject* owner = nullptr);
    ~TKqHTTP() override;

    QString Body = QStringLiteral("Default.htm");
    QString Header = QStringLiteral("Head.txt");
    THeaderInfo HeaderInfo;
    bool InputFileMode = false;
    bool OutputFileMode = false;
    // Bytes a body may have; 0: no limit for a body file. A body kept in
    // Body is never larger than kMaxBodyInMemory.
    qint64 MaxBodySize = 0;

    std::function<void(TKqHTTP*)> OnAboutToSend;
    // A reply code below 299.
    std::function<void(CmdType)> OnSuccess;
    // A reply code of 400 or more (the error page is stored like a body).
    std::function<void(CmdType)> OnFailure;
    // A reply code from 300 to 398; Handled = true stops following.
    std::function<void(bool& handled)> OnRedirect;
    // A reply code 401.
    std::function<void(TKqHTTP*)> OnAuthenticationNeeded;

    void Abort() override;
    virtual void HTTPConnect();
    virtual void ParseURL();
    virtual void AssembleHTTPHeader();
    // Reads the reply's status line and header.
    virtual void RemoveHeader();
    virtual void SendHTTP();
    virtual void Options(const QString& url);
    virtual void Get(const QString& url);
    virtual void Post(const QString& url, const QString& data);
    virtual void Put(const QString& url, const QString& data);
    virtual void Head(const QString& url);
    virtual void Patch(const QString& url, const QString& data);
    virtual void Delete(const QString& url);
    virtual void Trace(const QString& url, const QString& data);
    virtual void Copy(const QString& url, const QString& dest);
    virtual void Move(const QString& url, const QString& dest);
    virtual void Link(const QString& url, const QString& dest);
    virtual void UnLink(const QString& url, const QString& dest);
    virtual void Wrapped(const QString& url, const QString& data);

    QString Url;
    QString DocPath;
    QString Location;
    QString ReceivedCookie;
    QString SendData;
    QString Destination;
    CmdType RequestMethod = CmdGET;
    bool EncodePostData = true;
    const TExStringList& HeaderLines() const { return m_headerLines; }
    // Redirects followed by the last call.
    int Redirects() const { return m_redirects; }

    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kMaxBodyInMemory = 64 * 1024 * 1024;

private:
    void request(CmdType method, const QString& url);
    void receiveBody();
    // "host" or "host:port" (IPv6 in brackets) as the request header and
    // redirects name the server.
    QString hostAndPort() const;
    QString hostForHeader() const;
    void followLocation();

    TExStringList m_headerLines;
    int m_redirects = 0;
};
