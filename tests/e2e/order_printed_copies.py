#!/usr/bin/env python3
"""Orders printed copies of a design the way a user does it.

The local order service (tools/orderservice.py) publishes its signed
catalogue over HTTP and takes orders over FTP on 127.0.0.1; the program is
pointed at it through the environment, as the README says. A design is
opened, File > Order Professionally Printed Copies opens the order wizard,
and the user goes through every page with the keyboard: the welcome page
(the catalogue is fetched), the notice, 150 business cards, the billing
page (paying by phone), the shipping page and the summary, then Submit
Order. The catalogue's download and the order's upload are each first tried
while the server takes the connection and never answers: closing the wait
window (as the window manager closes it) ends the wait at once with the
message that the transfer was aborted, the connection ends, and the next
try goes through. On the product page the user tabs through in reading order: from the
quantity to the shipment group (Down chooses Express), the options group
(Down chooses Glossy), the price list and the description (each copied with
Ctrl+A, Ctrl+C to see where the focus is), and from there straight to the
dialog's buttons: the design's file panel is hidden, so no file field takes
the focus. The service must receive the package and unpack it into the
customer's record as typed and the design the program saved, with its
picture copy; the program folder must hold no package afterwards, and its
owiz.ini the address but no card data.

The program folder is copied to a temporary folder first, so owiz.ini stays
out of the build. Screenshots of each page go to $QUIL_E2E_SHOTS when set.

usage: order_printed_copies.py QUIL_PROGRAM TOOLS_DIR
Exits 77 (skipped) when the X test tools or pyftpdlib are missing.
"""
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

QUIL, TOOLS = sys.argv[1:3]
SKIP = 77
PYTHON = "/usr/bin/python3"
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui()
if subprocess.run([PYTHON, "-c", "import pyftpdlib"], capture_output=True).returncode != 0:
    print("skipped: pyftpdlib is not installed")
    sys.exit(SKIP)

SHOTS = os.environ.get("QUIL_E2E_SHOTS")
BILLING = ["Ann Lee", "12 Elm Street", "Suite 4", "Springfield", "IL", "62701", "USA", "555-0123",
           "555-0124", "", "ann@example.com"]
SHIPPING = ["Bob Lee", "7 Oak Road", "", "Shelbyville", "IL", "62565", "USA"]


def run(args, data=None):
    return subprocess.run(args, input=data, check=True, stdout=subprocess.PIPE).stdout


def write_design(path):
    layout = {"type": "layout", "name": "Business cards", "rows": 5, "columns": 2, "width": 350,
              "height": 200, "top": 50, "left": 75, "colspace": 0, "rowspace": 0, "regiontype": 0,
              "backprintable": 0, "papertype": 0, "templatekind": 0, "units": 0, "stocktype": 0}
    font = {"height": -24, "weight": 700, "charset": 0, "face": "Arial"}
    text = {"type": "object", "kind": "T", "left": 20, "top": 20, "height": 40, "width": 300,
            "fore": 0xFF0000, "back": 0xFFFFFF, "font": font, "lines": ["Ann Lee"]}
    hexes = run([sys.executable, os.path.join(TOOLS, "object_records.py")],
                "\n".join(json.dumps(r) for r in (layout, text)).encode()).decode().split()
    doc = {"zoom": 100, "layout": hexes[0],
           "regions": [{"side": 0, "face": 0, "count": 1, "objects": hexes[1]}]}
    run([sys.executable, os.path.join(TOOLS, "design_file.py"), path], json.dumps(doc).encode())


class Service:
    def __init__(self, folder):
        self.p = subprocess.Popen(
            [PYTHON, "-u", os.path.join(TOOLS, "orderservice.py"), "--folder", folder, "--ordertool",
             os.path.join(os.path.dirname(os.path.abspath(QUIL)), "ordertool"), "--lifetime", "300"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.env = {}
        for line in self.p.stdout:
            line = line.strip()
            if line.startswith("export "):
                k, v = line[len("export "):].split("=", 1)
                self.env[k] = v
            if line == "READY":
                return
        raise SystemExit("the order service did not start: " + self.p.stderr.read())

    def line(self, timeout=30):
        import select
        r, _, _ = select.select([self.p.stdout], [], [], timeout)
        return self.p.stdout.readline().strip() if r else ""

    def stop(self):
        self.p.kill()
        self.p.wait()


class Relay:
    """A relay on 127.0.0.1 in front of a port of the order service. While
    `hang` is set it takes each connection and never answers; `taken` is set
    when it has taken such a connection, `ended` when the program has closed
    it."""

    def __init__(self, target):
        self.target = target
        self.hang, self.taken, self.ended, self.stopped = (threading.Event() for _ in range(4))
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        with conn:
            if self.hang.is_set():
                self.taken.set()
                conn.settimeout(300)
                try:
                    while conn.recv(65536):
                        pass
                    self.ended.set()
                except OSError:
                    pass
                return
            with socket.create_connection(("127.0.0.1", self.target)) as peer:
                while not self.stopped.is_set():
                    ready, _, _ = select.select([conn, peer], [], [], 60)
                    if not ready:
                        return
                    for a in ready:
                        data = a.recv(65536)
                        if not data:
                            return
                        (peer if a is conn else conn).sendall(data)

    def stop(self):
        self.stopped.set()
        self.sock.close()


def stopped_by_closing(app, relay, title, name, wizard):
    """With the relay not answering, closes the wait window `title` as the
    window manager does; the wait ends at once with a message, answered
    with OK, and the connection ends."""
    wait = app.wait_window("^%s$" % title, timeout=30)
    gui.wait_until(relay.taken.is_set, timeout=30, what="the connection to the relay")
    e2e_home.settle(app, wait)
    shot(app, name + "-waiting", wait)
    started = time.monotonic()
    x = gui._X11(app.display_name)
    try:
        x.send_wm_delete([wait])
    finally:
        x.close()
    box = gui.wait_until(lambda: [w for w, n in app.windows() if n == "Quillane"], timeout=30,
                         what="the message that the transfer was aborted")[0]
    took = time.monotonic() - started
    print("%s: the wait ended %.2fs after its window was closed" % (title, took))
    assert took < 10, "%s: the wait ended only %.1fs after its window was closed" % (title, took)
    assert wait not in [w for w, _ in app.windows()], "the wait window stayed"
    gui.wait_until(relay.ended.is_set, timeout=30, what="the connection to end")
    e2e_home.settle(app, box)
    shot(app, name + "-stopped", box)
    app.key("Return", win=box)
    gui.wait_until(lambda: box not in [w for w, _ in app.windows()], timeout=30, what="the message to close")
    for event in (relay.hang, relay.taken, relay.ended):
        event.clear()
    e2e_home.settle(app, wizard)


def shot(app, name, win):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        app.screenshot(os.path.join(SHOTS, name + ".png"), win)


def type_fields(app, win, values):
    """Types each value into the focused field and moves on with Tab."""
    for i, v in enumerate(values):
        if v:
            app.type(v, win=win)
        else:
            app.key("ctrl+a", "BackSpace", win=win)
        if i < len(values) - 1:
            app.key("Tab", win=win)
        e2e_home.settle(app, win)


def main():
    work = tempfile.mkdtemp(prefix="quil-e2e-")
    service = None
    relays = []
    try:
        program = e2e_home.copy_program(QUIL, os.path.join(work, "program"))
        home = os.path.join(work, "home")
        os.makedirs(home)
        design = os.path.join(work, "cards.qul")
        write_design(design)
        service = Service(os.path.join(work, "service"))
        env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "QUIL_REGISTRY_DIR": os.path.join(home, "registry"),
               "XDG_RUNTIME_DIR": e2e_home.runtime_folder(work),
               "CUPS_SERVER": os.path.join(work, "no-cups-here")}
        env.update(service.env)
        # The service is reached through relays that can be told to take
        # connections and never answer.
        web = Relay(int(service.env["QUIL_ORDER_WEB_FOLDER"].rstrip("/").rsplit(":", 1)[1]))
        ftp = Relay(int(service.env["QUIL_ORDER_FTP_PORT"]))
        env["QUIL_ORDER_WEB_FOLDER"] = "http://127.0.0.1:%d/" % web.port
        env["QUIL_ORDER_FTP_PORT"] = str(ftp.port)
        relays += [web, ftp]
        e2e_home.news_seen(env["QUIL_REGISTRY_DIR"])
        with e2e_home.display():
            app = gui.App([program, design], env=env)
            main_win = app.wait_window("cards", timeout=30)
            e2e_home.settle(app, main_win)
            app.key("alt+f", win=main_win)
            e2e_home.settle(app, main_win)
            app.key("d")
            wizard = app.wait_window("^Order Wizard$", timeout=30)
            e2e_home.settle(app, wizard)
            shot(app, "1-welcome", wizard)
            web.hang.set()
            app.key("alt+n", win=wizard)  # fetches the catalogue, which does not come
            stopped_by_closing(app, web, "Retrieving Data Files", "1a-fetch", wizard)
            shot(app, "1a-fetch-after", wizard)
            app.key("alt+n", win=wizard)  # fetches the catalogue
            progress = app.wait_window("^Retrieving Data Files$", timeout=30)
            shot(app, "1b-progress", progress)
            gui.wait_until(lambda: not [w for w, n in app.windows() if n == "Retrieving Data Files"],
                           timeout=30, what="the download to end")
            e2e_home.settle(app, wizard)
            shot(app, "2-notice", wizard)
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            app.key("alt+q", win=wizard)
            app.type("150", win=wizard)
            e2e_home.settle(app, wizard)
            shot(app, "3-products", wizard)
            app.key("Tab", "Down", win=wizard)  # shipment: USA Express
            app.key("Tab", "Down", win=wizard)  # options: Glossy
            app.key("Tab", "ctrl+a", "ctrl+c", win=wizard)  # the price list
            e2e_home.settle(app, wizard)
            prices = app.clipboard_get().decode("utf-8")
            assert "100\t499\t$0.040" in prices, repr(prices)
            app.key("Tab", "ctrl+a", "ctrl+c", win=wizard)  # the description
            e2e_home.settle(app, wizard)
            description = app.clipboard_get().decode("utf-8")
            assert "14 pt card stock" in description, repr(description)
            # Next comes a dialog button: a file field would copy the design's path.
            app.key("Tab", "ctrl+a", "ctrl+c", win=wizard)
            e2e_home.settle(app, wizard)
            after = app.clipboard_get().decode("utf-8")
            assert after == description, repr(after)
            shot(app, "3b-products-chosen", wizard)
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            app.key("alt+b", win=wizard)
            type_fields(app, wizard, BILLING)
            shot(app, "4a-billing-card", wizard)
            app.key("Tab", "space", win=wizard)  # pay by phone or check
            e2e_home.settle(app, wizard)
            shot(app, "4-billing", wizard)
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            app.key("alt+s", win=wizard)
            type_fields(app, wizard, SHIPPING)
            e2e_home.settle(app, wizard)
            shot(app, "5-shipping", wizard)
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            shot(app, "6-summary", wizard)
            ftp.hang.set()
            app.key("alt+s", win=wizard)  # Submit Order, which does not get through
            stopped_by_closing(app, ftp, "Submitting Order", "6a-submit", wizard)
            shot(app, "6a-submit-after", wizard)
            app.key("alt+s", win=wizard)  # Submit Order

            received = service.line()
            assert received.startswith("RECEIVED AL") and received.endswith(".owz"), received
            unpacked = service.line()
            assert unpacked.startswith("UNPACKED "), unpacked
            # The message box, named after the program (a window that goes
            # while it is looked at has no name to match).
            box = gui.wait_until(lambda: [w for w, n in app.windows() if w not in (main_win, wizard)
                                          and n == "Quillane"],
                                 timeout=30, what="the confirmation")
            e2e_home.settle(app, box[0])
            shot(app, "7-submitted", box[0])
            app.key("Return", win=box[0])
            gui.wait_until(lambda: not [w for w, n in app.windows() if n == "Order Wizard"], timeout=30,
                           what="the wizard to close")
            shot(app, "8-after", main_win)
            res = app.quit(30)

        order = unpacked.split(" ", 2)[2]
        with open(os.path.join(order, "customer.json"), encoding="utf-8") as f:
            customer = json.load(f)
        fields = ["Name", "Addr1", "Addr2", "City", "State", "Zip", "Country", "DayPhone", "EvePhone", "Fax",
                  "Email"]
        for key, value in zip(fields, BILLING):
            assert customer[key] == value, (key, customer[key], value)
        for key, value in zip(["Ship" + k for k in fields[:7]], SHIPPING):
            assert customer[key] == value, (key, customer[key], value)
        assert customer["CardNo"] == "" and customer["CardExp"] == "", customer
        with open(os.path.join(order, "items.json"), encoding="utf-8") as f:
            items = json.load(f)
        assert len(items) == 1 and items[0]["name"] == "Business Cards" and items[0]["quantity"] == 150, items
        # What the arrow keys chose: Express shipping and the Glossy option.
        assert items[0]["shipping"] == 1 and items[0]["option"] == "Glossy", items
        # 150 x $0.04 + $12.00 express shipping + 150 x $0.005 for Glossy.
        assert abs(items[0]["total"] - 1875000) <= 1, items
        saved = open(os.path.join(order, "product-1.qul"), "rb").read()
        assert saved[:4] == (600).to_bytes(4, "little"), saved[:16]
        assert os.path.getsize(os.path.join(order, "product-1.qul.bmp")) > 1000
        left = sorted(os.listdir(os.path.dirname(program)))
        assert not [n for n in left if n.endswith(".owz") or n in ("owiz.bin", "NetHdr.msg")], left
        ini = open(os.path.join(os.path.dirname(program), "owiz.ini"), encoding="cp1252").read()
        assert "Name=Ann Lee" in ini and "ShipCity=Shelbyville" in ini, ini
        assert res.returncode == 0, res
        print("ok: the order arrived as typed")
    finally:
        for relay in relays:
            relay.stop()
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
