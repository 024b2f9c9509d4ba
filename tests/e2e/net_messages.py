#!/usr/bin/env python3
"""The news messages as a user meets them.

With fresh settings the "Net Messages" dialog opens at start, before the
main window, on the first of the messages the program ships. The user
unticks "Show Net Messages when the application starts" and closes it; the
settings then say "Show" = "0". At the next start the main window comes
without the dialog, and Help > Net Messages still opens it. Update against a
local news server that has no file for the program reports the failure and
keeps the shipped messages; an Update the server takes and never answers is
stopped by Escape, which closes the dialog at once and keeps the messages;
once the server has the file, Update in the dialog opened again puts it in
place of the old one.

The program runs from a copy of its folder, since Update writes there; the
news server is a Python http.server on 127.0.0.1, named by QUIL_NEWS_HOST.

usage: net_messages.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]
Exits 77 (skipped) when the X test tools are missing.
"""
import functools
import http.server
import json
import os
import re
import shutil
import sys
import threading
import time

QUIL, TOOLS = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui()

FRESH = (b"[Msg]\r\nNum=3\r\n"
         b"0.Msg=Fresh news from the local server: this is the first of three new messages.\r\n"
         b"0.Go=127.0.0.1/fresh\r\n"
         b"1.Msg=The second new message.\r\n"
         b"2.Msg=The third new message.\r\n")


# While HANG is set the server takes each request and does not answer it
# (until RELEASE); ASKED says a request came.
HANG, ASKED, RELEASE = threading.Event(), threading.Event(), threading.Event()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        if HANG.is_set():
            ASKED.set()
            RELEASE.wait(60)
            return
        super().do_GET()


def shot(app, name, win=None):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        app.screenshot(os.path.join(SHOTS, name + ".png"), win)


def new_window(app, name_regex, known, timeout=30):
    """The first visible window matching name_regex that is not in known."""
    found = []

    def probe():
        for wid, name in app.windows():
            if wid not in known and re.search(name_regex, name or ""):
                found.append(wid)
                return True
        return False
    gui.wait_until(probe, timeout, 0.1, what="a new window %r" % name_regex)
    known.add(found[0])
    return found[0]


def news_values(settings):
    """The values of the news key of this program's major version, or None."""
    path = os.path.join(settings, "HKEY_CURRENT_USER.json")
    with open(path) as f:
        key = json.load(f)["root"]
    wanted = ["software", "vek development", "shared", "netmsg",
              "quillane %d" % e2e_home.program_major_version()]
    for name in wanted:
        key = next((k for k in key.get("keys", []) if k["name"].lower() == name), None)
        if key is None:
            return None
    return {v["name"]: v["data"] for v in key.get("values", [])}


def check(tmp):
    program = e2e_home.copy_program(QUIL, os.path.join(tmp, "program"))
    folder = os.path.dirname(program)
    messages = os.path.join(folder, "NetMsg.msg")
    with open(messages, "rb") as f:
        shipped = f.read()
    home, data, config, env = e2e_home.desktop_home(tmp, news_off=False)
    settings = env["QUIL_REGISTRY_DIR"]
    design = os.path.join(tmp, "news-check.qul")
    e2e_home.write_blank_design(TOOLS, design)

    served = os.path.join(tmp, "served")
    os.makedirs(served)
    handler = functools.partial(QuietHandler, directory=served)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env["QUIL_NEWS_HOST"] = "127.0.0.1:%d" % server.server_address[1]
    env["CUPS_SERVER"] = os.path.join(tmp, "no-cups-here")
    remote = os.path.join(served, "QUIL-%d.msg" % e2e_home.program_major_version())

    try:
        with e2e_home.display():
            # First start: the dialog comes before the main window.
            app = gui.App([program, design], env=env)
            dialog = app.wait_window("^Net Messages$", timeout=30)
            assert not [n for _, n in app.windows() if "news-check" in (n or "")], app.windows()
            app.focus(dialog)
            shot(app, "1-first-start", dialog)
            # Untick "Show Net Messages when the application starts".
            app.click(dialog, 18, 262)
            e2e_home.settle(app, dialog)
            shot(app, "2-unticked", dialog)
            app.key("Escape", win=dialog)
            app.wait_window("news-check", timeout=30)
            res = app.quit(30)
            assert res.returncode == 0, (res.how, res.stderr)
            values = news_values(settings)
            assert values == {"Show": "0", "MsgNum": "0"}, values

            # Next start: straight to the main window; the menu still opens the dialog.
            app = gui.App([program, design], env=env)
            main = app.wait_window("news-check", timeout=30)
            # The messages would come before the main window.
            e2e_home.settle(app, main)
            assert not [n for _, n in app.windows() if n == "Net Messages"], app.windows()
            app.focus(main)
            shot(app, "3-second-start")
            app.key("alt+h", win=main)
            e2e_home.settle(app, main)
            app.key("n")
            known = {main}
            dialog = new_window(app, "^Net Messages$", known)
            app.focus(dialog)
            shot(app, "4-from-the-menu", dialog)

            # Update while the server has no file for the program.
            app.key("alt+u", win=dialog)
            box = new_window(app, "^Quillane$", known)
            app.focus(box)
            shot(app, "5-update-failed")
            app.key("Return", win=box)
            gui.wait_until(lambda: box not in [w for w, _ in app.windows()], 30, what="the message to close")
            e2e_home.settle(app, dialog)
            with open(messages, "rb") as f:
                assert f.read() == shipped, "the shipped messages were changed by a failed update"
            assert not os.path.exists(os.path.join(folder, "NetMsg.bak"))

            # The server takes the request and never answers: Escape stops
            # the update and closes the dialog at once.
            HANG.set()
            app.focus(dialog)
            app.key("alt+u", win=dialog)
            gui.wait_until(ASKED.is_set, 30, what="the request at the news server")
            e2e_home.settle(app, dialog)
            shot(app, "5b-update-waiting", dialog)
            started = time.monotonic()
            app.key("Escape", win=dialog)
            gui.wait_until(lambda: dialog not in [w for w, _ in app.windows()], 30, what="the dialog to close")
            took = time.monotonic() - started
            print("the stopped update closed in %.2fs" % took)
            assert took < 10, "the stopped update took %.1fs to close" % took
            HANG.clear()
            RELEASE.set()
            e2e_home.settle(app, main)
            others = [(w, n) for w, n in app.windows() if w not in known and n]
            assert not others, "unexpected windows after a stopped update: %s" % others
            with open(messages, "rb") as f:
                assert f.read() == shipped, "the shipped messages were changed by a stopped update"
            assert not os.path.exists(os.path.join(folder, "NetMsg.bak"))
            app.focus(main)
            app.key("alt+h", win=main)
            e2e_home.settle(app, main)
            app.key("n")
            dialog = new_window(app, "^Net Messages$", known)

            # The server has the file now.
            with open(remote, "wb") as f:
                f.write(FRESH)
            app.focus(dialog)
            app.key("alt+u", win=dialog)
            gui.wait_file(messages, 30, contains="Fresh news", app=app)
            # The update ends without another look at the event loop once
            # the new file is in place.
            e2e_home.settle(app, dialog)
            shot(app, "6-updated", dialog)
            with open(messages, "rb") as f:
                assert f.read() == FRESH
            assert not os.path.exists(os.path.join(folder, "NetMsg.bak"))
            others = [(w, n) for w, n in app.windows() if w not in known and n]
            assert not others, "unexpected windows after a good update: %s" % others
            app.key("Escape", win=dialog)
            gui.wait_until(lambda: dialog not in [w for w, _ in app.windows()], 30, what="the dialog to close")
            res = app.quit(30)
            assert res.returncode == 0, (res.how, res.stderr)
            values = news_values(settings)
            assert values == {"Show": "0", "MsgNum": "0"}, values
    finally:
        RELEASE.set()
        server.shutdown()


if __name__ == "__main__":
    e2e_home.in_temp_folder("quil-news-", check)
