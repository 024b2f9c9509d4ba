#!/usr/bin/python3
"""A local order service for the order wizard (File > Order Professionally
Printed Copies), for tests and for trying the wizard without the maker's
service.

It publishes a signed catalogue and a notice over HTTP and receives order
packages over FTP, both on 127.0.0.1, and unpacks each package it receives
with `ordertool unpack` into FOLDER/orders/<package name>/ (customer.json,
items.json, the design files and their picture copies).

  orderservice.py [--folder DIR] [--ordertool PATH] [--catalogue DESC.json]
                  [--notice NOTICE.rtf] [--http-port N] [--ftp-port N]
                  [--refuse-uploads] [--lifetime SECONDS]

  --folder          where the keys, the published files, the received
                    packages and the unpacked orders are kept
                    (default ./order-service); the two key pairs
                    (service.key signs the catalogue, order.key opens the
                    orders) are made there on the first run
  --ordertool       the key tool (default: build/bin/ordertool beside this
                    folder)
  --catalogue       a catalogue description (see online/Orderservice.h);
                    default: three sample products. Its order key, FTP host
                    and FTP folder are always this service's.
  --notice          the notice shown by the wizard (RTF); default a short one
  --http-port, --ftp-port
                    ports to listen on (default: free ones)
  --refuse-uploads  the FTP server refuses every file (for testing a failed
                    upload)
  --lifetime        stop after this many seconds (default: run until killed)

When it is ready it prints the settings that point the program at it, e.g.

  export QUIL_ORDER_SERVICE_KEY=<64 hexadecimal digits>
  export QUIL_ORDER_WEB_FOLDER=http://127.0.0.1:<port>/
  export QUIL_ORDER_FTP_PORT=<port>
  READY

and, for every package it receives, "RECEIVED <name>" followed by
"UNPACKED <name> <folder>" or "DAMAGED <name>: <reason>".
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

SAMPLE_NOTICE = (r"{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 "
                 r"{\b Welcome to the local order service.}\par "
                 r"Orders sent here are unpacked on this computer; nothing is printed or charged.\par}")


def sample_catalogue():
    def product(name, description, minimum, tiers, options, shipping):
        return {"name": name, "description": description, "minimum_quantity": minimum,
                "tiers": [{"from": f, "to": t, "price": p} for f, t, p in tiers],
                "options": [{"name": n, "price": p, "flat": fl} for n, p, fl in options],
                "shipping": dict(zip(("standard", "express", "international"), shipping))}

    return {
        "minimum_version": 110,
        "contact_name": "Order Desk",
        "contact_email": "orders@quillane.example",
        "contact_phone1": "555-0100",
        "contact_phone2": "555-0101",
        "update_url": "www.quillane.example/update",
        "products": [
            product("Business Cards",
                    r"{\rtf1\ansi{\b Business cards} on 14 pt card stock, full colour.\par}",
                    100, [(100, 499, 4000), (500, 999, 3000), (1000, 0xFFFFFFFF, 2500)],
                    [("Matte", 0, 0), ("Glossy", 500, 0), ("Rounded corners", 1500000, 1)],
                    (500000, 1200000, 0)),
            product("Labels",
                    r"{\rtf1\ansi{\b Labels} on white matte sheets.\par}",
                    50, [(50, 249, 6000), (250, 0xFFFFFFFF, 4500)],
                    [("White", 0, 0), ("Clear", 1000, 0)],
                    (400000, 900000, 2500000)),
            product("Greeting Cards",
                    r"{\rtf1\ansi{\b Greeting cards} with envelopes.\par}",
                    25, [(25, 0xFFFFFFFF, 90000)],
                    [("Standard", 0, 0)],
                    (600000, 1500000, 0)),
        ],
    }


def run_tool(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True)


def ensure_key(tool, path):
    if not os.path.exists(path):
        r = run_tool(tool, "keygen", path)
        if r.returncode != 0:
            sys.exit("orderservice: cannot make a key: " + r.stderr.strip())
    r = run_tool(tool, "public", path)
    if r.returncode != 0:
        sys.exit("orderservice: cannot read the key %s: %s" % (path, r.stderr.strip()))
    return r.stdout.strip()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--folder", default="order-service")
    ap.add_argument("--ordertool", default=os.path.join(HERE, "..", "build", "bin", "ordertool"))
    ap.add_argument("--catalogue")
    ap.add_argument("--notice")
    ap.add_argument("--http-port", type=int, default=0)
    ap.add_argument("--ftp-port", type=int, default=0)
    ap.add_argument("--refuse-uploads", action="store_true")
    ap.add_argument("--lifetime", type=float, default=0)
    a = ap.parse_args()

    try:
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.servers import FTPServer
    except ImportError:
        sys.exit("orderservice: pyftpdlib is missing (scripts/deps.sh installs it)")

    folder = os.path.abspath(a.folder)
    web = os.path.join(folder, "web")
    ftp_root = os.path.join(folder, "ftp")
    incoming = os.path.join(ftp_root, "incoming")
    orders = os.path.join(folder, "orders")
    for d in (web, incoming, orders):
        os.makedirs(d, exist_ok=True)
    tool = os.path.abspath(a.ordertool)
    if not os.access(tool, os.X_OK):
        sys.exit("orderservice: no key tool at %s (build it, or pass --ordertool)" % tool)

    service_key = os.path.join(folder, "service.key")
    order_key = os.path.join(folder, "order.key")
    service_public = ensure_key(tool, service_key)
    order_public = ensure_key(tool, order_key)

    if a.catalogue:
        with open(a.catalogue, encoding="utf-8") as f:
            description = json.load(f)
    else:
        description = sample_catalogue()
    description["order_key"] = order_public
    description["ftp_host"] = "127.0.0.1"
    description["ftp_folder"] = "incoming"
    desc_path = os.path.join(folder, "catalogue.json")
    with open(desc_path, "w", encoding="utf-8") as f:
        json.dump(description, f, indent=1)
    r = run_tool(tool, "catalogue", service_key, desc_path, os.path.join(web, "owiz-qz.bin"))
    if r.returncode != 0:
        sys.exit("orderservice: the catalogue cannot be made: " + r.stderr.strip())
    if a.notice:
        shutil.copyfile(a.notice, os.path.join(web, "owiz-qz.rtf"))
    else:
        with open(os.path.join(web, "owiz-qz.rtf"), "w", encoding="latin-1") as f:
            f.write(SAMPLE_NOTICE)

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", a.http_port),
                                            functools.partial(QuietHandler, directory=web))
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    lock = threading.Lock()

    class OrderHandler(FTPHandler):
        def on_file_received(self, path):
            name = os.path.basename(path)
            with lock:
                print("RECEIVED %s" % name, flush=True)
                target = os.path.join(orders, os.path.splitext(name)[0])
                r = run_tool(tool, "unpack", order_key, path, target)
                if r.returncode == 0:
                    with open(os.path.join(target, "unpack.txt"), "w", encoding="utf-8") as f:
                        f.write(r.stdout)
                    print("UNPACKED %s %s" % (name, target), flush=True)
                else:
                    print("DAMAGED %s: %s" % (name, r.stderr.strip().replace("\n", " ")), flush=True)

    import logging
    import warnings
    logging.basicConfig(level=logging.CRITICAL)
    warnings.filterwarnings("ignore", message="write permissions assigned to anonymous user")
    auth = DummyAuthorizer()
    auth.add_anonymous(ftp_root, perm="elr")
    if not a.refuse_uploads:
        auth.override_perm("anonymous", incoming, "elrw", recursive=True)
    OrderHandler.authorizer = auth
    OrderHandler.banner = "Local order service ready."
    ftpd = FTPServer(("127.0.0.1", a.ftp_port), OrderHandler)

    print("HTTP 127.0.0.1:%d" % httpd.server_address[1])
    print("FTP 127.0.0.1:%d" % ftpd.socket.getsockname()[1])
    print("export QUIL_ORDER_SERVICE_KEY=%s" % service_public)
    print("export QUIL_ORDER_WEB_FOLDER=http://127.0.0.1:%d/" % httpd.server_address[1])
    print("export QUIL_ORDER_FTP_PORT=%d" % ftpd.socket.getsockname()[1])
    print("READY", flush=True)
    if a.lifetime > 0:
        threading.Timer(a.lifetime, lambda: os._exit(0)).start()
    try:
        ftpd.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
