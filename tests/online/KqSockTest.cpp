// The socket base: connecting, lines, time-outs, cancelling, the error texts,
// the string helpers and the listening server, against real peers on the
// loopback address.
#include "KqSock.h"
#include "Peers.h"
#include "TestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// The bytes come from their index, so a byte lost or moved in transit breaks the comparison.
QByteArray blob(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 31 + i / 251) & 255);
    return b;
}

// Bytes are added as unsigned, so a byte of 0xFF counts 255 and not -1.
qint64 sum(const QByteArray& b)
{
    qint64 s = 0;
    for (const char c : b)
        s += static_cast<unsigned char>(c);
    return s;
}

// Serves lines: answers each line with "250 " and the line, "quit" with
// "221-bye" and closes; "blob N" sends a header and N bytes and closes,
// "count N" takes N bytes and answers with their number and sum.
class LineServer : public TKqGeneralServer {
public:
    // Hands the base server a new LineServer, so the instances it makes serve with this Serve.
    TKqGeneralServer* NewInstance() const override { return new LineServer; }
    void Serve() override
    {
        for (;;) {
            const QByteArray line = ReadLn();
            // An empty line means the client has closed, which ends the session.
            if (line.isEmpty())
                return;
            const QByteArray text = line.trimmed();
            if (text == "quit") {
                Writeln("221-bye");
                return;
            }
            if (text.startsWith("blob ")) {
                // A header, then that many bytes, then the close.
                const QByteArray data = blob(text.mid(5).toInt());
                Write("Size: " + QByteArray::number(data.size()) + "\r\n\r\n");
                // Returning right after the data closes the connection, so the client can read up
                // to the close.
                SendBuffer(data.constData(), static_cast<int>(data.size()));
                return;
            }
            if (text.startsWith("count ")) {
                // Takes that many bytes and tells their sum.
                QByteArray data;
                // CaptureString takes exactly the given number of bytes, and the reply reports how
                // many it got and their sum.
                CaptureString(data, text.mid(6).toInt());
                Writeln("250 " + QByteArray::number(data.size()) + " " + QByteArray::number(sum(data)));
                continue;
            }
            if (text == "wait") {
                // Stays silent until its server cancels it.
                ReadLn();
                return;
            }
            // "nodigits" gets a reply with no leading number, so ReplyNumber can be checked for 0.
            Writeln(text == "nodigits" ? QByteArray("ok") : "250 " + text);
        }
    }
};

// Aims a client at 127.0.0.1:port.
void aim(TKqSock& sock, int port, int timeOut = 5000)
{
    sock.Host = QStringLiteral("127.0.0.1");
    sock.Port = port;
    // The time-out defaults to 5000 ms unless a test gives a shorter one.
    sock.TimeOut = timeOut;
}

struct Started {
    LineServer server;
    Started()
    {
        server.ListenHost = QStringLiteral("127.0.0.1");
        // Port 0 lets the system pick a free port, which LocalPort reports once Start has run.
        server.Port = 0;
        server.Start();
    }
    int port() const { return server.LocalPort(); }
};

} // namespace

TEST(KqSockHelpers, NthWordAndNthPos)
{
    // Words are numbered from 1, and two separators in a row enclose an empty word. In "a  c" word
    // 2 is empty and word 3 is "c"; a missing word is empty.
    EXPECT_EQ(NthWord("HTTP/1.0 404 Not Found", u' ', 2), "404");
    EXPECT_EQ(NthWord("a  c", u' ', 3), "c");
    EXPECT_EQ(NthWord("a  c", u' ', 2), "");
    EXPECT_EQ(NthWord("http://host:81/a/b", u'/', 3), "host:81");
    EXPECT_EQ(NthWord("", u' ', 1), "");
    EXPECT_EQ(NthWord("one", u' ', 2), "");
    const QString url = "http://host/";
    EXPECT_EQ(NthPos(url, u'/', 3), url.size());
    EXPECT_EQ(NthPos("http://host", u'/', 3), QString("http://host").size() + 1);
    EXPECT_EQ(NthPos("a/b", u'/', 1), 2);
}

TEST(KqSockHelpers, SocketErrorTexts)
{
    // Texts are "code:message", 0 gives an empty text, and an unknown code gives "Unknown Error
    // No." with the code.
    EXPECT_EQ(TKqSock::SocketErrorStr(10061), "10061:Connection refused");
    EXPECT_EQ(TKqSock::SocketErrorStr(11004), "11004:Valid name, no data record of requested type");
    EXPECT_EQ(TKqSock::SocketErrorStr(0), "");
    EXPECT_EQ(TKqSock::SocketErrorStr(12345), "Unknown Error No. 12345");
    EXPECT_EQ(TKqSock::WsaCodeOf(ECONNREFUSED), 10061);
    EXPECT_EQ(TKqSock::WsaCodeOf(EWOULDBLOCK), TKqSock::WSAEWOULDBLOCK);
    // An errno outside the table is never taken for "would block".
    EXPECT_GT(TKqSock::WsaCodeOf(EDEADLK), 20000);

    TKqSock sock;
    int reported = 0;
    // OnError gets the code with its standard text, filled in because SetWSAError was given no
    // text.
    sock.OnError = [&](TKqSock*, int code, const QString& text) {
        reported = code;
        EXPECT_EQ(text, "10054:Connection reset by peer");
    };
    sock.SetWSAError(10054, QString());
    EXPECT_EQ(reported, 10054);
    // ErrorManager(0) throws for the error stored before, and the stored number is kept.
    EXPECT_THROW(sock.ErrorManager(0), ESockError);
    EXPECT_EQ(sock.GetLastErrorNo(), 10054);
    sock.OnError = nullptr;
    sock.SetWSAError(TKqSock::WSAEWOULDBLOCK, "x");
    // Would-block is not an error: ErrorManager returns an empty text instead of throwing.
    EXPECT_EQ(sock.ErrorManager(TKqSock::WSAEWOULDBLOCK), "");
}

TEST(KqSock, LinesAndTransactionsWithTheServer)
{
    Started s;
    TKqSock sock;
    aim(sock, s.port());
    int connects = 0, disconnects = 0;
    sock.OnConnect = [&](TKqSock*) { ++connects; };
    sock.OnDisconnect = [&](TKqSock*) { ++disconnects; };
    sock.Connect();
    EXPECT_TRUE(sock.Connected());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(sock.GetRemoteIP(), "127.0.0.1");
    try {
        // A connected socket refuses a second Connect.
        sock.Connect();
        ADD_FAILURE() << "a second Connect went through";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Already connected");
    }

    // Transaction sends a line and returns the reply with its CR LF. ReplyNumber is the leading
    // number, so "221-bye" gives 221 and "ok" gives 0.
    EXPECT_EQ(sock.Transaction("hello"), "250 hello\r\n");
    EXPECT_EQ(sock.ReplyNumber(), 250);
    EXPECT_EQ(sock.Transaction("nodigits"), "ok\r\n");
    EXPECT_EQ(sock.ReplyNumber(), 0);
    EXPECT_EQ(sock.Transaction("quit"), "221-bye\r\n");
    EXPECT_EQ(sock.ReplyNumber(), 221);
    // The server has closed: an empty line, and the component can connect again.
    EXPECT_EQ(sock.ReadLn(), "");
    sock.Disconnect();
    EXPECT_FALSE(sock.Connected());
    EXPECT_EQ(disconnects, 1);
    sock.Connect();
    EXPECT_EQ(sock.Transaction("again"), "250 again\r\n");
    sock.Disconnect();
}

TEST(KqSock, RefusedPortFailsAndTheComponentStaysUsable)
{
    TKqSock sock;
    // The refused connection stores 10061, and the same object connects once Port names a live
    // server.
    aim(sock, freePort());
    bool failed = false;
    sock.OnConnectionFailed = [&](TKqSock*) { failed = true; };
    try {
        sock.Connect();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Connection Failed");
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(sock.GetLastErrorNo(), 10061);
    EXPECT_FALSE(sock.Connected());

    Started s;
    sock.Port = s.port();
    sock.Connect();
    EXPECT_EQ(sock.Transaction("x"), "250 x\r\n");
}

TEST(KqSock, HostNamesNumericAddressesAndProxies)
{
    Peer peer({QStringLiteral("script")}); // listens on 127.0.0.1 and ::1
    ASSERT_TRUE(peer.ok());
    struct Case {
        QString host;
        QStringList addresses;
    } cases[] = {
        {"localhost", {"127.0.0.1", "::1"}},
        {"::1", {"::1"}},
        {"[::1]", {"::1"}},
        {"127.0.0.1", {"127.0.0.1"}},
    };
    for (const Case& c : cases) {
        TKqSock sock;
        sock.Host = c.host;
        sock.Port = peer.port();
        sock.TimeOut = 5000;
        int resolved = 0;
        sock.OnHostResolved = [&](TKqSock*) { ++resolved; };
        sock.Connect();
        // localhost may resolve to either address because the peer listens on both.
        EXPECT_TRUE(c.addresses.contains(sock.GetRemoteIP())) << sock.GetRemoteIP().toStdString();
        // Only a name is looked up.
        EXPECT_EQ(resolved, c.host == "localhost" ? 1 : 0) << c.host.toStdString();
        sock.Disconnect();
    }

    // With a proxy the proxy is resolved and its port used; Host is not.
    TKqSock sock;
    sock.Host = QStringLiteral("no-such-host.invalid");
    sock.Port = 1;
    sock.Proxy = QStringLiteral("127.0.0.1");
    // The unresolvable Host and Port 1 are never used: only the proxy is resolved and connected.
    sock.ProxyPort = peer.port();
    sock.TimeOut = 5000;
    sock.Connect();
    EXPECT_TRUE(sock.Connected());
    sock.Disconnect();
}

TEST(KqSock, UnknownHostGivesNullRemoteAddressUnlessTheHandlerMends)
{
    Started s;
    TKqSock sock;
    sock.Host = QStringLiteral("no-such-host.invalid");
    sock.Port = s.port();
    sock.TimeOut = 10000;
    try {
        sock.Connect();
        ADD_FAILURE() << "connected to an unknown host";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Null Remote Address");
    }
    int asked = 0;
    // The handler changes Host and sets handled, so the same Connect goes on with the new host and
    // asks only once.
    sock.OnInvalidHost = [&](bool& handled) {
        ++asked;
        sock.Host = QStringLiteral("127.0.0.1");
        handled = true;
    };
    sock.Connect();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sock.Connected());
}

TEST(KqSock, SilenceEndsAtTheTimeOutAndCancelEndsAWaitPromptly)
{
    Started s;
    TKqSock sock;
    aim(sock, s.port(), 300);
    sock.Connect();
    sock.Writeln("wait");
    QElapsedTimer clock;
    clock.start();
    try {
        sock.ReadLn();
        ADD_FAILURE() << "a silent peer gave a line";
    } catch (const EAbortError& e) {
        EXPECT_EQ(e.message(), "Socket readln aborted");
    }
    EXPECT_TRUE(sock.TimedOut());
    // The wait must last at least about the 300 ms time-out, and the 3000 ms bound leaves room for
    // slow machines.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 3000);

    // Without a time-out only a cancel ends the wait; timers keep running.
    sock.TimeOut = 0;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 10)
            sock.Cancel();
    });
    ticker.start(20);
    clock.restart();
    EXPECT_THROW(sock.ReadLn(), EAbortError);
    EXPECT_EQ(ticks, 10);
    EXPECT_LT(clock.elapsed(), 3000);
    // The cancel flag is cleared again once the read has thrown.
    EXPECT_FALSE(sock.Canceled());
    // The server's Abort ends the client's own wait too.
    s.server.Abort();
    // The server's Abort ends the LineServer still waiting on its "wait" line. QTRY keeps events
    // running until the client count reaches 0.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.ClientCount(), 0, 5000);
}

TEST(KqSock, LongLinesEndWithAnError)
{
    Started s;
    TKqSock sock;
    aim(sock, s.port());
    sock.Connect();
    sock.Writeln(QByteArray(200, 'x'));
    try {
        // The 200-character line exceeds the 100-byte limit given here.
        sock.ReadLn(100);
        ADD_FAILURE() << "a line longer than the limit was taken";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Line too long");
    }
    // Writing is bounded by the transfer buffer.
    EXPECT_THROW(sock.Write(QByteArray(70000, 'y')), EKqError);
}

TEST(KqSock, ListenAndAccept)
{
    TKqSock listener;
    listener.ListenHost = QStringLiteral("127.0.0.1");
    listener.Port = 0;
    listener.Listen(true);
    const int port = listener.LocalPort();
    ASSERT_GT(port, 0);
    // The port string gives the high and low byte after commas: for port 40000 that is ",156,64",
    // since 156 * 256 + 64 = 40000.
    EXPECT_EQ(listener.GetPortString(), QStringLiteral(",%1,%2").arg(port >> 8).arg(port & 255));

    TKqSock client;
    aim(client, port);
    client.Connect();
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    TKqSock data;
    sockaddr_storage none{};
    // The accepted descriptor is handed to a new object, with an all-zero address, and read
    // through it.
    data.AdoptSocket(accepted, none);
    client.Writeln("over the data connection");
    data.TimeOut = 5000;
    EXPECT_EQ(data.ReadLn(), "over the data connection\r\n");

    // An Accept with nobody calling ends on a cancel.
    QTimer::singleShot(100, [&] { listener.Cancel(); });
    try {
        listener.Accept();
        ADD_FAILURE() << "accepted nobody";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Accepting Canceled");
    }
}

TEST(KqSock, SendsAndReceivesBlocksStreamsAndFiles)
{
    Started s;
    QTemporaryDir dir;
    TKqSock sock;
    aim(sock, s.port());
    sock.Connect();

    // A file and a stream go out whole; zero bytes included.
    const QByteArray out = blob(150000);
    const QString outName = dir.filePath("out.bin");
    testutil::writeFile(outName, out);
    int packets = 0;
    sock.OnPacketSent = [&](TKqSock*) { ++packets; };
    sock.Writeln("count 150000");
    sock.SendFile(outName);
    EXPECT_EQ(sock.BytesSent(), 150000);
    // 150000 bytes go out in at least three packets, each counted by OnPacketSent.
    EXPECT_GE(packets, 3);
    EXPECT_EQ(sock.ReadLn(), "250 150000 " + QByteArray::number(sum(out)) + "\r\n");
    QByteArray small = out.left(1000);
    QBuffer stream(&small);
    stream.open(QIODevice::ReadOnly);
    // SendStream sends from the stream's start despite the seek, so all 1000 bytes arrive.
    stream.seek(500); // sent from its start all the same
    sock.Writeln("count 1000");
    sock.SendStream(&stream);
    EXPECT_EQ(sock.BytesTotal(), 1000);
    EXPECT_EQ(sock.ReadLn(), "250 1000 " + QByteArray::number(sum(small)) + "\r\n");

    // Receiving: the header lines, a block, a sized stream, then a file to
    // the close.
    const QByteArray in = blob(200000);
    sock.Writeln("blob 200000");
    QByteArray header;
    QBuffer headerStream(&header);
    headerStream.open(QIODevice::WriteOnly);
    // FilterHeader copies the lines up to and including the blank line, and the calls after it
    // take the body from byte 0 onwards.
    sock.FilterHeader(&headerStream);
    EXPECT_EQ(header, "Size: 200000\r\n\r\n");
    EXPECT_EQ(sock.Read(5), in.left(5));
    QByteArray part;
    QBuffer partStream(&part);
    partStream.open(QIODevice::WriteOnly);
    sock.CaptureStream(&partStream, 1000);
    EXPECT_EQ(part, in.mid(5, 1000));
    QByteArray text;
    sock.CaptureString(text, 3000);
    EXPECT_EQ(text, in.mid(1005, 3000));
    const QString inName = dir.filePath("in.bin");
    testutil::writeFile(inName, "an older file");
    // CaptureFile replaces the older contents with everything up to the close.
    sock.CaptureFile(inName);
    EXPECT_EQ(testutil::readFile(inName), in.mid(4005));
    // BytesRcvd counts only this last capture: 200000 - 4005 = 195995.
    EXPECT_EQ(sock.BytesRcvd(), 200000 - 4005);
    sock.Disconnect();

    // Appending to an existing file until the close; input that is waiting
    // can be dropped.
    sock.Connect();
    sock.Writeln("blob 70000");
    EXPECT_EQ(sock.ReadLn(), "Size: 70000\r\n");
    EXPECT_EQ(sock.ReadLn(), "\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(sock.DataAvailable(), 5000);
    // ClearInput drops bytes that have already arrived, so the appended part is a tail of the blob
    // shorter than 70000.
    sock.ClearInput();
    const QString appendName = dir.filePath("append.bin");
    testutil::writeFile(appendName, "start:");
    sock.AppendFile(appendName);
    const QByteArray appended = testutil::readFile(appendName);
    EXPECT_TRUE(appended.startsWith("start:"));
    EXPECT_TRUE(in.left(70000).endsWith(appended.mid(6)));
    EXPECT_LT(appended.size() - 6, 70000);
    sock.Disconnect();
}

TEST(KqSock, ACancelledCaptureLeavesNoFile)
{
    Started s;
    QTemporaryDir dir;
    TKqSock sock;
    aim(sock, s.port(), 300);
    sock.Connect();
    sock.Writeln("wait");
    const QString name = dir.filePath("partial.bin");
    testutil::writeFile(name, "an older file");
    try {
        // The 300 ms time-out ends the capture from a silent peer, and the file that was there
        // before is removed too.
        sock.CaptureFile(name);
        ADD_FAILURE() << "a silent capture ended normally";
    } catch (const EAbortError& e) {
        EXPECT_EQ(e.message(), "Socket send aborted");
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QByteArray text;
    // The peer is still silent, so a capture with -1 is aborted the same way.
    EXPECT_THROW(sock.CaptureString(text, -1), EAbortError);
}

TEST(KqSock, AConnectionThatIsNeverTakenEndsAtTheTimeOutOrOnCancel)
{
    // A listener that never accepts: once its queue is full, connections
    // hang until the time-out.
    TKqSock listener;
    listener.ListenHost = QStringLiteral("127.0.0.1");
    listener.Port = 0;
    listener.Listen(true);
    std::vector<std::unique_ptr<TKqSock>> queued;
    QString error;
    QElapsedTimer clock;
    // Up to 8 sockets, each with 300 ms, connect to a listener that never accepts. They are all
    // kept, so they stay in its queue until one times out.
    for (int i = 0; i < 8 && error.isEmpty(); ++i) {
        auto sock = std::make_unique<TKqSock>();
        aim(*sock, listener.LocalPort(), 300);
        clock.start();
        try {
            sock->Connect();
        } catch (const ESockError& e) {
            error = e.message();
            EXPECT_TRUE(sock->TimedOut());
            EXPECT_LT(clock.elapsed(), 3000);
        }
        queued.push_back(std::move(sock));
    }
    ASSERT_EQ(error, "Connection Timed out");

    TKqSock sock;
    sock.Host = QStringLiteral("127.0.0.1");
    sock.Port = listener.LocalPort();
    // This socket sets no TimeOut, so the cancel after 200 ms is what ends its attempt.
    QTimer::singleShot(200, [&] { sock.Cancel(); });
    clock.start();
    try {
        sock.Connect();
        ADD_FAILURE() << "connected to a full queue";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Connection Canceled");
    }
    EXPECT_LT(clock.elapsed(), 3000);
}
