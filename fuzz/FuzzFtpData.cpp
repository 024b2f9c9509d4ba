// The FTP client's transfers with a scripted server on the loopback
// address: log-in, a parsed listing, a download and an upload, each over a
// passive data connection. The input holds, cut by lines "====": the
// server's answer to SYST, the listing's data and the final reply after
// it, the download's data and its final reply, and the final reply after
// the upload (a part that does not end its line is the last thing the
// server sends before it closes). A download that fails leaves no file
// behind.
#include "FuzzSupport.h"
#include "KqFtp.h"
#include "ScriptedPeer.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {
enum Part { Syst, ListData, ListEnd, RetrData, RetrEnd, StorEnd, PartCount };

std::mutex g_lock;
QList<QByteArray> g_script;

// Sends a scripted reply; false when it does not end its last line, as a
// server that stops there: the connection is then closed at once, so the
// client sees the end instead of waiting for its time-out.
bool reply(int fd, const QByteArray& bytes)
{
    fuzz::sendAll(fd, bytes);
    return bytes.endsWith('\n');
}

void serveControl(int fd, int index)
{
    if (index > 0)
        return; // one control connection per exchange
    QList<QByteArray> script;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        script = g_script;
    }
    int dataListen = -1;
    fuzz::sendAll(fd, "220 Scripted server ready\r\n");
    for (;;) {
        const QByteArray line = fuzz::readLine(fd);
        if (line.isEmpty())
            break;
        const QByteArray cmd = line.trimmed().split(' ').value(0).toUpper();
        if (cmd == "USER") {
            fuzz::sendAll(fd, "331 Password please\r\n");
        } else if (cmd == "PASS") {
            fuzz::sendAll(fd, "230 Logged in\r\n");
        } else if (cmd == "SYST") {
            if (!reply(fd, script[Syst]))
                break;
        } else if (cmd == "PASV") {
            if (dataListen >= 0)
                ::close(dataListen);
            int port = 0;
            dataListen = fuzz::listenLoopback(&port);
            fuzz::sendAll(fd, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256) + ","
                                  + QByteArray::number(port % 256) + ")\r\n");
        } else if (cmd == "LIST" || cmd == "NLST" || cmd == "RETR" || cmd == "STOR") {
            fuzz::sendAll(fd, "150 Opening data connection\r\n");
            const int data = dataListen >= 0 ? fuzz::acceptWithin(dataListen, 3000) : -1;
            if (data >= 0) {
                if (cmd == "STOR") {
                    fuzz::readUntil(data, QByteArray("\x01\x02\x03\x04\x05", 5));
                } else {
                    fuzz::sendAll(data, script[cmd == "RETR" ? RetrData : ListData]);
                }
                ::close(data);
            }
            if (!reply(fd, script[cmd == "RETR" ? RetrEnd : cmd == "STOR" ? StorEnd : ListEnd]))
                break;
        } else if (cmd == "QUIT") {
            fuzz::sendAll(fd, "221 Goodbye\r\n");
            break;
        } else {
            fuzz::sendAll(fd, "200 OK\r\n");
        }
    }
    if (dataListen >= 0)
        ::close(dataListen);
    fuzz::finish(fd);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScriptedPeer peer(serveControl);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_script = fuzz::parts(fuzz::bytes(data, size), PartCount);
    }
    peer.start();

    const QString local = fuzz::scratchPath(QStringLiteral("download.bin"));
    const QString upload = fuzz::scratchPath(QStringLiteral("upload.bin"));
    QFile::remove(local);
    {
        QFile f(upload);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("designs and pictures\n");
    }
    TKqFTP ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = peer.port();
    ftp.UserID = QStringLiteral("order");
    ftp.Password = QStringLiteral("secret");
    ftp.Passive = true;
    ftp.ParseList = true;
    ftp.TimeOut = 150; // the peer answers at once; waiting longer finds nothing more
    ftp.MaxListing = 4096;
    try {
        ftp.Connect();
    } catch (const EKqError&) {
        return 0;
    }
    try {
        ftp.List();
    } catch (const EKqError&) {
    }
    bool downloaded = false;
    try {
        ftp.Download(QStringLiteral("remote.bin"), local);
        downloaded = true;
    } catch (const EKqError&) {
    }
    if (!downloaded && QFile::exists(local)) {
        std::fprintf(stderr, "fuzz: a failed download left its file behind\n");
        std::abort();
    }
    try {
        ftp.Upload(upload, QStringLiteral("order.bin"));
    } catch (const EKqError&) {
    }
    try {
        ftp.Disconnect();
    } catch (const EKqError&) {
    }
    return 0;
}
