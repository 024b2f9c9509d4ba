#!/usr/bin/env python3
"""Copies objects between two running copies of the program, and pastes a
picture and text that other programs put on the clipboard.

Two designs are opened on a private X server, each in its own copy of the
program: "source" holds a box and a text, "target" is empty. In the first
copy the user selects all and copies; the clipboard must offer the private
"VEK Objects" target, whose block is checked against the format's table.
In the second copy the user pastes and saves: the saved design holds the two
objects with their bounds. Then a PNG put on the clipboard by xclip and
UTF-8 text put there by xclip are pasted into the second copy: a picture
object 100 pixels on its longer side and a text object in the program's
8-bit code page.

usage: copy_paste.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import shutil
import struct
import sys
import zlib

QUIL, TOOLS = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool", "xclip"))

BOX = {"type": "object", "kind": "B", "left": 120, "top": 40, "height": 60, "width": 150}
TEXT = {"type": "object", "kind": "T", "left": 30, "top": 150, "height": 40, "width": 200,
        "font": {"height": -24, "weight": 700, "charset": 0, "face": "Arial"}, "lines": ["Copied text"]}


def write_design(path, objects):
    layout = {"type": "layout", "name": "Clipboard", "rows": 1, "columns": 1, "width": 400, "height": 300,
              "top": 50, "left": 50, "colspace": 0, "rowspace": 0, "regiontype": 0, "backprintable": 0,
              "papertype": 0, "templatekind": 0, "units": 0, "stocktype": 0}
    e2e_home.write_design(TOOLS, path, layout, objects)


def saved_objects(path):
    """The objects of the front region of a saved design."""
    objects, bgkind = e2e_home.front_objects(path)
    assert bgkind == b" ", "unexpected background %r" % bgkind
    return objects


def png(width, height, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def shot(app, win, name):
    if SHOTS:
        app.screenshot(os.path.join(SHOTS, name), win)


def main():
    e2e_home.in_temp_folder("quil-clipboard-", check)


def check(work):
    source = os.path.join(work, "source.qul")
    target = os.path.join(work, "target.qul")
    write_design(source, [BOX, TEXT])
    write_design(target, [])
    # Two copies of the program, each in a session of its own so that the
    # second does not hand its file over to the first.
    env = e2e_home.desktop_home(os.path.join(work, "first"))[3]
    env2 = e2e_home.desktop_home(os.path.join(work, "second"))[3]
    with e2e_home.display():
        first = gui.App([QUIL, source], env=env)
        first_win = first.wait_window("source", timeout=30)
        second = gui.App([QUIL, target], env=env2)
        second_win = second.wait_window("target", timeout=30)

        first.key("ctrl+a", "ctrl+c", win=first_win)
        # One target a line (the name holds a blank).
        gui.wait_until(lambda: "VEK Objects" in first.clipboard_get("TARGETS").decode().splitlines(), 10,
                       what="the objects on offer")
        block = first.clipboard_get("VEK Objects")
        version, count, total = struct.unpack_from("<3i", block)
        assert (version, count, total) == (600, 2, len(block)), (version, count, total, len(block))
        copied, used = e2e_home.split_objects(block[12:], count)
        assert used == total - 12
        shot(first, first_win, "copy-source.png")

        second.key("ctrl+v", win=second_win)
        e2e_home.settle(second, second_win)
        second.key("F2", win=second_win)
        gui.wait_until(lambda: len(saved_objects(target)) == 2, 30, what="the pasted objects saved")
        shot(second, second_win, "paste-objects.png")
        pasted = saved_objects(target)
        assert [o[:5] for o in pasted] == [o[:5] for o in copied], (pasted, copied)
        assert [o[:5] for o in pasted] == [("B", 120, 40, 60, 150), ("T", 30, 150, 40, 200)], pasted
        assert pasted[1][5] == b"Copied text\0\0", pasted[1][5]

        # A picture from another program.
        second.clipboard_set("image/png", png(40, 20, (255, 0, 0)))
        second.key("ctrl+v", win=second_win)
        e2e_home.settle(second, second_win)
        second.key("F2", win=second_win)
        gui.wait_until(lambda: len(saved_objects(target)) == 3, 30, what="the pasted picture saved")
        picture = saved_objects(target)[2]
        assert picture[:5] == ("G", 10, 10, 50, 100), picture[:5]
        assert picture[5][:2] == b"BM", picture[5][:2]
        shot(second, second_win, "paste-picture.png")

        # Text from another program, in UTF-8.
        second.clipboard_set("UTF8_STRING", "Grüße – 5 €")
        second.key("ctrl+v", win=second_win)
        e2e_home.settle(second, second_win)
        second.key("F2", win=second_win)
        gui.wait_until(lambda: len(saved_objects(target)) == 4, 30, what="the pasted text saved")
        text = saved_objects(target)[3]
        assert text[0] == "T" and text[1:3] == (10, 10), text[:5]
        assert text[5] == "Grüße – 5 €".encode("cp1252") + b"\0\0", text[5]
        shot(second, second_win, "paste-text.png")

        e2e_home.quit_app(second)
        e2e_home.quit_app(first, keys=["alt+n"])


if __name__ == "__main__":
    main()
