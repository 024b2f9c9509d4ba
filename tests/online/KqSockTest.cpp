// The socket base: connecting, lines, time-outs, cancelling, the error texts,
// the string helpers and the listening server, against real peers on the
// loopback address.
#include "KqSock.h"
#include "Peers.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Serves lines: answers each line with "250 " and the line, "quit" with
// "221-bye" and closes.
class LineServer : public TKqGeneralServer {
public:
    TKqGeneralServer* NewInstance() const override { return new LineServer; }
    void Serve() override
    {
        for (;;) {
            const QByteArray line = ReadLn();
            if (line.isEmpty())
                return;
            const QByteArray text = line.trimmed();
            if (text == "quit") {
                Writeln("221-bye");
                return;
            }
            if (text == "wait") {
                // Stays silent until its server cancels it.
                ReadLn();
                return;
            }
            Writeln(text == "nodigits" ? QByteArray("ok") : "250 " + text);
        }
    }
};

struct Started {
    LineServer server;
    Started()
    {
        server.ListenHost = QStringLiteral("127.0.0.1");
        server.Port = 0;
        server.Start();
    }
    int port() const { return server.LocalPort(); }
};

} // namespace

TEST(KqSockHelpers, NthWordAndNthPos)
{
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
    sock.OnError = [&](TKqSock*, int code, const QString& text) {
        reported = code;
        EXPECT_EQ(text, "10054:Connection reset by peer");
    };
    sock.SetWSAError(10054, QString());
    EXPECT_EQ(reported, 10054);
    EXPECT_THROW(sock.ErrorManager(0), ESockError);
    EXPECT_EQ(sock.GetLastErrorNo(), 10054);
    sock.OnError = nullptr;
    sock.SetWSAError(TKqSock::WSAEWOULDBLOCK, "x");
    EXPECT_EQ(sock.ErrorManager(TKqSock::WSAEWOULDBLOCK), "");
}

TEST(KqSock, LinesAndTransactionsWithTheServer)
{
    Started s;
    TKqSock sock;
    sock.Host = QStringLiteral("127.0.0.1");
    sock.Port = s.port();
    sock.TimeOut = 5000;
    int connects = 0, disconnects = 0;
    sock.OnConnect = [&](TKqSock*) { ++connects; };
    sock.OnDisconnect = [&](TKqSock*) { ++disconnects; };
    sock.Connect();
    EXPECT_TRUE(sock.Connected());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(sock.GetRemoteIP(), "127.0.0.1");
    try {
        sock.Connect();
        ADD_FAILURE() << "a second Connect went through";
    } catch (const ESockError& e) {
        EXPECT_EQ(e.message(), "Already connected");
    }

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
    sock.Host = QStringLiteral("127.0.0.1");
    sock.Port = freePort();
    sock.TimeOut = 5000;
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
    sock.Host = QStringLiteral("127.0.0.1");
    sock.Port = s.port();
    sock.TimeOut = 300;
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
    EXPECT_FALSE(sock.Canceled());
    // The server's Abort ends the client's own wait too.
    s.server.Abort();
    QTRY_COMPARE_WITH_TIMEOUT(s.server.ClientCount(), 0, 5000);
}

TEST(KqSock, LongLinesEndWithAnError)
{
    Started s;
    TKqSock sock;
    sock.Host = QStringLiteral("127.0.0.1");
    sock.Port = s.port();
    sock.TimeOut = 5000;
    sock.Connect();
    sock.Writeln(QByteArray(200, 'x'));
    try {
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
    EXPECT_EQ(listener.GetPortString(), QStringLiteral(",%1,%2").arg(port >> 8).arg(port & 255));

    TKqSock client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = port;
    client.TimeOut = 5000;
    client.Connect();
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    TKqSock data;
    sockaddr_storage none{};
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
