#!/usr/bin/env python3
"""FTP peers for the FTP-client tests.

Listens on 127.0.0.1 on a free port, prints "PORT <n>" on its first line and
serves until it is killed or its lifetime (120 s) is over.

  ftppeer.py serve DIR     pyftpdlib serving DIR: anonymous users may read
                           DIR and write only into DIR/incoming; the user
                           "user" with the password "secret" may do anything
  ftppeer.py script CASE   a scripted server that misbehaves as CASE says
                           (see the cases below); data it receives is written
                           to the file named by the environment variable
                           FTPPEER_OUT, and the commands it receives are
                           added to the file FTPPEER_LOG, when these are set
"""
import os
import socket
import sys
import threading
import time

LIFETIME = 120


def serve(root):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.CRITICAL)
    os.makedirs(os.path.join(root, "incoming"), exist_ok=True)
    auth = DummyAuthorizer()
    auth.add_user("user", "secret", root, perm="elradfmwMT")
    auth.add_anonymous(root, perm="elr")
    auth.override_perm("anonymous", os.path.join(root, "incoming"), "elrw", recursive=True)
    handler = FTPHandler
    handler.authorizer = auth
    handler.banner = "Test server ready."
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    threading.Timer(LIFETIME, lambda: os._exit(0)).start()
    server.serve_forever()


class Scripted:
    """One control connection at a time, in passive or active mode; CASE picks the
    misbehaviour."""

    def __init__(self, conn, case):
        self.c = conn
        self.case = case
        self.f = conn.makefile("rb")
        self.data_listener = None
        self.port_target = None

    def say(self, text):
        self.c.sendall(text if isinstance(text, bytes) else text.encode() + b"\r\n")

    def accept_data(self):
        if self.data_listener is None:
            conn = socket.create_connection(self.port_target)
            return conn
        conn, _ = self.data_listener.accept()
        self.data_listener.close()
        self.data_listener = None
        return conn

    def run(self):
        case = self.case
        if case == "greeting-cut":
            self.say(b"220-Welcome\r\n220-more\r\n")
            return
        if case == "not-ftp":
            self.say(b"HTTP/1.0 200 OK\r\n\r\n")
            time.sleep(1)
            return
        if case == "long-line":
            self.say(b"220 " + b"x" * 100000)
            time.sleep(2)
            return
        if case == "endless":
            try:
                self.say(b"220-Welcome\r\n")
                for _ in range(5000):
                    self.say(b"220-and more\r\n")
            except OSError:
                pass
            return
        # A greeting with interior text lines that look like nothing.
        self.say(b"220-Welcome to the scripted server\r\nRules apply\r\n 220 not the end\r\n220 Ready\r\n")
        while True:
            line = self.f.readline(10000)
            if not line:
                return
            cmd = line.decode("latin-1").strip()
            verb = cmd.split(" ")[0].upper()
            log = os.environ.get("FTPPEER_LOG")
            if log:
                with open(log, "a") as fh:
                    fh.write(cmd + "\n")
            if verb == "USER":
                if case == "silent":
                    time.sleep(30)
                    return
                self.say("331 Password please")
            elif verb == "PASS":
                self.say("230 Logged in")
            elif verb in ("TYPE", "CWD", "OPEN", "SITE"):
                self.say("200 OK")
            elif verb == "PORT":
                n = [int(x) for x in cmd[5:].split(",")]
                target = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
                if case == "thief":
                    # Another host connects first and offers data of its own.
                    self.thief = socket.socket()
                    self.thief.bind(("127.0.0.2", 0))
                    self.thief.connect(target)
                    self.thief.sendall(b"EVIL")
                self.port_target = target
                self.say("200 PORT OK")
            elif verb == "PASV":
                if case == "bad-pasv":
                    self.say("227 Entering Passive Mode (127,0,0,1,999,1)")
                    continue
                self.data_listener = socket.socket()
                self.data_listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                self.data_listener.bind(("127.0.0.1", 0))
                self.data_listener.listen(1)
                port = self.data_listener.getsockname()[1]
                # Names another host: a careful client ignores it.
                self.say("227 Entering Passive Mode (10,1,2,3,%d,%d)" % (port >> 8, port & 255))
            elif verb == "STOR" and case == "no-connect":
                self.say("150 Go ahead")  # and never opens the data connection
            elif verb == "STOR":
                self.say("150 Go ahead")
                data = self.accept_data()
                if case == "early-close":
                    data.recv(1000)
                    data.close()
                    self.say("426 Connection closed; transfer aborted")
                    continue
                got = b""
                while True:
                    b = data.recv(65536)
                    if not b:
                        break
                    got += b
                data.close()
                out = os.environ.get("FTPPEER_OUT")
                if out:
                    with open(out, "wb") as fh:
                        fh.write(got)
                if case == "cut-after":
                    return  # the connection goes without a final reply
                if case == "refuse-after":
                    self.say("552 Disk full, upload discarded")
                else:
                    self.say("226-Transfer complete\r\n226 %d bytes" % len(got))
            elif verb == "RETR":
                self.say("150 Sending")
                data = self.accept_data()
                data.sendall(b"0123456789")
                data.close()
                if case == "early-close":
                    self.say("426 Connection closed; transfer aborted")
                else:
                    self.say("226 Done")
            elif verb == "LIST":
                self.say("150 Listing")
                data = self.accept_data()
                data.sendall(b"total 3\r\n"
                             b"-rw-r--r--   1 owner group   1234 Jan 02 12:00 good.txt\r\n"
                             b"\x00\xff garbage\r\n"
                             b"x\r\n"
                             b"\r\n"
                             b"drwxr-xr-x   2 owner group   4096 Mar 4 2020 folder\r\n"
                             b"-rw-r--r-- 1 a b c d e\n")
                data.close()
                self.say("226 Done")
            elif verb == "SYST":
                self.say("215 UNIX Type: L8")
            elif verb == "QUIT":
                self.say("221 Bye")
                return
            else:
                self.say("502 Not implemented")


def script(case):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(5)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    threading.Timer(LIFETIME, lambda: os._exit(0)).start()
    while True:
        conn, _ = listener.accept()
        try:
            Scripted(conn, case).run()
        except OSError:
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2])
    else:
        script(sys.argv[2])
