#!/usr/bin/env python3
"""Clicking a toolbar, a tool window or the property editor never changes
which design window is active.

Two designs are open ("first" and "second"; second is active). The user
places a text, clicks into the property editor's text box and then clicks
Zoom In on the zoom toolbar; then places another text, clicks into the text
box again and picks the Box tool on the tools toolbar, and draws a box. The
frame's caption must name second throughout, and saving must write the two
texts and the box into second while first stays as it was.

usage: active_design.py QUIL_PROGRAM TOOLS_DIR
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import sys

QUIL, TOOLS = sys.argv[1:3]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool"))

# Places in the frame (900 x 650, the designs maximised) as it first shows.
TEXT_TOOL = (14, 110)
BOX_TOOL = (14, 185)
ZOOM_IN = (366, 33)
TEXT_BOX = (680, 210)  # the property editor's text box on its Text page


def saved_kinds(path):
    """The kinds of the objects of the front region of a saved design."""
    return [o[0] for o in e2e_home.front_objects(path)[0]]


def check(tmp):
    _, _, _, env = e2e_home.desktop_home(tmp)
    env["CUPS_SERVER"] = os.path.join(tmp, "no-cups-here")
    first = os.path.join(tmp, "first.qul")
    second = os.path.join(tmp, "second.qul")
    e2e_home.write_blank_design(TOOLS, first)
    e2e_home.write_blank_design(TOOLS, second)
    first_bytes = open(first, "rb").read()
    with e2e_home.display():
        app = gui.App([QUIL, first, second], env=env)
        win = app.wait_window("^Quillane - .*second", timeout=60)
        app.focus(win)
        e2e_home.settle(app, win)

        def caption():
            return dict(app.windows()).get(win, "")

        def click(where, what):
            app.click(win, *where)
            e2e_home.settle(app, win)
            assert "second" in caption(), "after %s the active design is %r" % (what, caption())

        # A text, the property editor's text box, Zoom In.
        click(TEXT_TOOL, "the Text tool")
        click((100, 100), "placing a text")
        click(TEXT_BOX, "a click into the property editor")
        click(ZOOM_IN, "Zoom In")
        # Another text, the text box again, the Box tool, a box.
        click(TEXT_TOOL, "the Text tool")
        click((110, 160), "placing a second text")
        click(TEXT_BOX, "a click into the property editor")
        click(BOX_TOOL, "the Box tool")
        click((300, 110), "drawing a box")

        app.key("F2", win=win)
        gui.wait_until(lambda: os.path.exists(second) and len(saved_kinds(second)) == 3, 30,
                       what="second saved with what was drawn")
        assert sorted(saved_kinds(second)) == ["B", "T", "T"], saved_kinds(second)
        assert open(first, "rb").read() == first_bytes, "first was changed"
        res = app.quit(30)
        assert res.returncode == 0, res.stderr


if __name__ == "__main__":
    e2e_home.in_temp_folder("quil-e2e-active-", check)
