// The FTP client against a real FTP server (pyftpdlib on loopback) and
// against scripted servers that misbehave.
#include "online/KqFtp.h"
#include "Peers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Interpreter that runs ftppeer.py for every peer in this file; the tests need it at this absolute
// path.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Builds n bytes whose values vary with position, so a shifted, dropped or repeated block fails
// the comparison. For example, byte 1 is 7 and byte 251 is (1757 + 1) & 0xff = 222.
QByteArray pattern(qint64 n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return b;
}

// A failed open records a fatal failure that returns from this helper only; the calling test goes
// on.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as a marker rather than as empty bytes. Without it, a missing
// local file would compare equal to the empty download of empty.bin.
QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs f and returns the what() text of a std::exception it throws, or a fixed marker when it
// returns normally. The tests match reply codes and messages against this text, so the marker must
// never look like one.
template <class F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

// The FTP server in serve mode is started once for the whole suite and serves the directory
// s_root. Tests check uploads by reading that directory straight from disk. Because the root is
// shared, each test removes or overwrites what it creates.
class KqFtpServerTest : public ::testing::Test {
protected:
    // The root has to exist before the server is started, because its path is passed on the
    // command line.
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        s_server = std::make_unique<Peer>(QStringList{QStringLiteral("serve"), s_root->path()},
                                          QStringLiteral("ftppeer.py"), kPython);
    }
    // The server is stopped before its root is deleted, so it never serves a directory that is
    // gone.
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_root.reset();
    }
    // If the server failed to start, the fatal assertion here skips the test body.
    void SetUp() override { ASSERT_TRUE(s_server->ok()); }

    // A client set up as the order wizard sets it up.
    std::unique_ptr<TKqFTP> client(bool passive, const QString& user = QStringLiteral("anonymous"),
                                   const QString& password = QStringLiteral("guest@example.org"))
    {
        auto ftp = std::make_unique<TKqFTP>();
        ftp->Host = QStringLiteral("127.0.0.1");
        ftp->Port = s_server->port();
        // In milliseconds, judging by the other tests: 20000 leaves room for the 32 MiB upload
        // further down.
        ftp->TimeOut = 20000;
        ftp->UserID = user;
        ftp->Password = password;
        ftp->Passive = passive;
        return ftp;
    }
    // Maps a path relative to the server root to the local file the server writes.
    QString serverPath(const QString& rel) const { return s_root->filePath(rel); }

    // A fresh local directory for each test, removed when the test ends.
    QTemporaryDir m_local;
    static std::unique_ptr<QTemporaryDir> s_root;
    static std::unique_ptr<Peer> s_server;
};
std::unique_ptr<QTemporaryDir> KqFtpServerTest::s_root;
std::unique_ptr<Peer> KqFtpServerTest::s_server;

} // namespace

// ---------------------------------------------------------------- replies

TEST(FtpReply, ReadsWholeRepliesAndRejectsBrokenOnes)
{
    // code 0 marks input that must throw FTPException. used is the byte count the parser reports
    // as consumed.
    struct Case {
        const char* bytes;
        int code;         // 0: the reply fails
        qsizetype used;   // bytes of the reply (when it does not fail)
    } cases[] = {
        {"220 Ready\r\n", 220, 11},
        {"220\r\n", 220, 5},
        {"230 ok\n331 next\r\n", 230, 7},
        // continuation lines, interior text and lines that only look like the end
        {"220-Hello\r\nText line\r\n 220 indented\r\n220-still\r\n220 End\r\nNEXT", 220, 57},
        {"211-Features:\r\n EPRT\r\n211\r\n", 211, 27},
        {"", 0, 0},                           // closed before the reply
        {"220 cut", 0, 0},                    // closed inside the first line
        {"220-Hello\r\n230 other\r\n", 0, 0}, // closed before the end line
        {"HTTP/1.0 200 OK\r\n", 0, 0},
        {"22 short\r\n", 0, 0},
        {"2200 four digits\r\n", 0, 0},
        {"099 too low\r\n", 0, 0},
        {"600 too high\r\n", 0, 0},
    };
    // Worked counts: in the continuation case, 11+11+15+11+9 = 57 bytes end at "220 End\r\n". Only
    // a line with the opening code followed by a space ends the reply. Indented lines and "220-"
    // lines do not, and the trailing NEXT is left unread. "230 ok\n" shows that a bare LF also
    // ends a line, giving 7.
    for (const Case& c : cases) {
        const QByteArray bytes(c.bytes);
        // Shows the raw reply bytes of the failing case in the test output.
        SCOPED_TRACE(c.bytes);
        if (c.code == 0) {
            EXPECT_THROW(ParseFtpReply(bytes), FTPException);
            continue;
        }
        // For the passing cases, used must stop at the end of the first reply, so a second reply
        // in the same buffer is left for the next read.
        qsizetype used = 0;
        const TFtpReply r = ParseFtpReply(bytes, &used);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_EQ(used, c.used);
        EXPECT_TRUE(r.Ended);
    }
}

TEST(FtpReply, DamagedRepliesFailCleanly)
{
    // Random bytes and valid replies with random damage either parse into a
    // reply with a valid code or fail with FTPException.
    const QByteArray valid = "220-Hello\r\n text\r\n220 End\r\n";
    quint32 seed = 12345;
    // A small linear congruential generator with a fixed seed, so every run tries the same 3000
    // inputs. The comma operator stores the new seed, then yields its 15 high bits.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = valid;
        // Even rounds are pure noise up to 299 bytes, with about a quarter of the bytes drawn from
        // CR, LF, dash, space and '2' so reply-like lines appear. Odd rounds change 1 to 5 bytes
        // of a valid reply, then cut it to a random length from 0 to its full size.
        if (i % 2 == 0) {
            b.resize(next() % 300);
            for (char& c : b)
                c = static_cast<char>(next() % 4 == 0 ? "\r\n- 2"[next() % 5] : next());
        } else {
            for (int k = 0, n = 1 + next() % 5; k < n; ++k)
                b[next() % b.size()] = static_cast<char>(next());
            b.truncate(next() % (b.size() + 1));
        }
        // Either outcome passes. Any other exception type, or a crash, fails the test.
        try {
            qsizetype used = 0;
            const TFtpReply r = ParseFtpReply(b, &used);
            // A returned reply must carry a three-digit code in 100..599 and may not claim more
            // bytes than it was given.
            EXPECT_TRUE(r.Code >= 100 && r.Code <= 599);
            EXPECT_LE(used, b.size());
        } catch (const FTPException&) {
        }
    }
}

TEST(FtpReply, BoundsLinesAndReplies)
{
    // A single line one x longer than kMaxLine must fail, even though it is properly ended.
    EXPECT_THROW(ParseFtpReply("220 " + QByteArray(TFtpReply::kMaxLine, 'x') + "\r\n"), FTPException);
    QByteArray endless = "220-start\r\n";
    // kMaxLines + 5 continuation lines go past the line limit before the end line is reached, so
    // the reply fails even though it does end.
    for (int i = 0; i < TFtpReply::kMaxLines + 5; ++i)
        endless += "220-more\r\n";
    endless += "220 end\r\n";
    EXPECT_THROW(ParseFtpReply(endless), FTPException);
}

TEST(FtpReply, PasvPortAndByteCounts)
{
    // The last two numbers are the high and low bytes of the port: 4 * 256 + 1 = 1025. A part over
    // 255, a missing list or only five numbers all give 0.
    EXPECT_EQ(PasvPort("227 Entering Passive Mode (127,0,0,1,4,1)."), 4 * 256 + 1);
    EXPECT_EQ(PasvPort("227 =10,1,2,3,255,255"), 65535);
    EXPECT_EQ(PasvPort("227 Entering Passive Mode (127,0,0,1,999,1)"), 0);
    EXPECT_EQ(PasvPort("227 Entering Passive Mode"), 0);
    EXPECT_EQ(PasvPort("227 (1,2,3,4,5)"), 0);

    // The byte count is read from "(N bytes)" or "N Bytes" in a 150 reply. It is 0 when the reply
    // has none.
    EXPECT_EQ(GetBytesTotalOf("150 Opening BINARY connection for f (12345 bytes)"), 12345);
    EXPECT_EQ(GetBytesTotalOf("150 Opening data connection, 7 Bytes"), 7);
    EXPECT_EQ(GetBytesTotalOf("150 Opening data connection"), 0);
}

TEST(FtpListing, ParsersTakeTheirFieldsAndSkipGarbage)
{
    TFTPUnixList unix;
    const char* lines[] = {
        "total 12",
        "-rw-r--r--   1 owner    group        1234 Jan 02 12:00 report.txt",
        "drwxr-xr-x   2 owner    group        4096 Mar  4  2020 folder",
        "",
        "\xff\xfe garbage",
        "-rw-r--r-- 1 a b c d e",
    };
    // The "total" line, the empty line, the garbage line and the short final line add nothing.
    // Only two entries reach the parsed columns.
    for (const char* l : lines)
        unix.ParseLine(QString::fromLatin1(l));
    EXPECT_EQ(unix.Names, (QStringList{"report.txt", "folder"}));
    EXPECT_EQ(unix.Sizes, (QStringList{"1234", "4096"}));
    // Runs of spaces inside the date are collapsed, so "Mar  4  2020" comes out as "Mar 4 2020".
    EXPECT_EQ(unix.Dates, (QStringList{"Jan 02 12:00", "Mar 4 2020"}));
    EXPECT_EQ(unix.Attributes, (QStringList{"-rw-r--r--", "drwxr-xr-x"}));

    // The vendor comes from the text of the SYST reply. Text it does not recognise falls to
    // VendorOther.
    EXPECT_EQ(VendorOfSyst("215 UNIX Type: L8"), VendorUnix);
    EXPECT_EQ(VendorOfSyst("215 VMS system"), VendorVms);
    EXPECT_EQ(VendorOfSyst("215 VM/ESA"), VendorVm);
    EXPECT_EQ(VendorOfSyst("215 OS/400 is the remote operating system"), VendorAs400);
    EXPECT_EQ(VendorOfSyst("215 Something else"), VendorOther);
}

// ---------------------------------------------------------------- the real server

TEST_F(KqFtpServerTest, OrderWizardUploadInBothModes)
{
    // Sizes 0, 5 and 3 MiB + 17 cover an empty file, a file of one packet and a file of many
    // packets, in both active and passive mode.
    for (const bool passive : {false, true}) {
        for (const qint64 size : {qint64(0), qint64(5), qint64(3 * 1024 * 1024 + 17)}) {
            SCOPED_TRACE(QStringLiteral("passive %1, %2 bytes").arg(passive).arg(size).toStdString());
            const QString local = m_local.filePath(QStringLiteral("package.bin"));
            const QByteArray bytes = pattern(size);
            writeFile(local, bytes);
            // Mode and size go into the name, so each round writes its own file and never reads
            // the previous round's result.
            const QString remote = QStringLiteral("order-%1-%2.pkg").arg(passive).arg(size);

            auto ftp = client(passive);
            QStringList sent;
            ftp->OnStatus = [&](TKqSock*, const QString& s) { sent << s; };
            // The order is the one the upload needs: log in, set the mode, enter incoming (the
            // only place anonymous users may write), then upload.
            ftp->Connect();
            ftp->Mode(2);
            ftp->ChangeDir(QStringLiteral("incoming"));
            ftp->Upload(local, remote);
            // After the transfer the data connection has been released, not left open for the next
            // command.
            EXPECT_EQ(ftp->DataSocket(), nullptr);
            ftp->Disconnect();
            EXPECT_FALSE(ftp->Connected());
            EXPECT_EQ(readFile(serverPath(QStringLiteral("incoming/") + remote)), bytes);
            // Mode(2) is expected to send TYPE I, the binary type, which is why the bytes arrive
            // unchanged.
            EXPECT_TRUE(sent.contains(QStringLiteral("TYPE I")));
            EXPECT_TRUE(ftp->TransferReply().startsWith("226"));
        }
    }
}

TEST_F(KqFtpServerTest, DownloadsInBothModesAndOtherCommands)
{
    const QByteArray big = pattern(2 * 1024 * 1024 + 3);
    writeFile(serverPath(QStringLiteral("big.bin")), big);
    writeFile(serverPath(QStringLiteral("empty.bin")), {});
    for (const bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto ftp = client(passive, QStringLiteral("user"), QStringLiteral("secret"));
        ftp->Connect();
        ftp->Mode(2);
        // empty.bin checks that an empty download still creates the local file. The marker in
        // readFile keeps a missing file from passing.
        for (const QString& name : {QStringLiteral("big.bin"), QStringLiteral("empty.bin")}) {
            const QString local = m_local.filePath(name);
            ftp->Download(name, local);
            EXPECT_EQ(readFile(local), readFile(serverPath(name)));
        }
        // An empty remote name stores the file under its own name.
        const QString mine = m_local.filePath(QStringLiteral("own-name.txt"));
        writeFile(mine, "mine");
        ftp->Upload(mine, {});
        EXPECT_EQ(readFile(serverPath(QStringLiteral("own-name.txt"))), "mine");

        // Restarted transfers: the rest of the file from a position.
        const QString partial = m_local.filePath(QStringLiteral("partial.bin"));
        // The local file holds the first 1000 bytes. DownloadRestore must fetch only the rest and
        // append it, giving the whole file.
        writeFile(partial, big.left(1000));
        ftp->DownloadRestore(QStringLiteral("big.bin"), partial);
        EXPECT_EQ(readFile(partial), big);
        writeFile(serverPath(QStringLiteral("resumed.bin")), big.left(5000));
        // The local big.bin here is the copy downloaded earlier in this same pass. Resuming at
        // 5000 appends the remainder to the 5000 bytes already on the server.
        ftp->UploadRestore(m_local.filePath(QStringLiteral("big.bin")), QStringLiteral("resumed.bin"), 5000);
        EXPECT_EQ(readFile(serverPath(QStringLiteral("resumed.bin"))), big);

        ftp->MakeDirectory(QStringLiteral("made"));
        ftp->ChangeDir(QStringLiteral("made"));
        // The server shows its root as "/".
        EXPECT_EQ(ftp->GetCurrentDir(), QStringLiteral("/made"));
        ftp->ChangeDir(QStringLiteral("/"));
        // The rename moves the file across directories. This also removes own-name.txt, so the
        // next pass can upload it again.
        ftp->Rename(QStringLiteral("own-name.txt"), QStringLiteral("made/renamed.txt"));
        EXPECT_EQ(readFile(serverPath(QStringLiteral("made/renamed.txt"))), "mine");
        ftp->Delete(QStringLiteral("made/renamed.txt"));
        // The directory must be empty to be removed, hence the Delete first. Removing it lets
        // MakeDirectory succeed on the next pass.
        ftp->RemoveDir(QStringLiteral("made"));
        EXPECT_FALSE(QDir(serverPath(QStringLiteral("made"))).exists());

        // The real server's listing through the Unix parser.
        QStringList items;
        ftp->OnListItem = [&](const QString& l) { items << l; };
        ftp->ParseList = true;
        // With ParseList set, List picks a parser from the vendor the server reports, so Vendor
        // and ListParser are only checked after the listing.
        ftp->List();
        EXPECT_EQ(ftp->Vendor, VendorUnix);
        ASSERT_NE(ftp->ListParser(), nullptr);
        EXPECT_TRUE(ftp->ListParser()->Names.contains(QStringLiteral("big.bin")));
        EXPECT_TRUE(ftp->ListParser()->Names.contains(QStringLiteral("incoming")));
        const qsizetype at = ftp->ListParser()->Names.indexOf(QStringLiteral("big.bin"));
        // Sizes are kept as text. value() gives an empty string if big.bin was not found, so the
        // test fails instead of indexing out of range.
        EXPECT_EQ(ftp->ListParser()->Sizes.value(at), QString::number(big.size()));
        items.clear();
        ftp->Nlist();
        EXPECT_TRUE(items.contains(QStringLiteral("big.bin")));
        ftp->Disconnect();
        // Disconnect resets the vendor, so a later connection detects it again.
        EXPECT_EQ(ftp->Vendor, VendorDetect);
        // resumed.bin is removed so it does not stay in the shared root.
        QFile::remove(serverPath(QStringLiteral("resumed.bin")));
    }
}

TEST_F(KqFtpServerTest, LoginFailureAndRefusedUploadsSayWhy)
{
    auto ftp = client(false, QStringLiteral("user"), QStringLiteral("wrong"));
    bool failedEvent = false;
    ftp->OnConnectionFailed = [&](TKqSock*) { failedEvent = true; };
    // The failure text starts with the server's 530 reply, and OnConnectionFailed fires as well.
    EXPECT_TRUE(failureOf([&] { ftp->Connect(); }).startsWith(QStringLiteral("530")));
    EXPECT_TRUE(failedEvent);
    EXPECT_FALSE(ftp->Connected());
    // The component can log in afterwards.
    ftp->Password = QStringLiteral("secret");
    ftp->Connect();
    EXPECT_TRUE(ftp->Connected());
    ftp->Disconnect();

    // Anonymous users may not write outside "incoming".
    const QString local = m_local.filePath(QStringLiteral("p.bin"));
    writeFile(local, "data");
    for (const bool passive : {false, true}) {
        auto anon = client(passive);
        anon->Connect();
        // A refused upload raises the server's 550, creates no file and still releases the data
        // socket.
        EXPECT_TRUE(failureOf([&] { anon->Upload(local, QStringLiteral("refused.bin")); }).startsWith("550"));
        EXPECT_FALSE(QFile::exists(serverPath(QStringLiteral("refused.bin"))));
        EXPECT_EQ(anon->DataSocket(), nullptr);
        // The control connection goes on.
        anon->ChangeDir(QStringLiteral("incoming"));
        EXPECT_TRUE(failureOf([&] { anon->ChangeDir(QStringLiteral("nowhere")); }).startsWith("550"));
        // A local file that cannot be opened fails with its own message rather than a server
        // reply.
        EXPECT_TRUE(failureOf([&] { anon->Upload(m_local.filePath(QStringLiteral("missing")), "x"); })
                        .contains(QStringLiteral("Cannot open")));
        anon->Disconnect();
    }
    // Names may not smuggle in a second command.
    auto user = client(true, QStringLiteral("user"), QStringLiteral("secret"));
    user->Connect();
    // A name containing CR LF must raise FTPException. The test expects this rather than a second
    // command reaching the server.
    EXPECT_THROW(user->Delete(QStringLiteral("x\r\nDELE big.bin")), FTPException);
}

TEST_F(KqFtpServerTest, AbortDuringLargeUploadKeepsTheControlConnection)
{
    const QString local = m_local.filePath(QStringLiteral("large.bin"));
    // 32 MiB keeps the upload running long enough for the third sent packet to trigger an abort
    // from inside the callback.
    writeFile(local, pattern(32 * 1024 * 1024));
    for (const bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto ftp = client(passive);
        ftp->Connect();
        ftp->Mode(2);
        ftp->ChangeDir(QStringLiteral("incoming"));
        int packets = 0;
        ftp->OnPacketSent = [&](TKqSock*) {
            if (++packets == 3)
                ftp->Abort();
        };
        EXPECT_EQ(failureOf([&] { ftp->Upload(local, QStringLiteral("aborted.bin")); }),
                  QStringLiteral("Socket send aborted"));
        EXPECT_EQ(ftp->DataSocket(), nullptr);
        EXPECT_TRUE(ftp->Connected());
        // The next command gets its own reply.
        ftp->OnPacketSent = {};
        ftp->Mode(1);
        // A 200 here shows the replies left over from the aborted transfer were consumed, so the
        // control connection is back in step.
        EXPECT_EQ(ftp->ReplyNumber(), 200);
        ftp->Disconnect();
    }
}

// ---------------------------------------------------------------- misbehaving servers

namespace {

// Runs ftppeer.py as a scripted server for one scenario and points a passive anonymous client at
// it. peer is declared before ftp, so it is built first and its port can be read in the
// constructor body. ftp is destroyed before the peer.
struct Scripted {
    explicit Scripted(const char* scenario)
        : peer(QStringList{QStringLiteral("script"), QString::fromLatin1(scenario)}, QStringLiteral("ftppeer.py"),
               kPython)
    {
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = peer.port();
        ftp.TimeOut = 3000;
        ftp.UserID = QStringLiteral("anonymous");
        ftp.Password = QStringLiteral("guest@example.org");
        ftp.Passive = true;
    }
    Peer peer;
    TKqFTP ftp;
};

} // namespace

TEST(KqFtpHostile, BrokenGreetingsFailAndDisconnect)
{
    struct Case {
        const char* scenario;
        const char* message;
    } cases[] = {
        {"greeting-cut", "The server closed the connection inside its reply"},
        {"not-ftp", "The server's reply is not FTP"},
        {"long-line", "Line too long"},
        {"endless", "The server's reply does not end"},
        {"silent", "The server did not answer in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Scripted s(c.scenario);
        ASSERT_TRUE(s.peer.ok());
        // A short time-out keeps the silent scenario quick. The message is matched as a prefix
        // because detail may follow it.
        s.ftp.TimeOut = 800;
        EXPECT_TRUE(failureOf([&] { s.ftp.Connect(); }).startsWith(QString::fromLatin1(c.message)));
        EXPECT_FALSE(s.ftp.Connected());
    }
}

TEST(KqFtpHostile, WaitsEndOnAbortOrTimeOut)
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("package.bin"));
    writeFile(local, "data");
    {
        // A server that never answers: Abort ends the wait even without a
        // time-out, and the component is disconnected.
        Scripted s("silent");
        // With TimeOut 0 only Abort ends the wait. The timer can fire only if Connect processes Qt
        // events while it waits.
        s.ftp.TimeOut = 0;
        QTimer::singleShot(300, [&] { s.ftp.Abort(); });
        EXPECT_EQ(failureOf([&] { s.ftp.Connect(); }), QStringLiteral("Socket readln aborted"));
        EXPECT_FALSE(s.ftp.Connected());
    }
    {
        // A connection that is never made: Abort ends the wait for it.
        SilentServer unmade(SilentServer::Connections::NeverMade);
        // A port of 0 means the listener failed to start, so the rest of this block would test
        // nothing.
        ASSERT_GT(unmade.port(), 0);
        TKqFTP ftp;
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = unmade.port();
        ftp.TimeOut = 20000;
        QTimer::singleShot(300, [&] { ftp.Abort(); });
        EXPECT_EQ(failureOf([&] { ftp.Connect(); }), QStringLiteral("Connection Canceled"));
        EXPECT_FALSE(ftp.Connected());
    }
    // A server that never opens the active data connection.
    for (const bool byTimeOut : {false, true}) {
        SCOPED_TRACE(byTimeOut ? "time-out" : "abort");
        Scripted s("no-connect");
        s.ftp.Passive = false;
        s.ftp.TimeOut = byTimeOut ? 500 : 0;
        // Connect runs before the timer is set, so the abort can only hit the upload, not the
        // login.
        s.ftp.Connect();
        if (!byTimeOut)
            QTimer::singleShot(300, [&] { s.ftp.Abort(); });
        EXPECT_EQ(failureOf([&] { s.ftp.Upload(local, QStringLiteral("p")); }),
                  byTimeOut ? QStringLiteral("The server did not open the data connection in time")
                            : QStringLiteral("Accepting Canceled"));
        EXPECT_EQ(s.ftp.DataSocket(), nullptr);
        EXPECT_TRUE(s.ftp.Connected());
        // A 200 for the next command shows the control connection survived the failed data
        // connection.
        s.ftp.Mode(2);
        EXPECT_EQ(s.ftp.ReplyNumber(), 200);
    }
}

TEST(KqFtpHostile, TransfersOnlySucceedWhenTheServerHasTheData)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received"));
    // Set before any peer in this test is started. The test reads the uploaded bytes back from
    // this path.
    qputenv("FTPPEER_OUT", out.toLocal8Bit());
    const QString local = dir.filePath(QStringLiteral("package.bin"));
    const QByteArray bytes = pattern(300000);
    writeFile(local, bytes);

    {
        // The PASV reply names 10.1.2.3: the data goes to the server all the same.
        Scripted s("pasv-elsewhere");
        s.ftp.Connect();
        // 230 is the login reply, read after the greeting.
        EXPECT_EQ(s.ftp.ReplyNumber(), 230); // the multi-line greeting was read whole
        s.ftp.Upload(local, QStringLiteral("p"));
        EXPECT_EQ(readFile(out), bytes);
        EXPECT_EQ(s.ftp.TransferReply(), "226-Transfer complete");
        s.ftp.Disconnect();
    }
    struct Case {
        const char* scenario;
        bool download;
        const char* message;
    } cases[] = {
        {"refuse-after", false, "552 Disk full"},
        {"early-close", false, ""}, // a broken pipe or the server's 426
        {"early-close", true, "426"},
        {"bad-pasv", false, "The server's answer to PASV names no address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Scripted s(c.scenario);
        s.ftp.Connect();
        const QString target = dir.filePath(QStringLiteral("download.bin"));
        const QString failure = failureOf([&] {
            if (c.download)
                s.ftp.Download(QStringLiteral("f"), target);
            else
                s.ftp.Upload(local, QStringLiteral("p"));
        });
        EXPECT_NE(failure, QStringLiteral("<no failure>"));
        EXPECT_TRUE(failure.startsWith(QString::fromLatin1(c.message))) << failure.toStdString();
        // The same target is checked for every case. For the download case it means a failed
        // download leaves no partial file behind.
        EXPECT_FALSE(QFile::exists(target));
    }
    // Removed so peers started by later tests do not inherit it.
    qunsetenv("FTPPEER_OUT");
}

TEST(KqFtpHostile, ProxyLoginsAndForeignDataConnections)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    const QString out = dir.filePath(QStringLiteral("received"));
    qputenv("FTPPEER_LOG", log.toLocal8Bit());
    qputenv("FTPPEER_OUT", out.toLocal8Bit());
    struct Case {
        TFirewallType type;
        QStringList login;
    } cases[] = {
        {FTUser, {"USER anonymous@ftp.example.org", "PASS guest@example.org"}},
        {FtOpen, {"OPEN ftp.example.org", "USER anonymous", "PASS guest@example.org"}},
        {FtSite, {"SITE ftp.example.org", "USER anonymous", "PASS guest@example.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login.first().toStdString());
        // The log is cleared for each case, so its first lines are this case's login.
        QFile::remove(log);
        Scripted s("proxy");
        // The proxy takes the control connection; the data connection goes
        // to the proxy too, never to the host behind it.
        s.ftp.Proxy = QStringLiteral("127.0.0.1");
        // ProxyPort must take the peer's port before Port is overwritten with 21.
        s.ftp.ProxyPort = s.ftp.Port;
        s.ftp.Port = 21;
        s.ftp.Host = QStringLiteral("ftp.example.org");
        s.ftp.FirewallType = c.type;
        s.ftp.Connect();
        // The upload only has to succeed. Its content is not checked, and the log file is merely a
        // handy local file.
        s.ftp.Upload(dir.filePath(QStringLiteral("log")), QStringLiteral("p"));
        s.ftp.Disconnect();
        const QStringList sent = QString::fromLatin1(readFile(log)).split(u'\n', Qt::SkipEmptyParts);
        // Only the first lines are compared, the login sequence each firewall type must send.
        // Later commands may vary.
        EXPECT_EQ(sent.mid(0, c.login.size()), c.login);
    }

    // Active mode: a third host connects to the data port first and is
    // refused; the data goes to the server's own connection.
    Scripted s("thief");
    s.ftp.Passive = false;
    QStringList statuses;
    s.ftp.OnStatus = [&](TKqSock*, const QString& t) { statuses << t; };
    const QByteArray bytes = pattern(200000);
    writeFile(dir.filePath(QStringLiteral("package.bin")), bytes);
    s.ftp.Connect();
    s.ftp.Upload(dir.filePath(QStringLiteral("package.bin")), QStringLiteral("p"));
    EXPECT_EQ(readFile(out), bytes);
    // The test expects the stranger's connection to be reported through OnStatus while the upload
    // still completes with the real data.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Refused a data connection from 127.0.0.2")));
    qunsetenv("FTPPEER_LOG");
    qunsetenv("FTPPEER_OUT");
}

TEST(KqFtpHostile, GarbageInAListingIsSkipped)
{
    Scripted s("list");
    s.ftp.Connect();
    s.ftp.ParseList = true;
    QStringList items;
    s.ftp.OnListItem = [&](const QString& l) { items << l; };
    s.ftp.List();
    // All six raw listing lines reach OnListItem, while the parser keeps only the two entries it
    // can read.
    EXPECT_EQ(items.size(), 6);
    ASSERT_NE(s.ftp.ListParser(), nullptr);
    EXPECT_EQ(s.ftp.ListParser()->Names, (QStringList{"good.txt", "folder"}));
}
