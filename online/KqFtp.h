#pragma once
// FTP client of the internet components.
//
// TKqFTP is an FTP client: its own socket is the control connection; each
// transfer opens a second TKqSock as the data connection, either by
// listening for the server (PORT, the default) or by connecting to it
// (Passive, PASV). The order wizard uses Connect (greeting and login),
// Mode, ChangeDir, Upload, Disconnect and Abort; listings with their
// per-system parsers, downloads, renames and the other commands are here
// too.
//
// Every reply is treated as hostile: TFtpReply reads one reply (with its
// continuation lines) with bounded lines, line counts and bytes and fails
// on a reply that is not FTP or that ends before its last line.
// ParseFtpReply runs it over bytes. A transfer is a success only when the
// server's final reply after the data is a 2xx reply. Data connections go
// only to, and are taken only from, the control connection's peer address.
#include "KqSock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

enum TCmdType {
    cmdChangeDir = 0,
    cmdMakeDir = 1,
    cmdDelete = 2,
    cmdRemoveDir = 3,
    cmdList = 4,
    cmdRename = 5,
    cmdUpRestore = 6,
    cmdDownRestore = 7,
    cmdDownload = 8,
    cmdUpload = 9,
    cmdAppend = 10,
    cmdReInit = 11,
    cmdAllocate = 12,
    cmdNList = 13,
    cmdDoCommand = 14,
    cmdCurrentDir = 15,
};

enum TFirewallType { FTUser, FtOpen, FtSite };

// A failure the FTP server reported; the message is its reply line.
class FTPException : public EKqError {
public:
    using EKqError::EKqError;
};

// The server closed the control connection where a reply was due.
class FTPConnectionClosed : public FTPException {
public:
    using FTPException::FTPException;
};

// One reply of the server: the first line gives the three-digit code; a
// first line "xyz-" opens a multi-line reply that ends at a line starting
// with "xyz " (or that is only "xyz").
class TFtpReply {
public:
    static constexpr int kMaxLine = 8192;          // bytes of one line, with its line end
    static constexpr int kMaxLines = 1000;         // lines of one reply
    static constexpr int kMaxReplyBytes = 262144;  // bytes of one reply

    // Takes the next line as received: with its LF, or without one when
    // the connection closed (empty: closed before the line began). Returns
    // true when the reply is complete. Throws FTPException for a reply that
    // is not FTP, too long, or ends before its last line.
    bool AddLine(const QByteArray& line);

    bool Ended = false;
    int Code = 0;
    QByteArray First; // the first line, without its line end
    QByteArray Text;  // every line taken, with its line end

private:
    int m_lines = 0;
    bool m_multi = false;
};

// Runs TFtpReply over bytes; used gives the bytes of the reply. Bytes that
// end before the reply has ended count as a connection closed there.
TFtpReply ParseFtpReply(const QByteArray& bytes, qsizetype* used = nullptr);

// The data connection's address in a PASV reply: the port of the six
// numbers h1,h2,h3,h4,p1,p2; 0 when the reply holds no valid six numbers.
int PasvPort(const QByteArray& reply);

// The run of digits nearest before the first "BYTE" in the upper-cased
// reply; 0 when the reply holds no "BYTE".
qint64 GetBytesTotalOf(const QByteArray& reply);

// The listing parsers: each line is split at runs of blanks into at most
// 25 words and the fields are taken by the server's system; lines with too
// few words are skipped.
class TFTPDirectoryList {
public:
    virtual ~TFTPDirectoryList() = default;
    // Returns false for a line that holds no entry.
    bool ParseLine(const QString& line);
    void Clear();

    QStringList Attributes;
    QStringList Names;
    QStringList Sizes;
    QStringList Dates;

protected:
    enum Layout { UnixLayout, DosLayout, As400Layout };
    explicit TFTPDirectoryList(Layout layout) : m_layout(layout) {}

private:
    Layout m_layout;
};
class TFTPUnixList : public TFTPDirectoryList {
public:
    TFTPUnixList() : TFTPDirectoryList(UnixLayout) {}
};
class TFTPOTHERList : public TFTPDirectoryList {
public:
    TFTPOTHERList() : TFTPDirectoryList(UnixLayout) {}
};
class TFTPNETWAREList : public TFTPDirectoryList {
public:
    TFTPNETWAREList() : TFTPDirectoryList(DosLayout) {}
};
class TFTPDOSList : public TFTPDirectoryList {
public:
    TFTPDOSList() : TFTPDirectoryList(DosLayout) {}
};
class TFTPVMSList : public TFTPDirectoryList {
public:
    TFTPVMSList() : TFTPDirectoryList(DosLayout) {}
};
class TFTPMVSList : public TFTPDirectoryList {
public:
    TFTPMVSList() : TFTPDirectoryList(DosLayout) {}
};
class TFTPVMList : public TFTPDirectoryList {
public:
    TFTPVMList() : TFTPDirectoryList(DosLayout) {}
};
class TFTPMACOSList : public TFTPDirectoryList {
public:
    TFTPMACOSList() : TFTPDirectoryList(DosLayout) {}
};
class TFTPAS400List : public TFTPDirectoryList {
public:
    TFTPAS400List() : TFTPDirectoryList(As400Layout) {}
};

// The server systems of Vendor.
enum : int {
    VendorUnix = 2400,
    VendorDos = 2401,
    VendorVm = 2402,
    VendorMacOs = 2404,
    VendorVms = 2406,
    VendorMvs = 2408,
    VendorOther = 2410,
    VendorDetect = 2411,
    VendorAs400 = 2414,
    VendorNetware = 2416,
};
// The vendor a SYST reply names.
int VendorOfSyst(const QByteArray& reply);
// The listing parser of a vendor (Unix for unknown values).
std::unique_ptr<TFTPDirectoryList> ListParserFor(int vendor);

class TKqFTP : public TKqSock {
    Q_OBJECT
public:
    explicit TKqFTP(QObject* owner = nullptr);
    ~TKqFTP() override;

    QString UserID;
    QString Password;
    bool Passive = false;
    TFirewallType FirewallType = FTUser;
    QString FWUserID;
    QString FWPassword;
    bool FWAuthenticate = false;
    int Vendor = VendorDetect;
    bool ParseList = false;
    // Bytes a listing may hold.
    qint64 MaxListing = 16 * 1024 * 1024;

    std::function<void(TKqFTP*)> OnTransactionStart;
    std::function<void(TKqFTP*)> OnTransactionStop;
    std::function<void(bool& handled)> OnAuthenticationNeeded;
    std::function<void(bool& handled)> OnAuthenticationFailed;
    std::function<void(bool& handled, TCmdType type)> OnFailure;
    std::function<void(TCmdType type)> OnSuccess;
    std::function<void(const QString& listing)> OnListItem;
    std::function<void(TCmdType type)> OnUnSupportedFunction;

    // Connects, reads the greeting and logs in. Throws on failure, after
    // which the component is disconnected.
    void Connect() override;
    // Sends QUIT and closes the control connection.
    void Disconnect() override;
    // Sends cmd and reads its whole reply; returns the first line.
    QByteArray Transaction(const QByteArray& cmd) override;
    // Stops the running transfer, the wait for a reply or the connecting.
    void Abort() override;

    void DoCommand(const QString& cmd);
    void ChangeDir(const QString& dir);
    void MakeDirectory(const QString& dir);
    void RemoveDir(const QString& dir);
    void Delete(const QString& file);
    void Rename(const QString& from, const QString& to);
    // 1: TYPE A, 2: TYPE I, 3: TYPE L 8; other values send nothing.
    void Mode(int n);
    void Reinitialize();
    void Allocate(int n);
    QString GetCurrentDir();

    void Upload(const QString& local, const QString& remote);
    void UploadUnique(const QString& local);
    void UploadAppend(const QString& local, const QString& remote);
    void UploadRestore(const QString& local, const QString& remote, qint64 pos);
    void Download(const QString& remote, const QString& local);
    void DownloadRestore(const QString& remote, const QString& local);
    void List();
    void Nlist();
    // Reads what arrives on the control connection within about a second.
    void Flush();

    // Reads the continuation lines of a reply whose first line is given.
    void ReadExtraLines(const QByteArray& line);
    qint64 GetBytesRcvd() const;
    qint64 GetBytesSent() const;
    qint64 GetBytesTotal(const QByteArray& reply) const { return GetBytesTotalOf(reply); }

    // The reply of the last transfer command, the final reply of the last
    // transfer, and the parser of the last parsed listing.
    QByteArray TransferReply() const { return m_transferReply; }
    TFTPDirectoryList* ListParser() const { return m_listParser.get(); }
    // The data connection of the running transfer (none between transfers).
    TKqSock* DataSocket() const { return m_dataSocket; }

private:
    struct Job;
    // Reads one whole reply; LastReply and ReplyNumber are its first line.
    void readReply();
    // Inside a handler of a failed reply: closes the control connection
    // and passes the failure on (a time-out as its own message).
    [[noreturn]] void replyFailed();
    // A reply that failed: offered to OnFailure, else thrown.
    void fail(TCmdType type, const QByteArray& reply);
    void runTransfer(Job& job);
    void openDataConnection(TCmdType type);
    void takeDataConnection();
    void afterAbortedTransfer();
    void resolveVendor();

    TKqSock* m_dataSocket = nullptr;
    std::unique_ptr<TFTPDirectoryList> m_listParser;
    bool m_transferring = false;
    bool m_listing = false;
    bool m_inReply = false;
    bool m_replyAborted = false;
    QByteArray m_transferReply;
};
