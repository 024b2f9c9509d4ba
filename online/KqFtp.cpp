/*
 * Runs an FTP client over the control connection TKqFTP inherits from TKqSock. Transaction writes
 * one command, and readReply gathers the whole reply through TFtpReply, which holds it to limits
 * on lines and bytes. The reply code is left in m_replyNumber and its first line in m_lastReply,
 * and the callers decide on those two. runTransfer drives each data transfer in a fixed order:
 * open the data connection, send REST if there is one, send the command and expect a 1xx reply,
 * move the data, close the data socket, then expect a final 2xx reply. m_dataSocket and
 * m_transferring are set only while runTransfer runs.
 */
#include "KqFtp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Removes the whole run of trailing CR and LF, so "220 ok\r\n" becomes "220 ok".
QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Only the ASCII digits count, whatever the locale is.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A file read from an offset on, as a stream of its own (for restarted
// uploads, which send the rest of a file).
class FileTail : public QIODevice {
public:
    FileTail(const QString& name, qint64 from) : m_file(name), m_from(from) {}
    // The seek is clamped to the file's size, so a restart past the end gives an empty stream. The
    // device is opened after the file has been positioned, so position 0 of this stream is byte
    // m_from of the file.
    bool openTail()
    {
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(std::min(m_from, m_file.size())))
            return false;
        return QIODevice::open(QIODevice::ReadOnly);
    }
    QString fileError() const { return m_file.errorString(); }
    // Bytes from the offset to the end of the file, and never negative.
    qint64 size() const override { return std::max<qint64>(0, m_file.size() - m_from); }
    // The stream's position and the file's position move together, apart by m_from.
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(m_from + pos); }

protected:
    // Reads from wherever the file stands, which openTail and seek have set.
    qint64 readData(char* data, qint64 max) override { return m_file.read(data, max); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_from;
};

} // namespace

// ---------------------------------------------------------------- replies

bool TFtpReply::AddLine(const QByteArray& line)
{
    // Lines that arrive after the reply has ended are ignored, and the reply still counts as
    // ended.
    if (Ended)
        return true;
    ++m_lines;
    if (line.size() > kMaxLine)
        throw FTPException(QStringLiteral("The server's reply has a line longer than %1 bytes").arg(kMaxLine));
    // These limits stop a multi-line reply that never ends from growing Text without bound.
    if (m_lines > kMaxLines || Text.size() + line.size() > kMaxReplyBytes)
        throw FTPException(QStringLiteral("The server's reply does not end within %1 lines or %2 bytes")
                               .arg(kMaxLines)
                               .arg(kMaxReplyBytes));
    // A line without its LF, or an empty one, means the connection closed. The first line and
    // later lines get different messages.
    if (line.isEmpty() || !line.endsWith('\n'))
        throw FTPConnectionClosed(m_lines == 1 ? QStringLiteral("The server closed the connection without a reply")
                                               : QStringLiteral("The server closed the connection inside its reply"));
    Text += line;
    const QByteArray text = withoutLineEnd(line);
    if (m_lines == 1) {
        // "xyz text" or "xyz-text" (a multi-line reply), xyz from 100 to 599.
        if (text.size() < 3 || !isDigit(text[0]) || !isDigit(text[1]) || !isDigit(text[2]) ||
            (text.size() > 3 && text[3] != ' ' && text[3] != '-'))
            throw FTPException(QStringLiteral("The server's reply is not FTP: %1")
                                   .arg(QString::fromLatin1(text.left(80))));
        // "550-Denied" gives Code 550 and starts a multi-line reply, while "226 Done" gives 226
        // and ends it here.
        Code = text.left(3).toInt();
        if (Code < 100 || Code > 599)
            throw FTPException(QStringLiteral("The server's reply is not FTP: %1")
                                   .arg(QString::fromLatin1(text.left(80))));
        First = text;
        m_multi = text.size() > 3 && text[3] == '-';
        Ended = !m_multi;
        return Ended;
    }
    // Inside a multi-line reply: it ends at the line with the same code and
    // a blank (or nothing) after it.
    if (text.startsWith(First.left(3)) && (text.size() == 3 || text[3] == ' '))
        Ended = true;
    return Ended;
}

TFtpReply ParseFtpReply(const QByteArray& bytes, qsizetype* used)
{
    TFtpReply reply;
    qsizetype pos = 0;
    // Each pass takes one line up to and including its LF. When the bytes run out before the reply
    // ends, the empty or unterminated piece makes AddLine throw, so the loop cannot spin.
    while (!reply.Ended) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        // A line longer than the limit fails as it would on the socket.
        reply.AddLine(bytes.mid(pos, std::min<qsizetype>(end - pos, TFtpReply::kMaxLine + 1)));
        pos = end;
    }
    // The bytes used: "220-a\r\n220 b\r\nXYZ" gives 14, so the caller keeps "XYZ".
    if (used)
        *used = pos;
    return reply;
}

int PasvPort(const QByteArray& reply)
{
    // Six numbers separated by commas, usually in parentheses.
    static const QRegularExpression six(
        QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
    // Only the first kMaxLine characters are searched, and only the first six numbers count.
    const QRegularExpressionMatch m = six.match(QString::fromLatin1(reply.left(TFtpReply::kMaxLine)));
    if (!m.hasMatch())
        return 0;
    // Any number above 255 rejects the whole reply. A port of 0 is also treated as no address by
    // the caller.
    for (int i = 1; i <= 6; ++i)
        if (m.captured(i).toInt() > 255)
            return 0;
    // The port is the fifth number times 256 plus the sixth: "(10,0,0,1,19,137)" gives 19 * 256 +
    // 137 = 5001.
    return m.captured(5).toInt() * 256 + m.captured(6).toInt();
}

qint64 GetBytesTotalOf(const QByteArray& reply)
{
    const QByteArray up = reply.toUpper();
    const qsizetype at = up.indexOf("BYTE");
    if (at < 0)
        return 0;
    // Walks back from the first "BYTE" over non-digits, then over at most 18 digits, so the number
    // fits a qint64. "150 Opening (1234 bytes)" gives 1234, and text with no digits before "BYTE"
    // gives 0.
    qsizetype end = at;
    while (end > 0 && !isDigit(up[end - 1]))
        --end;
    qsizetype begin = end;
    while (begin > 0 && isDigit(up[begin - 1]) && end - begin < 18)
        --begin;
    return begin < end ? up.mid(begin, end - begin).toLongLong() : 0;
}

// ---------------------------------------------------------------- listing parsers

void TFTPDirectoryList::Clear()
{
    Attributes.clear();
    Names.clear();
    Sizes.clear();
    Dates.clear();
}

bool TFTPDirectoryList::ParseLine(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    // Splits at runs of blanks and tabs. Words beyond the 25th are dropped, so fields counted from
    // the end start at the 25th word.
    QStringList w = line.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (w.size() > 25)
        w = w.mid(0, 25);
    const qsizetype n = w.size();
    switch (m_layout) {
    case UnixLayout:
        // attributes links owner group size month day time-or-year name
        if (n <= 7)
            return false;
        // Fields are counted from the end: "-rw-r--r-- 1 u g 512 Jan 2 10:00 a.txt" gives the size
        // 512, the date "Jan 2 10:00" and the name "a.txt". A name holding blanks keeps only its
        // last word.
        Attributes << w[0];
        Names << w[n - 1];
        Sizes << w[n - 5];
        Dates << QStringList{w[n - 4], w[n - 3], w[n - 2]}.join(u' ');
        return true;
    case DosLayout:
        // ... size date date date name extra
        if (n < 6)
            return false;
        // The name is the second-to-last word, with the size five words before it.
        Attributes << w[0];
        Names << w[n - 2];
        Sizes << w[n - 6];
        Dates << QStringList{w[n - 5], w[n - 4], w[n - 3]}.join(u' ');
        return true;
    case As400Layout:
        // owner size date time type name
        if (n <= 3)
            return false;
        // With exactly four words there is no type, so the attributes are empty and the date is
        // w[2] alone.
        Attributes << (n > 4 ? w[n - 2] : QString());
        Names << w[n - 1];
        Sizes << w[1];
        Dates << (n > 4 ? QStringList{w[2], w[3]}.join(u' ') : w[2]);
        return true;
    }
    // Reached only for a layout value that none of the cases above covers.
    return false;
}

int VendorOfSyst(const QByteArray& reply)
{
    const QByteArray up = reply.toUpper();
    const struct {
        const char* word;
        int vendor;
    } systems[] = {{"UNIX", VendorUnix}, {"NETWARE", VendorNetware}, {"DOS", VendorDos}, {"VMS", VendorVms},
                   {"MVS", VendorMvs},   {"VM", VendorVm},           {"MACOS", VendorMacOs}, {"OS/400", VendorAs400}};
    // The first word found in the upper-cased reply wins, so the order matters. "VMS" is tried
    // before "VM", which a VMS reply also contains, and "UNIX Type: L8" gives VendorUnix.
    for (const auto& s : systems)
        if (up.contains(s.word))
            return s.vendor;
    return VendorOther;
}

std::unique_ptr<TFTPDirectoryList> ListParserFor(int vendor)
{
    switch (vendor) {
    case VendorNetware: return std::make_unique<TFTPNETWAREList>();
    case VendorDos: return std::make_unique<TFTPDOSList>();
    case VendorVms: return std::make_unique<TFTPVMSList>();
    case VendorMvs: return std::make_unique<TFTPMVSList>();
    case VendorVm: return std::make_unique<TFTPVMList>();
    case VendorMacOs: return std::make_unique<TFTPMACOSList>();
    case VendorAs400: return std::make_unique<TFTPAS400List>();
    case VendorOther: return std::make_unique<TFTPOTHERList>();
    // VendorUnix, VendorDetect and any unknown value all get the Unix parser.
    default: return std::make_unique<TFTPUnixList>();
    }
}

// ---------------------------------------------------------------- TKqFTP

struct TKqFTP::Job {
    // Send reads a local file, ReceiveFile replaces one, AppendToFile appends to one, and
    // ReceiveList gathers the data in listing.
    enum Kind { Send, ReceiveFile, AppendToFile, ReceiveList };
    TCmdType type;
    Kind kind;
    QByteArray command;
    QString local;
    qint64 restart = -1; // REST position, -1: none
    QByteArray listing = {};
};

TKqFTP::TKqFTP(QObject* owner) : TKqSock(owner)
{
    Port = 21;
    OnRead = [](TKqSock*) {};
}

TKqFTP::~TKqFTP() = default;

// These counters read 0 between transfers, because m_dataSocket is only set while runTransfer
// runs.
qint64 TKqFTP::GetBytesRcvd() const { return m_dataSocket ? m_dataSocket->BytesRcvd() : 0; }
qint64 TKqFTP::GetBytesSent() const { return m_dataSocket ? m_dataSocket->BytesSent() : 0; }

void TKqFTP::Abort()
{
    StatusMessage(8, QStringLiteral("Abort"));
    if (m_dataSocket)
        m_dataSocket->Cancel();
    // A wait for a reply or for the connection itself ends too (by the user
    // or the time-out), so a server that never answers cannot hold the
    // program.
    if (m_inReply || !Connected())
        Cancel();
}

void TKqFTP::replyFailed()
{
    // replyFailed must be called from a catch block: it closes the control connection and rethrows
    // the exception being handled. m_timedOut is read before the socket is closed.
    m_inReply = false;
    const bool timedOut = m_timedOut;
    // The replies are out of step with the commands now.
    try {
        RequestCloseSocket();
    } catch (...) {
    }
    // Other exceptions pass on unchanged. An abort caused by the time-out becomes an FTPException
    // with a message of its own.
    try {
        throw;
    } catch (const EAbortError&) {
        if (timedOut)
            throw FTPException(QStringLiteral("The server did not answer in time"));
        throw;
    }
}

void TKqFTP::ReadExtraLines(const QByteArray& line)
{
    TFtpReply reply;
    m_inReply = true;
    try {
        // A line without its LF gets CR LF, so callers may pass it stripped.
        bool ended = reply.AddLine(line.endsWith('\n') ? line : line + "\r\n");
        while (!ended) {
            const QByteArray next = ReadLn(TFtpReply::kMaxLine);
            if (!next.isEmpty())
                StatusMessage(1, QString::fromLatin1(withoutLineEnd(next)));
            ended = reply.AddLine(next);
        }
    } catch (...) {
        replyFailed();
    }
    m_inReply = false;
    // Only the first line and its code are kept. The other lines of a multi-line reply reach the
    // user only through StatusMessage.
    m_lastReply = reply.First;
    m_replyNumber = reply.Code;
}

void TKqFTP::readReply()
{
    m_inReply = true;
    QByteArray first;
    try {
        first = ReadLn(TFtpReply::kMaxLine);
        if (!first.isEmpty())
            StatusMessage(1, QString::fromLatin1(withoutLineEnd(first)));
        // Closed before or inside the first line: TFtpReply says which.
        if (first.isEmpty() || !first.endsWith('\n'))
            TFtpReply().AddLine(first);
    } catch (...) {
        replyFailed();
    }
    ReadExtraLines(first);
}

QByteArray TKqFTP::Transaction(const QByteArray& cmd)
{
    StatusMessage(8, QStringLiteral("Transaction"));
    // CR, LF and NUL are refused, so a name cannot end the command early and start another one.
    if (cmd.contains('\r') || cmd.contains('\n') || cmd.contains('\0'))
        throw FTPException(QStringLiteral("A command or name for the server may not hold line breaks"));
    // The reply state is cleared before writing. The first line of the reply is returned.
    m_replyNumber = 0;
    m_lastReply.clear();
    Writeln(cmd);
    readReply();
    return m_lastReply;
}

void TKqFTP::fail(TCmdType type, const QByteArray& reply)
{
    // OnFailure may set handled to swallow the failure. Otherwise the server's reply becomes the
    // message of an FTPException.
    if (OnFailure) {
        bool handled = false;
        OnFailure(handled, type);
        if (handled)
            return;
    }
    throw FTPException(QString::fromLatin1(reply));
}

void TKqFTP::Connect()
{
    m_canceled = false;
    // An open connection is kept as it is, with no new login.
    if (Connected())
        return;
    ClearInput();
    TKqSock::Connect();
    // Calls OnConnectionFailed, then throws. The catch at the end of Connect disconnects.
    auto loginFailed = [this] {
        if (OnConnectionFailed)
            OnConnectionFailed(this);
        throw FTPException(QString::fromLatin1(m_lastReply));
    };
    try {
        readReply();
        // 120: ready in a while; the real greeting follows.
        for (int waits = 0; m_replyNumber < 200 && waits < 5; ++waits)
            readReply();
        // The greeting is read again up to five more times while its code is below 200. A code of
        // 300 or more fails the login, while a greeting still at 1xx after the waits goes on to
        // log in.
        if (m_replyNumber >= 300)
            loginFailed();
        // The firewall's login comes first: USER, then PASS when the reply is 331. Only replies
        // above 400 fail it.
        if (FWAuthenticate) {
            Transaction("USER " + FWUserID.toUtf8());
            if (m_replyNumber > 400)
                loginFailed();
            if (m_replyNumber == 331) {
                StatusMessage(1, QStringLiteral("PASS "));
                Transaction("PASS " + FWPassword.toUtf8());
                if (m_replyNumber > 400)
                    loginFailed();
            }
        }
        // The handler may fill in UserID and Password; its handled flag is not read.
        if ((UserID.isEmpty() || Password.isEmpty()) && OnAuthenticationNeeded) {
            bool handled = false;
            OnAuthenticationNeeded(handled);
        }
        // For an FTUser proxy, "USER user@host" replaces the plain USER. Otherwise OPEN or SITE
        // names the host, and USER follows.
        const bool proxyUser = !Proxy.isEmpty() && FirewallType == FTUser;
        if (!Proxy.isEmpty()) {
            if (FirewallType == FTUser)
                Transaction("USER " + UserID.toUtf8() + "@" + Host.toUtf8());
            else if (FirewallType == FtOpen)
                Transaction("OPEN " + Host.toUtf8());
            else
                Transaction("SITE " + Host.toUtf8());
        }
        if (!proxyUser) {
            StatusMessage(1, QStringLiteral("USER ") + UserID);
            Transaction("USER " + UserID.toUtf8());
        }
        // Logged in after 230 to USER, or a 2xx to PASS; anything else
        // (including a request for an account) is a failed login.
        if (m_replyNumber == 331) {
            StatusMessage(1, QStringLiteral("PASS "));
            Transaction("PASS " + Password.toUtf8());
            if (m_replyNumber < 200 || m_replyNumber > 299)
                loginFailed();
        } else if (m_replyNumber != 230) {
            loginFailed();
        }
        if (OnConnect)
            OnConnect(this);
    } catch (...) {
        // Any failure ends the session, with QUIT through Disconnect or, if that throws too, a
        // plain close. Then the first error is thrown again.
        try {
            Disconnect();
        } catch (...) {
            RequestCloseSocket();
        }
        StatusMessage(1, QStringLiteral("Disconnected"));
        throw;
    }
}

void TKqFTP::Disconnect()
{
    m_canceled = false;
    // Without a connection there is no QUIT; the socket is only closed.
    if (!Connected()) {
        RequestCloseSocket();
        return;
    }
    StatusMessage(1, QStringLiteral("QUIT"));
    // The parser and vendor are reset, so the next connection asks SYST again.
    m_listParser.reset();
    Vendor = VendorDetect;
    // Input already waiting is read off first, so that Transaction reads QUIT's own reply.
    if (DataAvailable())
        Read(0);
    QByteArray refused;
    try {
        Transaction("QUIT");
        // A refusal is thrown only after the socket has been disconnected, so the connection
        // closes either way.
        if (m_replyNumber >= 301)
            refused = m_lastReply;
    } catch (const EKqError&) {
        // A server that closes without answering QUIT is gone all the same.
    }
    TKqSock::Disconnect();
    if (!refused.isEmpty())
        throw FTPException(QString::fromLatin1(refused));
}

void TKqFTP::DoCommand(const QString& cmd)
{
    // The first word, in upper case, picks the type passed to the callbacks. PWD is only
    // recognised when the command is exactly "PWD".
    const QString word = cmd.section(u' ', 0, 0).toUpper();
    TCmdType type = cmdDoCommand;
    if (word == QLatin1String("CWD"))
        type = cmdChangeDir;
    else if (word == QLatin1String("MKD"))
        type = cmdMakeDir;
    else if (word == QLatin1String("DELE"))
        type = cmdDelete;
    else if (word == QLatin1String("RMD"))
        type = cmdRemoveDir;
    else if (cmd == QLatin1String("PWD"))
        type = cmdCurrentDir;
    else if (word == QLatin1String("REIN"))
        type = cmdReInit;
    else if (word == QLatin1String("ALLO"))
        type = cmdAllocate;
    m_canceled = false;
    CertifyConnect();
    StatusMessage(1, cmd);
    if (DataAvailable())
        Read(0);
    Transaction(cmd.toUtf8());
    // Any reply of 400 or more is a failure, and 500 to 502 also report the command as unsupported
    // first.
    if (m_replyNumber >= 400) {
        if (m_replyNumber >= 500 && m_replyNumber <= 502 && OnUnSupportedFunction)
            OnUnSupportedFunction(type);
        fail(type, m_lastReply);
        return;
    }
    if (OnSuccess)
        OnSuccess(type);
}

void TKqFTP::ChangeDir(const QString& dir) { DoCommand(QStringLiteral("CWD ") + dir); }
void TKqFTP::MakeDirectory(const QString& dir) { DoCommand(QStringLiteral("MKD ") + dir); }
void TKqFTP::RemoveDir(const QString& dir) { DoCommand(QStringLiteral("RMD ") + dir); }
void TKqFTP::Delete(const QString& file) { DoCommand(QStringLiteral("DELE ") + file); }
void TKqFTP::Reinitialize() { DoCommand(QStringLiteral("REIN")); }
void TKqFTP::Allocate(int n) { DoCommand(QStringLiteral("ALLO %1").arg(n)); }

void TKqFTP::Mode(int n)
{
    // 1 sends TYPE A (ASCII), 2 sends TYPE I (binary) and 3 sends TYPE L 8. Any other value sends
    // nothing.
    switch (n) {
    case 1: DoCommand(QStringLiteral("TYPE A")); break;
    case 2: DoCommand(QStringLiteral("TYPE I")); break;
    case 3: DoCommand(QStringLiteral("TYPE L 8")); break;
    default: break;
    }
}

QString TKqFTP::GetCurrentDir()
{
    DoCommand(QStringLiteral("PWD"));
    // The directory is taken from the first line of the PWD reply, split at double quotes.
    return NthWord(QString::fromUtf8(m_lastReply), u'"', 2);
}

void TKqFTP::Rename(const QString& from, const QString& to)
{
    m_canceled = false;
    CertifyConnect();
    if (DataAvailable())
        Read(0);
    StatusMessage(1, QStringLiteral("RNFR ") + from);
    Transaction("RNFR " + from.toUtf8());
    // RNFR must get a 3xx reply, which says a target name is expected, before RNTO is sent.
    if (m_replyNumber < 300 || m_replyNumber > 399) {
        fail(cmdRename, m_lastReply);
        return;
    }
    StatusMessage(1, QStringLiteral("RNTO ") + to);
    Transaction("RNTO " + to.toUtf8());
    // RNTO succeeds on any reply below 300.
    if (m_replyNumber >= 300) {
        fail(cmdRename, m_lastReply);
        return;
    }
    if (OnSuccess)
        OnSuccess(cmdRename);
}

void TKqFTP::Flush()
{
    // Polls for up to 950 ms, every 2 ms, and processes events meanwhile. The first input to
    // arrive is shown and ends the wait; if none comes, Flush returns silently.
    QDeadlineTimer deadline(950);
    while (!deadline.hasExpired() && Connected()) {
        if (DataAvailable()) {
            StatusMessage(1, QString::fromLatin1(Read(0)));
            return;
        }
        QThread::msleep(2);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// ---------------------------------------------------------------- transfers

void TKqFTP::openDataConnection(TCmdType type)
{
    // m_dataSocket must already be set, as runTransfer does before calling this.
    TKqSock* data = m_dataSocket;
    if (Passive) {
        Transaction("PASV");
        if (m_replyNumber < 200 || m_replyNumber > 299) {
            if (m_replyNumber >= 500 && m_replyNumber <= 502 && OnUnSupportedFunction)
                OnUnSupportedFunction(type);
            throw FTPException(QString::fromLatin1(m_lastReply));
        }
        // Only the port is read from the PASV reply.
        const int port = PasvPort(m_lastReply);
        if (port <= 0)
            throw FTPException(QStringLiteral("The server's answer to PASV names no address: %1")
                                   .arg(QString::fromLatin1(m_lastReply)));
        // The address in the reply is not used: the data connection goes
        // to the host the control connection reached, and nowhere else.
        data->Host = GetRemoteIP();
        data->Port = port;
        data->Connect();
        return;
    }
    const QString local = GetLocalAddress();
    if (local.count(u',') != 3)
        throw FTPException(
            QStringLiteral("Active transfers need an IPv4 connection to the server; use passive transfers"));
    data->ListenHost = QString(local).replace(u',', u'.');
    // Port 0 lets the system pick the port, which the PORT command then tells the server.
    data->Port = 0;
    data->Listen(true);
    Transaction("PORT " + local.toLatin1() + data->GetPortString().toLatin1());
    if (m_replyNumber < 200 || m_replyNumber > 299) {
        if (m_replyNumber >= 500 && m_replyNumber <= 502 && OnUnSupportedFunction)
            OnUnSupportedFunction(type);
        throw FTPException(QString::fromLatin1(m_lastReply));
    }
}

void TKqFTP::takeDataConnection()
{
    TKqSock* data = m_dataSocket;
    const QString server = GetRemoteIP();
    // The timer bounds the wait for the server's connection. It is stopped on both the success
    // path and the error path.
    data->TimerOn();
    for (;;) {
        int s = -1;
        try {
            s = data->Accept();
        } catch (const ESockError&) {
            data->TimerOff();
            // A time-out gets a message of its own; any other socket error passes on unchanged.
            if (data->TimedOut())
                throw ESockError(QStringLiteral("The server did not open the data connection in time"));
            throw;
        }
        // Only the server may connect: anyone else could send or take the
        // data. Their connections are closed and the wait goes on.
        if (data->GetRemoteIP() != server) {
            StatusMessage(1, QStringLiteral("Refused a data connection from %1").arg(data->GetRemoteIP()));
            ::close(s);
            continue;
        }
        data->TimerOff();
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len);
        // The accepted socket becomes the data socket, together with its peer address.
        data->AdoptSocket(s, peer);
        return;
    }
}

void TKqFTP::afterAbortedTransfer()
{
    // ABOR makes the server give up the transfer (also one still waiting
    // for its data connection). Its replies are read here, so the next
    // command gets its own reply: 426 for the broken transfer (or 226 when
    // it had ended) and 225 or 226 for ABOR itself. A server that stays
    // silent loses the connection.
    if (!Connected())
        return;
    const int timeOut = TimeOut;
    // While the ABOR replies are read, the time-out is at most 5 s: 30000 becomes 5000, 2000
    // stays, and 0 becomes 5000. It is restored below even if reading fails.
    TimeOut = (timeOut > 0 && timeOut < 5000) ? timeOut : 5000;
    try {
        Writeln("ABOR");
        // Reads at most three replies. A 1xx, 3xx or 4xx (such as 426) is followed by the next
        // one, a 5xx stops, and a 2xx allows 200 ms for one more.
        for (int replies = 0; replies < 3; ++replies) {
            readReply();
            if (m_replyNumber >= 500)
                break; // ABOR not understood
            if (m_replyNumber >= 200 && m_replyNumber <= 299) {
                // The reply to ABOR may follow the transfer's own.
                QDeadlineTimer quiet(200);
                while (!quiet.hasExpired() && !DataAvailable()) {
                    QThread::msleep(2);
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                }
                if (DataAvailable())
                    readReply();
                break;
            }
        }
    } catch (...) {
        // Any failure here closes the control connection rather than leave the replies out of
        // step.
        RequestCloseSocket();
    }
    TimeOut = timeOut;
}

void TKqFTP::runTransfer(Job& job)
{
    // Busy's destructor clears m_dataSocket and m_transferring on every way out of the block, and
    // the data socket is freed with it.
    struct Busy {
        TKqFTP* ftp;
        std::unique_ptr<TKqSock> data;
        ~Busy()
        {
            ftp->m_dataSocket = nullptr;
            ftp->m_transferring = false;
        }
    };
    bool done = false;
    m_canceled = false;
    try {
        CertifyConnect();
        if (m_transferring)
            throw EKqError(QStringLiteral("A transfer is already being processed!"));
        // The flag is set only after the check above, so a refused second transfer leaves the
        // running one's flag alone.
        m_transferring = true;
        Busy busy{this, std::make_unique<TKqSock>()};
        m_dataSocket = busy.data.get();
        TKqSock* data = m_dataSocket;
        // The data socket takes the control connection's time-out, report level and callbacks.
        data->TimeOut = TimeOut;
        data->ReportLevel = ReportLevel;
        data->OnStatus = OnStatus;
        data->OnPacketSent = OnPacketSent;
        data->OnPacketRecvd = OnPacketRecvd;
        if (DataAvailable())
            Read(0);

        std::unique_ptr<FileTail> source;
        std::unique_ptr<QSaveFile> target;
        if (job.kind == Job::Send) {
            // Sends from the restart offset, or from 0 when there is none.
            source = std::make_unique<FileTail>(job.local, std::max<qint64>(0, job.restart));
            if (!source->openTail())
                throw EKqError(QStringLiteral("Cannot open file \"%1\". %2").arg(job.local, source->fileError()));
            // m_bytesTotal is the number of bytes left to send, not the file's whole size.
            m_bytesTotal = source->size();
        } else if (job.kind == Job::ReceiveFile) {
            // QSaveFile writes beside the target, and only the commit after the final 2xx replaces
            // the file. A failed download leaves the old file as it was.
            target = std::make_unique<QSaveFile>(job.local);
            if (!target->open(QIODevice::WriteOnly))
                throw EKqError(QStringLiteral("Cannot create file \"%1\". %2").arg(job.local, target->errorString()));
        }

        // The data connection is prepared before REST and the command: PASV connects now, and PORT
        // only listens.
        openDataConnection(job.type);
        if (job.restart >= 0) {
            Transaction("REST " + QByteArray::number(job.restart));
            // REST must get a 3xx reply before the command that uses it.
            if (m_replyNumber < 300 || m_replyNumber > 399)
                throw FTPException(QString::fromLatin1(m_lastReply));
        }
        StatusMessage(1, QString::fromUtf8(job.command));
        Transaction(job.command);
        // The command must get a preliminary 1xx reply. Anything else, 2xx included, fails before
        // any data moves.
        if (m_replyNumber < 100 || m_replyNumber > 199) {
            if (m_replyNumber >= 500 && m_replyNumber <= 502 && OnUnSupportedFunction)
                OnUnSupportedFunction(job.type);
            throw FTPException(QString::fromLatin1(m_lastReply));
        }
        // Holds the 1xx line until the final reply replaces it.
        m_transferReply = m_lastReply;
        // From here on the server owes a final reply.
        try {
            // In active mode the server connects only after the command, so the accept comes here.
            if (!Passive)
                takeDataConnection();
            if (OnTransactionStart)
                OnTransactionStart(this);
            switch (job.kind) {
            case Job::Send: data->SendStream(source.get()); break;
            case Job::ReceiveFile:
                // Downloads have no size limit. Listings are capped at MaxListing bytes in
                // job.listing.
                data->CaptureStream(target.get(), std::numeric_limits<qint64>::max());
                StatusMessage(1, QStringLiteral("Received %1 Bytes").arg(data->BytesRcvd()));
                break;
            case Job::AppendToFile:
                data->AppendFile(job.local);
                StatusMessage(1, QStringLiteral("Received %1 Bytes").arg(data->BytesRcvd()));
                break;
            case Job::ReceiveList: data->CaptureString(job.listing, -1, MaxListing); break;
            }
            if (OnTransactionStop)
                OnTransactionStop(this);
        } catch (...) {
            // Reset, so the server sees a broken transfer, not a whole one.
            if (data->SocketHandle() >= 0) {
                // Lingering on with a time of 0 makes the close reset the connection instead of
                // ending it in order.
                const linger reset{1, 0};
                ::setsockopt(data->SocketHandle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            data->RequestCloseSocket();
            // ABOR and its replies are dealt with before the error is passed on, so the next
            // command reads its own reply.
            afterAbortedTransfer();
            throw;
        }
        // The data socket is closed first. For uploads, this close is how the server learns the
        // data has ended.
        data->RequestCloseSocket();
        readReply();
        m_transferReply = m_lastReply;
        // Only a 2xx final reply says the server has the whole data.
        if (m_replyNumber < 200 || m_replyNumber > 299)
            throw FTPException(QString::fromLatin1(m_lastReply));
        // The received file replaces the local one only now, after the server has confirmed the
        // whole transfer.
        if (target && !target->commit())
            throw EKqError(QStringLiteral("Cannot write file \"%1\". %2").arg(job.local, target->errorString()));
        done = true;
    } catch (const std::exception&) {
        // For exceptions derived from std::exception, OnFailure may set handled. The transfer then
        // returns quietly, without OnSuccess.
        if (OnFailure) {
            bool handled = false;
            OnFailure(handled, job.type);
            if (handled)
                return;
        }
        throw;
    }
    // OnSuccess runs only after a full success, outside the try block.
    if (done && OnSuccess)
        OnSuccess(job.type);
}

static QByteArray remoteName(const QString& local, const QString& remote)
{
    // An empty remote name means the local file's name without its directory: "/tmp/a.txt" gives
    // "a.txt".
    return (remote.isEmpty() ? QFileInfo(local).fileName() : remote).toUtf8();
}

void TKqFTP::Upload(const QString& local, const QString& remote)
{
    Job job{cmdUpload, Job::Send, "STOR " + remoteName(local, remote), local};
    runTransfer(job);
}

void TKqFTP::UploadUnique(const QString& local)
{
    // STOU takes no name; the server picks one.
    Job job{cmdUpload, Job::Send, "STOU", local};
    runTransfer(job);
}

void TKqFTP::UploadAppend(const QString& local, const QString& remote)
{
    Job job{cmdAppend, Job::Send, "APPE " + remoteName(local, remote), local};
    runTransfer(job);
}

void TKqFTP::UploadRestore(const QString& local, const QString& remote, qint64 pos)
{
    // A negative position becomes 0, and REST is still sent; plain Upload sends no REST.
    Job job{cmdUpRestore, Job::Send, "STOR " + remoteName(local, remote), local, std::max<qint64>(0, pos)};
    runTransfer(job);
}

void TKqFTP::Download(const QString& remote, const QString& local)
{
    Job job{cmdDownload, Job::ReceiveFile, "RETR " + remote.toUtf8(), local};
    runTransfer(job);
}

void TKqFTP::DownloadRestore(const QString& remote, const QString& local)
{
    QFile f(local);
    // A missing local file is created empty, so the restart starts at 0 and the data has a file to
    // be appended to.
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.close();
    StatusMessage(1, QStringLiteral("REST RETR "));
    // REST is set to the local file's size: with a 4096-byte file, REST 4096 is sent and the rest
    // is appended.
    Job job{cmdDownRestore, Job::AppendToFile, "RETR " + remote.toUtf8(), local, QFileInfo(local).size()};
    runTransfer(job);
}

void TKqFTP::resolveVendor()
{
    // SYST is asked at most once per connection, because Disconnect sets Vendor back to
    // VendorDetect.
    if (Vendor != VendorDetect)
        return;
    CertifyConnect();
    Transaction("SYST");
    // A reply other than 2xx makes the vendor VendorOther.
    Vendor = m_replyNumber >= 200 && m_replyNumber <= 299 ? VendorOfSyst(m_lastReply) : VendorOther;
}

void TKqFTP::List()
{
    if (m_listing)
        throw EKqError(QStringLiteral("A list command is already being processed!"));
    m_listing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_listing};
    if (ParseList) {
        resolveVendor();
        // A new parser is made for each listing, so its lists hold only this listing's lines.
        m_listParser = ListParserFor(Vendor);
    }
    Job job{cmdList, Job::ReceiveList, "LIST", {}};
    runTransfer(job);
    // Lines are split at LF with their CR removed, and blank lines are skipped. Each line goes to
    // OnListItem before the parser, and lines the parser rejects are passed over.
    for (const QByteArray& raw : job.listing.split('\n')) {
        const QByteArray line = withoutLineEnd(raw);
        if (line.trimmed().isEmpty())
            continue;
        const QString text = QString::fromUtf8(line);
        if (OnListItem)
            OnListItem(text);
        if (ParseList && m_listParser)
            m_listParser->ParseLine(text);
    }
}

void TKqFTP::Nlist()
{
    // NLST gives names only: there is no guard against a running listing and no parser, and the
    // names go to OnListItem alone.
    Job job{cmdNList, Job::ReceiveList, "NLST", {}};
    runTransfer(job);
    for (const QByteArray& raw : job.listing.split('\n')) {
        const QByteArray line = withoutLineEnd(raw);
        if (!line.trimmed().isEmpty() && OnListItem)
            OnListItem(QString::fromUtf8(line));
    }
}
