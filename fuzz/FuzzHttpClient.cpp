// The HTTP client past the reply header: a whole exchange with a scripted
// peer on the loopback address. The input holds up to three replies, cut by
// lines "====", sent to the client's first, second and third requests (a
// redirect's Location may name the peer as $PEER). The client reads each
// reply's header and body (stated length, connection close, the body size
// limit) and follows redirects, keeping the body in memory or, by the
// input's length, in a file that must not be left behind by a failed call.
#include "FuzzSupport.h"
#include "KqHttp.h"
#include "ScriptedPeer.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_lock;
QList<QByteArray> g_replies;

fuzz::ScriptedPeer& peer()
{
    static fuzz::ScriptedPeer p([](int fd, int index) {
        QByteArray reply;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            reply = g_replies.value(index);
        }
        fuzz::readUntil(fd, "\r\n\r\n");
        fuzz::sendAll(fd, reply);
        fuzz::finish(fd);
    });
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ScriptedPeer& p = peer();
    const QByteArray address = "127.0.0.1:" + QByteArray::number(p.port());
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_replies = fuzz::parts(fuzz::bytes(data, size), 3);
        for (QByteArray& r : g_replies)
            r.replace("$PEER", address);
    }
    p.start();

    const bool toFile = size % 2 == 1;
    const QString body = fuzz::scratchPath(QStringLiteral("body.htm"));
    const QString header = fuzz::scratchPath(QStringLiteral("head.txt"));
    QFile::remove(body);
    QFile::remove(header);
    TKqHTTP http;
    http.TimeOut = 400; // the peer answers at once; waiting longer finds nothing more
    http.InputFileMode = toFile;
    http.OutputFileMode = toFile;
    http.MaxBodySize = size % 4 < 2 ? 0 : 256;
    if (toFile) {
        http.Body = body;
        http.Header = header;
    }
    bool failed = false;
    try {
        http.Get(QStringLiteral("http://") + QString::fromLatin1(address) + QStringLiteral("/news.msg"));
    } catch (const EKqError&) {
        failed = true;
    }
    if (failed && toFile && (QFile::exists(body) || QFile::exists(header))) {
        std::fprintf(stderr, "fuzz: a failed call left its body or header file behind\n");
        std::abort();
    }
    if (http.Redirects() > TKqHTTP::kMaxRedirects) {
        std::fprintf(stderr, "fuzz: %d redirects followed\n", http.Redirects());
        std::abort();
    }
    if (!toFile && http.MaxBodySize > 0 && !failed && http.Body.size() > http.MaxBodySize) {
        std::fprintf(stderr, "fuzz: a body of %lld characters passed a limit of %lld\n",
                     static_cast<long long>(http.Body.size()), static_cast<long long>(http.MaxBodySize));
        std::abort();
    }
    return 0;
}
