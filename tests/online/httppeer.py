#!/usr/bin/env python3
"""HTTP peers for the internet-client tests.

Listens on 127.0.0.1 (and ::1 on the same port where it can) on a free port,
prints "PORT <n>" on its first line and serves until it is killed or its
lifetime (60 s) is over.

  httppeer.py files DIR   Python's http.server serving the files of DIR
  httppeer.py script      replies chosen by the request path (see ROUTES)
"""
import http.server
import os
import random
import socket
import socketserver
import sys
import threading
import time

LIFETIME = 60


def fuzz_reply(n):
    """The reply of fuzz case n: random bytes, or a valid reply cut short or
    with random damage, the same for the same n."""
    rng = random.Random(n)
    valid = (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: a=b\r\n"
             b"Content-Length: 10\r\n\r\n0123456789")
    kind = n % 4
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 400)))
    if kind == 1:
        return valid[:rng.randrange(0, len(valid) + 1)]
    if kind == 2:
        b = bytearray(valid)
        for _ in range(rng.randrange(1, 6)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        return bytes(b)
    lines = [b"HTTP/1.0 %d X" % rng.choice([200, 302, 404, 500, 99, 1000])]
    for _ in range(rng.randrange(0, 8)):
        lines.append(rng.choice([b"Content-Length: %d" % rng.randrange(0, 40),
                                 b"Content-Length: 99999999999999999999999",
                                 b"Location: /fuzz/%d" % rng.randrange(1000),
                                 b"Set-Cookie: " + b"c" * rng.randrange(300),
                                 b"X: " + b"y" * rng.choice([10, 9000]),
                                 b"\xff\xfe: \x00\x01"]))
    return b"\r\n".join(lines) + b"\r\n\r\n" + b"z" * rng.randrange(0, 40)


class Scripted(socketserver.BaseRequestHandler):
    """Replies chosen by the request path."""

    def read_request(self):
        data = b""
        self.request.settimeout(10)
        while b"\r\n\r\n" not in data and len(data) < 1 << 20:
            chunk = self.request.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                try:
                    length = int(line.split(b":", 1)[1])
                except ValueError:
                    pass
        while len(rest) < length:
            chunk = self.request.recv(65536)
            if not chunk:
                break
            rest += chunk
        return head + b"\r\n\r\n", rest

    def send(self, data):
        try:
            self.request.sendall(data)
            return True
        except OSError:
            return False

    def trickle(self, data, pause):
        for i in range(len(data)):
            try:
                self.request.sendall(data[i:i + 1])
            except OSError:
                return
            time.sleep(pause)

    def handle(self):
        head, body = self.read_request()
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        if "://" in path:  # a request sent to a proxy: keep only the path
            path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
        port = self.server.server_address[1]
        ok = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"

        if path == "/echo":
            reply = head + body
            self.send(ok + b"Content-Length: %d\r\n\r\n" % len(reply) + reply)
        elif path.startswith("/status/"):
            code = int(path.split("/")[2])
            page = b"<html><body>error %d</body></html>" % code
            self.send(b"HTTP/1.0 %d Trouble\r\nContent-Type: text/html\r\n\r\n" % code + page)
        elif path.startswith("/r/"):
            n = int(path.split("/")[2])
            if n == 0:
                cookie = [l for l in head.split(b"\r\n") if l.lower().startswith(b"cookie:")]
                self.send(ok + b"\r\narrived " + (cookie[0] if cookie else b"without cookie"))
            else:
                self.send(b"HTTP/1.0 302 Found\r\nSet-Cookie: hop=%d\r\nLocation: /r/%d\r\n\r\nmoved" % (n, n - 1))
        elif path == "/loop":
            self.send(b"HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1:%d/loop\r\n\r\n" % port)
        elif path == "/bare":
            self.send(b"HTTP/1.0 302 Found\r\nLocation: target\r\n\r\n")
        elif path == "/target":
            self.send(ok + b"\r\nthe target")
        elif path == "/to-ftp":
            self.send(b"HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1:%d/file\r\n\r\n" % port)
        elif path == "/no-location":
            self.send(b"HTTP/1.0 302 Found\r\n\r\nnowhere")
        elif path == "/see-other":
            self.send(b"HTTP/1.0 303 See Other\r\nLocation: /r/0\r\n\r\n")
        elif path == "/silent":
            time.sleep(LIFETIME)
        elif path == "/trickle-header":
            self.send(b"HTTP/1.0 200 OK\r\n")
            self.trickle(b"X-Slow: " + b"s" * 600 + b"\r\n\r\n", 0.05)
        elif path == "/trickle-body":
            self.send(ok + b"Content-Length: 40\r\n\r\n")
            self.trickle(b"t" * 40, 0.05)
        elif path.startswith("/large/"):
            total = int(path.split("/")[2])
            self.send(ok + b"Content-Length: %d\r\n\r\n" % total)
            block = bytes(range(256)) * 256
            sent = 0
            while sent < total:
                n = min(len(block), total - sent)
                if not self.send(block[:n]):
                    return
                sent += n
                time.sleep(0.002)
        elif path == "/long-status":
            self.send(b"HTTP/1.0 200 " + b"O" * 100000 + b"\r\n\r\n")
        elif path == "/long-header":
            self.send(ok + b"X-Long: " + b"h" * 20000 + b"\r\n\r\nbody")
        elif path == "/endless-header":
            self.send(ok)
            for i in range(100000):
                try:
                    self.request.sendall(b"X-Line-%d: more\r\n" % i)
                except OSError:
                    return
        elif path == "/short-body":
            self.send(ok + b"Content-Length: 1000\r\n\r\n" + b"b" * 10)
        elif path == "/huge-length":
            self.send(ok + b"Content-Length: 900000000000\r\n\r\nsome")
        elif path == "/unended-header":
            self.send(ok + b"X-Half: there")
        elif path == "/not-http":
            self.send(b"<html>plain page without a status line</html>\r\n\r\n")
        elif path == "/nothing":
            pass
        elif path.startswith("/fuzz/"):
            self.send(fuzz_reply(int(path.split("/")[2])))
        elif path.startswith("/raw/"):
            raw = fuzz_reply(int(path.split("/")[2]))
            self.send(ok + b"Content-Length: %d\r\n\r\n" % len(raw) + raw)
        else:
            self.send(b"HTTP/1.0 404 Not Found\r\n\r\nno such path")


class FilesHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


class Server4(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


class Server6(Server4):
    address_family = socket.AF_INET6


def main():
    mode = sys.argv[1]
    if mode == "files":
        directory = sys.argv[2]

        def handler(*a, **kw):
            return FilesHandler(*a, directory=directory, **kw)
    else:
        handler = Scripted
    servers = [Server4(("127.0.0.1", 0), handler)]
    port = servers[0].server_address[1]
    try:
        servers.append(Server6(("::1", port), handler))
    except OSError:
        pass
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("PORT %d" % port, flush=True)
    time.sleep(LIFETIME)
    os._exit(0)


if __name__ == "__main__":
    main()
