// The HTTP client against real peers on the loopback address: Python's
// http.server for files, a scripted peer for error pages, redirects, slow,
// silent and hostile servers, and tinyproxy as the proxy.
#include "KqHttp.h"
#include "Peers.h"
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One scripted peer and one file server for the whole suite (each is a
// Python process).
class KqHttpTest : public ::testing::Test {
protected:
    // Builds the served files once, before either peer starts, since the file server is given
    // their directory. The large file's bytes follow (i * 7 + i / 256) & 255 and so vary from byte
    // to byte: byte 1 is 7, byte 256 is 1793 & 255 = 1. A shifted or truncated copy then fails the
    // comparison.
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<QTemporaryDir>();
        QByteArray binary;
        for (int i = 0; i < 300000; ++i)
            binary.append(static_cast<char>((i * 7 + i / 256) & 255));
        testutil::writeFile(s_files->filePath("data.bin"), binary);
        testutil::writeFile(s_files->filePath("index.html"), "<html>the index</html>\n");
        s_script = std::make_unique<Peer>(QStringList{"script"});
        s_fileServer = std::make_unique<Peer>(QStringList{"files", s_files->path()});
    }
    static void TearDownTestSuite()
    {
        // The peers go before the directory that the file server serves.
        s_script.reset();
        s_fileServer.reset();
        s_files.reset();
    }

    void SetUp() override
    {
        // A peer that failed to start stops each test here, so no request goes to a missing
        // server.
        ASSERT_TRUE(s_script->ok());
        ASSERT_TRUE(s_fileServer->ok());
        http.TimeOut = 5000;
        // With the file modes on, Body and Header name files in this test's own directory; without
        // them the client overwrites the two fields with the reply texts.
        http.Body = dir.filePath("body.out");
        http.Header = dir.filePath("head.out");
    }

    // Runs the call and returns the failure's text (empty when it succeeded).
    template <typename F> QString failureOf(F&& call)
    {
        try {
            call();
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
        return {};
    }

    // Both flags together make Body and Header file names for the reply. The later Put case with
    // OutputFileMode alone shows that this flag also makes the sent data a file name.
    void fileModes()
    {
        http.InputFileMode = true;
        http.OutputFileMode = true;
    }
    // Every failed transfer below writes an earlier file first and checks it is gone, so a failure
    // never leaves stale or partial body contents behind.
    bool bodyFileExists() const { return QFile::exists(http.Body); }

    static std::unique_ptr<QTemporaryDir> s_files;
    static std::unique_ptr<Peer> s_script;
    static std::unique_ptr<Peer> s_fileServer;
    // Each test gets its own directory and client, so no file or setting carries over between
    // tests.
    QTemporaryDir dir;
    TKqHTTP http;
};
std::unique_ptr<QTemporaryDir> KqHttpTest::s_files;
std::unique_ptr<Peer> KqHttpTest::s_script;
std::unique_ptr<Peer> KqHttpTest::s_fileServer;

} // namespace

TEST(KqHttpUrl, ParsesHostPortAndPath)
{
    struct Case {
        QString url;
        QString host;
        int port;
        QString docPath;
        QString urlAfter;
    } cases[] = {
        {"http://example.org/a/b.txt", "example.org", 80, "/a/b.txt", "http://example.org/a/b.txt"},
        {"http://example.org:8080/x?q=1:2", "example.org", 8080, "/x?q=1:2", "http://example.org:8080/x?q=1:2"},
        {"http://example.org", "example.org", 80, "/", "http://example.org/"},
        {"example.org:81/y", "example.org", 81, "/y", "example.org:81/y"},
        {"example.org", "example.org", 80, "/", "example.org/"},
        {"http://[::1]:8081/v6", "::1", 8081, "/v6", "http://[::1]:8081/v6"},
        {"ftp://files.example.org/f", "files.example.org", 21, "/f", "ftp://files.example.org/f"},
        {"gopher://g.example.org/", "g.example.org", 70, "/", "gopher://g.example.org/"},
    };
    for (const Case& c : cases) {
        // A new client per case, because a relative address would otherwise keep the host of the
        // case before it.
        TKqHTTP http;
        http.Url = c.url;
        http.ParseURL();
        EXPECT_EQ(http.Host, c.host) << c.url.toStdString();
        EXPECT_EQ(http.Port, c.port) << c.url.toStdString();
        EXPECT_EQ(http.DocPath, c.docPath) << c.url.toStdString();
        EXPECT_EQ(http.Url, c.urlAfter) << c.url.toStdString();
    }
    // A relative address keeps the host and the port of the last one.
    TKqHTTP http;
    http.Url = "http://example.org:8080/first";
    http.ParseURL();
    // The colon here is inside the path, so it must not be read as a port.
    http.Url = "/second:part";
    http.ParseURL();
    EXPECT_EQ(http.Host, "example.org");
    EXPECT_EQ(http.Port, 8080);
    EXPECT_EQ(http.DocPath, "/second:part");

    // Each address must throw EKqError. The CR LF case shows that a line break in the path is
    // refused, so it can never become an extra request header line.
    struct Bad {
        QString url;
        QString error;
    } bad[] = {
        {"", "Empty URL"},
        {"https://example.org/", "HTTP Secure Socket is not supported"},
        {"http://example.org:port/", "'port' is not a valid port number"},
        {"http://example.org:70000/", "'70000' is not a valid port number"},
        {"http://example.org/a\r\nX-Injected: 1", "holds characters that cannot be sent"},
    };
    for (const Bad& b : bad) {
        TKqHTTP h;
        h.Url = b.url;
        try {
            h.ParseURL();
            ADD_FAILURE() << b.url.toStdString() << " was taken";
        } catch (const EKqError& e) {
            // Only containment is required, so the message may carry the address or more text
            // around the expected phrase.
            EXPECT_TRUE(e.message().contains(b.error)) << e.message().toStdString();
        }
    }
}

TEST(KqHttpUrl, RequestHeaderLines)
{
    TKqHTTP http;
    http.Url = "http://example.org:8080/news/list.txt";
    http.ParseURL();
    // AssembleHTTPHeader reads the fields that ParseURL set. Host carries no port even for 8080,
    // and the assembled lines end without the blank line.
    http.AssembleHTTPHeader();
    EXPECT_EQ(http.HeaderLines().Text(),
              "GET /news/list.txt HTTP/1.0\r\n"
              "Host: example.org\r\n"
              "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n"
              "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n"
              "Content-type: application/x-www-form-urlencoded\r\n");

    // Through a proxy the request names the whole address; the header values
    // follow in their order; long credentials make one Authorization value.
    http.Proxy = "proxy.example.org";
    http.HeaderInfo.LocalProgram = "Quillane";
    http.HeaderInfo.LocalMailAddress = "me@example.org";
    http.HeaderInfo.Cookie = "k=v";
    http.HeaderInfo.Referer = "http://example.org/";
    // The credentials total 40 + 1 + 6 = 47 bytes, which Base64 turns into 64 characters with no
    // line break, so they fit one Authorization value.
    http.HeaderInfo.UserId = QString(40, u'u');
    http.HeaderInfo.Password = "secret";
    http.RequestMethod = CmdPOST;
    // The form data "a=1" gives the Content-Length of 3.
    http.SendData = "a=1";
    http.AssembleHTTPHeader();
    const QString auth = QString::fromLatin1((QString(40, u'u') + ":secret").toLatin1().toBase64());
    EXPECT_EQ(http.HeaderLines().Text(),
              "POST http://example.org:8080/news/list.txt HTTP/1.0\r\n"
              "Proxy-Connection: Keep-Alive\r\n"
              "Host: example.org\r\n"
              "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n"
              "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n"
              "User-Agent: Quillane\r\n"
              "From: me@example.org\r\n"
              "Cookie: k=v\r\n"
              "Referer: http://example.org/\r\n"
              "Authorization: Basic " + auth + "\r\n"
              "Content-type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 3\r\n");
}

TEST_F(KqHttpTest, GetsFilesIntoTheBodyAndHeaderFiles)
{
    fileModes();
    int successes = 0;
    // The handler must be called exactly once, with the verb that was used.
    http.OnSuccess = [&](CmdType cmd) {
        EXPECT_EQ(cmd, CmdGET);
        ++successes;
    };
    http.Get(s_fileServer->url("/data.bin"));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(http.ReplyNumber(), 200);
    EXPECT_EQ(testutil::readFile(http.Body), testutil::readFile(s_files->filePath("data.bin")));
    EXPECT_EQ(http.BytesTotal(), 300000);
    const QByteArray head = testutil::readFile(http.Header);
    EXPECT_TRUE(head.startsWith("HTTP/1.0 200 OK\r\n")) << head.constData();
    EXPECT_TRUE(head.endsWith("\r\n\r\n"));
    // The header file keeps the reply header as received, including the terminating blank line.
    EXPECT_TRUE(head.contains("Content-Length: 300000\r\n"));

    // A host alone gets the path "/"; without the file modes the texts are
    // kept in Body and Header.
    TKqHTTP plain;
    plain.TimeOut = 5000;
    // Only host and port are given: the client adds "/" to Url and fetches the index page into the
    // text fields.
    plain.Get(QStringLiteral("127.0.0.1:%1").arg(s_fileServer->port()));
    EXPECT_EQ(plain.Url, QStringLiteral("127.0.0.1:%1/").arg(s_fileServer->port()));
    EXPECT_EQ(plain.Body, "<html>the index</html>\n");
    EXPECT_TRUE(plain.Header.startsWith("HTTP/1.0 200 OK\r\n"));
}

TEST_F(KqHttpTest, ErrorRepliesCallOnFailureAndKeepThePage)
{
    fileModes();
    struct Case {
        Peer* peer;
        QString path;
        int code;
        QByteArray page;
    } cases[] = {
        {s_fileServer.get(), "/missing.txt", 404, "File not found"},
        {s_script.get(), "/status/500", 500, "error 500"},
        {s_script.get(), "/status/401", 401, "error 401"},
    };
    // The handlers are set again on each pass because they capture that pass's counters.
    // OnAuthenticationNeeded must fire only for 401, while the error page still lands in the body
    // file.
    for (const Case& c : cases) {
        QList<CmdType> failures;
        int auth = 0, successes = 0;
        http.OnFailure = [&](CmdType cmd) { failures << cmd; };
        http.OnSuccess = [&](CmdType) { ++successes; };
        http.OnAuthenticationNeeded = [&](TKqHTTP*) { ++auth; };
        http.Get(c.peer->url(c.path));
        EXPECT_EQ(http.ReplyNumber(), c.code);
        EXPECT_EQ(failures, QList<CmdType>{CmdGET}) << c.code;
        EXPECT_EQ(successes, 0);
        EXPECT_EQ(auth, c.code == 401 ? 1 : 0);
        EXPECT_TRUE(testutil::readFile(http.Body).contains(c.page)) << c.code;
    }
}

TEST_F(KqHttpTest, FollowsRedirectsWithTheirCookies)
{
    fileModes();
    int redirects = 0;
    http.OnRedirect = [&](bool&) { ++redirects; };
    // Each of the three hops calls OnRedirect and is counted by Redirects().
    http.Get(s_script->url("/r/3"));
    EXPECT_EQ(redirects, 3);
    EXPECT_EQ(http.Redirects(), 3);
    EXPECT_EQ(http.ReplyNumber(), 200);
    // Each hop's cookie goes with the next request.
    EXPECT_EQ(testutil::readFile(http.Body), "arrived Cookie: hop=1");

    // A location without "/" is relative to the server, its port included.
    http.Get(s_script->url("/bare"));
    // Url afterwards is the address that was finally fetched, not the one that was asked for.
    EXPECT_EQ(testutil::readFile(http.Body), "the target");
    EXPECT_EQ(http.Url, s_script->url("/target"));

    // The handler may stop: the redirect's own page is the result.
    http.OnRedirect = [](bool& handled) { handled = true; };
    http.Get(s_script->url("/r/2"));
    EXPECT_EQ(http.ReplyNumber(), 302);
    EXPECT_EQ(testutil::readFile(http.Body), "moved");
}

TEST_F(KqHttpTest, RedirectsThatAreNotFollowedFail)
{
    fileModes();
    struct Case {
        QString path;
        QString error;
    } cases[] = {
        {"/loop", "redirected more than 5 times"},
        {"/r/6", "redirected more than 5 times"},
        {"/to-ftp", "not http"},
        {"/no-location", "names no address"},
        {"/see-other", "reply 303 was not followed"},
    };
    // Each refused redirect throws, and the body file written before the call must be gone.
    for (const Case& c : cases) {
        testutil::writeFile(http.Body, "an earlier download");
        const QString error = failureOf([&] { http.Get(s_script->url(c.path)); });
        EXPECT_TRUE(error.contains(c.error)) << c.path.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(bodyFileExists()) << c.path.toStdString();
    }
    // Five hops are still followed.
    http.Get(s_script->url("/r/5"));
    EXPECT_EQ(http.ReplyNumber(), 200);
}

TEST_F(KqHttpTest, GoesThroughARealProxy)
{
    // Each proxy test starts its own tinyproxy. Its log and the Via header it adds show that the
    // request really went through it.
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.ok());
    fileModes();
    http.Proxy = "127.0.0.1";
    http.ProxyPort = proxy.port();
    http.Get(s_fileServer->url("/data.bin"));
    EXPECT_EQ(http.ReplyNumber(), 200);
    EXPECT_EQ(testutil::readFile(http.Body), testutil::readFile(s_files->filePath("data.bin")));
    EXPECT_TRUE(testutil::readFile(http.Header).contains("Via: ")) << "the reply did not pass the proxy";
    EXPECT_TRUE(proxy.log().contains(QStringLiteral("127.0.0.1:%1").arg(s_fileServer->port())));
}

TEST_F(KqHttpTest, SendsTheRequestAsBuilt)
{
    // The echoing peer stands in for a proxy to show the exact request.
    http.Proxy = "127.0.0.1";
    http.ProxyPort = s_script->port();
    // The ".invalid" host can never resolve, so a reply proves that only the proxy was contacted.
    // The echoed text is the exact request.
    http.Get("http://unresolved.invalid:81/echo");
    EXPECT_TRUE(http.Body.startsWith("GET http://unresolved.invalid:81/echo HTTP/1.0\r\n"
                                     "Proxy-Connection: Keep-Alive\r\n"
                                     "Host: unresolved.invalid\r\n"))
        << http.Body.toStdString();
    EXPECT_TRUE(http.Body.endsWith("\r\n\r\n"));

    // Other verbs, with their data.
    http.Proxy.clear();
    struct Case {
        std::function<void()> call;
        QString start;
        QString data;
    } cases[] = {
        {[&] { http.Post(s_script->url("/echo"), "a b&c=d"); }, "POST /echo HTTP/1.0\r\n", "a+b%26c%3dd"},
        {[&] { http.Put(s_script->url("/echo"), "raw data"); }, "PUT /echo HTTP/1.0\r\n", "raw data"},
        {[&] { http.Head(s_script->url("/echo")); }, "", ""},
        {[&] { http.Delete(s_script->url("/echo")); }, "DELETE /echo HTTP/1.0\r\n", ""},
        {[&] { http.Options(s_script->url("/echo")); }, "OPTIONS /echo HTTP/1.0\r\n", ""},
        {[&] { http.Copy(s_script->url("/echo"), "/elsewhere"); }, "COPY /echo HTTP/1.0\r\n", ""},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(http.ReplyNumber(), 200);
        EXPECT_TRUE(http.Body.startsWith(c.start)) << http.Body.toStdString();
        EXPECT_TRUE(http.Body.endsWith("\r\n\r\n" + c.data)) << http.Body.toStdString();
    }
    // Body here is the reply to the last case, Copy, whose second argument is sent as a URI-header
    // line.
    EXPECT_TRUE(http.Body.contains("URI-header: /elsewhere\r\n"));

    // With OutputFileMode the data is the named file (and Header names the
    // file of the reply header again).
    http.OutputFileMode = true;
    // The earlier calls without the file modes replaced Header with reply text, so it must name a
    // file again.
    http.Header = dir.filePath("head.out");
    const QString data = dir.filePath("send.dat");
    // The data is 13 characters, a zero byte and 11 characters, 25 bytes in all. The echo ends
    // with the 4-byte blank line plus those 25 bytes, which makes 29. The zero byte survives only
    // if the file is sent as bytes.
    testutil::writeFile(data, QByteArray("file contents\0with a zero", 25));
    http.Put(s_script->url("/echo"), data);
    EXPECT_TRUE(testutil::readFile(http.Header).startsWith("HTTP/1.0 200"));
    EXPECT_TRUE(http.Body.contains("Content-Length: 25\r\n"));
    EXPECT_TRUE(http.Body.toLatin1().endsWith(QByteArray("\r\n\r\nfile contents\0with a zero", 29)));
}

TEST_F(KqHttpTest, RefusedAndSilentServers)
{
    fileModes();
    testutil::writeFile(http.Body, "an earlier download");
    // freePort() gives a port with nobody listening, so the connection is refused.
    QString error = failureOf([&] { http.Get(QStringLiteral("http://127.0.0.1:%1/").arg(freePort())); });
    EXPECT_EQ(error, "Connection Failed");
    EXPECT_FALSE(bodyFileExists());

    // A server that accepts and says nothing ends at the time-out.
    http.TimeOut = 300;
    QElapsedTimer clock;
    clock.start();
    error = failureOf([&] { http.Get(s_script->url("/silent")); });
    EXPECT_EQ(error, "Socket readln aborted");
    EXPECT_TRUE(http.TimedOut());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(bodyFileExists());
    EXPECT_FALSE(QFile::exists(http.Header));

    // A header trickling in byte by byte cannot hold the call past the
    // time-out.
    clock.restart();
    error = failureOf([&] { http.Get(s_script->url("/trickle-header")); });
    EXPECT_EQ(error, "Socket readln aborted");
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(KqHttpTest, ATransferKeepsTheApplicationAliveAndEndsOnCancel)
{
    fileModes();
    // A body arriving a byte each 50 ms outlasts a 300 ms time-out, since
    // every byte is progress; a timer of the application keeps firing.
    http.TimeOut = 300;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    http.Get(s_script->url("/trickle-body"));
    EXPECT_EQ(testutil::readFile(http.Body), QByteArray(40, 't'));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_GE(ticks, 30);

    // The caller's cancel ends it promptly and leaves no body file.
    QTimer::singleShot(300, [&] { http.Abort(); });
    clock.restart();
    QString error = failureOf([&] { http.Get(s_script->url("/trickle-body")); });
    EXPECT_EQ(error, "Socket send aborted");
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_FALSE(bodyFileExists());

    // Cancel in the middle of a large transfer.
    http.OnPacketRecvd = [&](TKqSock*) {
        if (http.BytesRcvd() > 1000000)
            http.Abort();
    };
    clock.restart();
    error = failureOf([&] { http.Get(s_script->url("/large/500000000")); });
    EXPECT_EQ(error, "Socket send aborted");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(bodyFileExists());
    // The directory must be empty: no body, no header and no temporary file survives the abort.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "a temporary file was left";
}

TEST_F(KqHttpTest, HostileRepliesEndWithAClearError)
{
    fileModes();
    // Limits the body to 1,000,000 bytes, so both a declared length above it and a longer actual
    // body must be refused.
    http.MaxBodySize = 1000000;
    struct Case {
        QString path;
        QString error;
    } cases[] = {
        {"/long-status", "header line longer than 8192 bytes"},
        {"/long-header", "header line longer than 8192 bytes"},
        {"/endless-header", "header does not end within"},
        {"/unended-header", "closed the connection inside the reply header"},
        {"/nothing", "closed the connection without a reply"},
        {"/not-http", "not HTTP"},
        {"/short-body", "ended after 10 of 1000 bytes"},
        {"/huge-length", "larger than the limit of 1000000 bytes"},
        {"/large/3000000", "larger than the limit of 1000000 bytes"},
    };
    // Each hostile reply must end with its own message within 4000 ms and leave neither the body
    // file nor the header file.
    for (const Case& c : cases) {
        testutil::writeFile(http.Body, "an earlier download");
        QElapsedTimer clock;
        clock.start();
        const QString error = failureOf([&] { http.Get(s_script->url(c.path)); });
        EXPECT_TRUE(error.contains(c.error)) << c.path.toStdString() << ": " << error.toStdString();
        EXPECT_LT(clock.elapsed(), 4000) << c.path.toStdString();
        EXPECT_FALSE(bodyFileExists()) << c.path.toStdString();
        EXPECT_FALSE(QFile::exists(http.Header)) << c.path.toStdString();
    }
    // A body in memory is bounded too.
    TKqHTTP plain;
    plain.TimeOut = 5000;
    plain.MaxBodySize = 100000;
    // MaxBodySize also bounds a body kept in memory.
    EXPECT_TRUE(failureOf([&] { plain.Get(s_script->url("/large/3000000")); }).contains("larger than the limit"));
}

TEST(KqHttpReply, ParserHoldsOnRandomAndCutReplies)
{
    // Location loses its surrounding spaces ("  /next " becomes "/next"). The header name
    // "content-length" is matched regardless of case. size is the offset just past the blank line,
    // so mid(size) is the body.
    const QByteArray valid = "HTTP/1.1 302 Found\r\nLocation:  /next \r\nSet-Cookie: id=7; path=/\r\n"
                             "content-length: 12\r\n\r\nbody follows";
    qsizetype size = 0;
    const THttpReplyHeader head = ParseReplyHeader(valid, &size);
    EXPECT_EQ(head.ReplyNumber, 302);
    EXPECT_EQ(head.Location, "/next");
    EXPECT_EQ(head.Cookie, "id=7; path=/");
    EXPECT_EQ(head.ContentLength, 12);
    EXPECT_EQ(valid.mid(size), "body follows");

    // Every cut inside the header fails cleanly; cuts after it parse alike.
    for (qsizetype cut = 0; cut <= valid.size(); ++cut) {
        try {
            qsizetype n = 0;
            const THttpReplyHeader h = ParseReplyHeader(valid.left(cut), &n);
            EXPECT_GE(cut, size);
            EXPECT_EQ(n, size);
            EXPECT_EQ(h.Text, valid.left(size));
        } catch (const EKqError&) {
            EXPECT_LT(cut, size);
        }
    }
    // Random bytes and randomly damaged replies: an answer or a clean error.
    QRandomGenerator rng(12345);
    for (int i = 0; i < 3000; ++i) {
        QByteArray reply = valid;
        // Even passes use 1 to 299 random bytes, and every fourth pass puts a valid status line in
        // front. Odd passes change 1 to 5 bytes of the valid reply at random places.
        if (i % 2 == 0) {
            reply.resize(rng.bounded(1, 300));
            for (char& c : reply)
                c = static_cast<char>(rng.bounded(256));
            if (i % 4 == 0)
                reply.prepend("HTTP/1.0 200 OK\r\n");
        } else {
            for (int k = rng.bounded(1, 6); k > 0; --k)
                reply[rng.bounded(static_cast<int>(reply.size()))] = static_cast<char>(rng.bounded(256));
        }
        try {
            qsizetype n = 0;
            const THttpReplyHeader h = ParseReplyHeader(reply, &n);
            // A reply that is accepted must be complete, lie within the input and have a
            // three-digit reply number.
            EXPECT_TRUE(h.Ended);
            EXPECT_LE(n, reply.size());
            EXPECT_EQ(h.Text, reply.left(n));
            EXPECT_GE(h.ReplyNumber, 100);
            EXPECT_LE(h.ReplyNumber, 999);
        } catch (const EKqError&) {
        }
    }
}

TEST_F(KqHttpTest, ClientAgreesWithTheParserOnFuzzedReplies)
{
    // The peer sends fuzz case n on /fuzz/n, and its bytes as a plain body
    // on /raw/n, so the client's outcome can be checked against the parser.
    http.TimeOut = 2000;
    // Each of the 120 cases is fetched twice: once as raw bytes to parse here, once as a reply for
    // the client. The client's result must match the parser's verdict.
    int failed = 0, succeeded = 0;
    for (int n = 0; n < 120; ++n) {
        TKqHTTP raw;
        raw.TimeOut = 5000;
        raw.Get(s_script->url(QStringLiteral("/raw/%1").arg(n)));
        // toLatin1 gives back the raw bytes from the text body.
        const QByteArray reply = raw.Body.toLatin1();

        bool parses = true;
        qsizetype size = 0;
        THttpReplyHeader head;
        try {
            head = ParseReplyHeader(reply, &size);
        } catch (const EKqError&) {
            parses = false;
        }
        fileModes();
        const QString error = failureOf([&] { http.Get(s_script->url(QStringLiteral("/fuzz/%1").arg(n))); });
        (error.isEmpty() ? succeeded : failed)++;
        if (!parses) {
            EXPECT_FALSE(error.isEmpty()) << "case " << n;
            EXPECT_FALSE(bodyFileExists()) << "case " << n;
            continue;
        }
        // Replies from 299 to 399 are skipped because the client follows their redirect.
        if (head.ReplyNumber >= 299 && head.ReplyNumber <= 399)
            continue; // follows its redirect elsewhere: only that it ends counts
        const QByteArray body = reply.mid(size);
        // A declared length beyond the bytes actually sent must end in the short-body error.
        if (head.ContentLength > body.size()) {
            EXPECT_TRUE(error.contains("ended after")) << "case " << n << ": " << error.toStdString();
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << "case " << n << ": " << error.toStdString();
        EXPECT_EQ(http.ReplyNumber(), head.ReplyNumber) << "case " << n;
        EXPECT_EQ(testutil::readFile(http.Body), body) << "case " << n;
        EXPECT_EQ(testutil::readFile(http.Header), head.Text) << "case " << n;
    }
    // The cases reach both ends.
    EXPECT_GT(failed, 10);
    EXPECT_GT(succeeded, 10);
}
