#!/usr/bin/env python3
"""The property editor shows and edits the object it names, in the active
design, when the user goes back and forth between two tiled designs.

Two designs are open side by side (Window > Tile): "pictures" holds a
picture, "texts" holds a text. The user clicks the picture, then the text,
then the picture again: the editor must name the picture and offer its
Graphic page, whose Picture... button opens the picture dialog. Then the
user clicks the text and types a new text into the editor's text box:
saving must write it into "texts", while the picture of "pictures" stays as
it was.

usage: designs_take_turns.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import struct
import sys

QUIL, TOOLS = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool"))

# Places in the frame (900 x 650) once the two designs are tiled: "texts"
# on the left, "pictures" on the right, the property editor beside them.
TEXT = (125, 145)
PICTURE = (420, 170)
PICTURE_BUTTON = (735, 257)  # "Picture..." on the Graphic page
TEXT_BOX = (680, 210)        # the text box on the Text page


def bitmap(width, height, rgb):
    """A 24-bit BMP file of one colour."""
    row = bytes(rgb[::-1]) * width
    row += b"\0" * (-len(row) % 4)
    pixels = row * height
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def write_design(path, objects):
    layout = {"type": "layout", "name": "Turns", "rows": 1, "columns": 1, "width": 350, "height": 250,
              "top": 50, "left": 50, "colspace": 0, "rowspace": 0, "regiontype": 0, "backprintable": 0,
              "papertype": 0, "templatekind": 0, "units": 0, "stocktype": 0}
    e2e_home.write_design(TOOLS, path, layout, objects)


def saved_objects(path):
    """(kind, data) of each object of the front region of a saved design."""
    return [(o[0], o[5]) for o in e2e_home.front_objects(path)[0]]


def check(tmp):
    _, _, _, env = e2e_home.desktop_home(tmp)
    env["CUPS_SERVER"] = os.path.join(tmp, "no-cups-here")
    pictures = os.path.join(tmp, "pictures.qul")
    texts = os.path.join(tmp, "texts.qul")
    write_design(pictures, [{"type": "object", "kind": "G", "left": 30, "top": 30, "height": 80, "width": 120,
                             "datakind": "B", "data": bitmap(12, 8, (0, 128, 0)).hex()}])
    write_design(texts, [{"type": "object", "kind": "T", "left": 30, "top": 30, "height": 40, "width": 200,
                          "font": {"height": -24, "weight": 400, "charset": 0, "face": "Arial"},
                          "lines": ["Before"]}])
    picture_before = saved_objects(pictures)
    with e2e_home.display():
        app = gui.App([QUIL, pictures, texts], env=env)
        win = app.wait_window("^Quillane - .*texts", timeout=60)
        app.focus(win)

        def settled():
            e2e_home.settle(app, win)

        def shot(name):
            if SHOTS:
                app.screenshot(os.path.join(SHOTS, name), win)

        settled()
        app.key("alt+w", "t", win=win)
        settled()
        for where in (PICTURE, TEXT, PICTURE):
            app.click(win, *where)
            settled()
        shot("turns-picture-again.png")

        # The Graphic page is on show: its Picture... button opens the
        # picture dialog.
        app.click(win, *PICTURE_BUTTON)
        dialog = app.wait_window("^Pick Graphic$", timeout=30)
        app.key("Escape", win=dialog)
        gui.wait_until(lambda: all(name != "Pick Graphic" for _, name in app.windows()), 30,
                       what="the picture dialog closed")
        settled()

        # Back to the text: what is typed in the text box lands in it.
        app.click(win, *TEXT)
        settled()
        app.click(win, *TEXT_BOX)
        settled()
        app.key("ctrl+a")
        app.type("After")
        settled()
        shot("turns-text-typed.png")
        app.key("F2", win=win)
        gui.wait_until(lambda: saved_objects(texts)[0][1] == b"After\0\0", 30, what="texts saved with the new text")

        # The picture's design is saved as well: its picture is as it was.
        app.click(win, *PICTURE)
        settled()
        before = os.stat(pictures).st_mtime_ns
        app.key("F2", win=win)
        settled()
        assert saved_objects(pictures) == picture_before, "the picture's design was changed (saved %s)" % (
            os.stat(pictures).st_mtime_ns != before)
        assert [k for k, _ in saved_objects(texts)] == ["T"], saved_objects(texts)
        res = app.quit(30)
        assert res.returncode == 0, res.stderr


if __name__ == "__main__":
    e2e_home.in_temp_folder("quil-e2e-turns-", check)
