#!/usr/bin/env python3
"""Moves the frame's toolbars as a user does and restarts the program.

The program opens a blank design. The drawing tools' toolbar starts on the
left dock with its pictures (the box tool's blue is found there). The user
drags it by its handle onto the right dock, below the property editor, and
drags the zoom toolbar off the top dock so that it floats over the design.
Clicking the floating toolbar's zoom-in button zooms the design. After
closing the program and starting it again, the tools are still on the right
and the zoom toolbar floats where it was left. A box is put on the design.
Then the property editor is floated by a double-click on its handle, the
zoom toolbar docked again by a double-click on its caption and floated again
by one on its handle: after each, the keyboard is still with the frame
(Alt+F opens the File menu) and the floating property editor stays on the
screen. The floating property editor and zoom toolbar are then closed the
way the desktop closes windows (Alt+F4 or the window manager's close): each
goes, the program keeps running with its changed design and asks nothing.
View > Toolbars > Zoom and Edit > Properties bring them back floating, and
only the exit asks whether to save the design.

usage: toolbars_dock.py QUIL_PROGRAM TOOLS_DIR
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import shutil
import sys

QUIL, TOOLS_DIR = sys.argv[1:3]
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool", "import"))

BOX_BLUE = (114, 159, 207)  # the fill of the drawing tools' pictures
LEFT_STRIP = (0, 40, 40, 400)  # the left dock, below the top toolbars
RIGHT_PART = (600, 380, 300, 240)  # the right dock below the property editor
TOOLS_HANDLE = (13, 55)  # the drag handle of the tools on the left dock
ZOOM_HANDLE = (351, 34)  # the drag handle of the zoom toolbar, after the main one
EDITOR_HANDLE = (735, 54)  # the drag handle of the property editor, atop the right dock
ZOOM_CAPTION = (30, 12)  # the caption bar of the floating zoom toolbar
WHITE = (255, 255, 255)
DESIGN_AREA = (40, 70, 560, 300)  # the design window's upper part, left of the tools


def frame_window(app):
    return app.wait_window("^Quillane - ", timeout=30)


def close_program(app, win, keep, asks=None):
    """File > Exit, answering No when asked to save the design; keep lists
    the program's windows that are not the question. asks: whether the
    question must come (None: either way)."""
    app.focus(win)
    app.key("alt+f")
    e2e_home.settle(app, win)
    # The File menu, a window of its own (named after the program, as the
    # question is).
    menu = [w for w, _ in app.windows() if w != win and w not in keep]
    app.key("x")
    # The program ends, or first asks.
    question = gui.wait_until(lambda: [w for w, name in app.windows()
                                       if name == "Quillane" and w != win and w not in keep + menu]
                              or not app.running(), 30, what="the program to end or ask to save the design")
    if question is not True:
        app.key("alt+n", win=question[0])
    assert asks is None or asks == (question is not True), "asked to save: %s" % (question is not True)
    gui.wait_until(lambda: not app.running(), 30, what="the program to end")
    return app.quit(30)


def floating_windows(app, frame):
    return [w for w, _ in app.windows() if w != frame]


def free_white_point(app, win, floating, shot):
    """A point of the white card (window coordinates) that no floating
    window covers, with room for a box to its lower right."""
    fx, fy, _, _ = app.geometry(win)
    covers = [app.geometry(w) for w in floating]
    img = gui.load_png(app.screenshot(shot, win))
    x0, y0, w, h = DESIGN_AREA

    def free(x, y):
        return img.pixel(x, y) == WHITE and not any(
            gx <= fx + x < gx + gw and gy <= fy + y < gy + gh for gx, gy, gw, gh in covers)
    for y in range(y0 + 10, y0 + h - 40, 10):
        for x in range(x0 + 10, x0 + w - 40, 10):
            if all(free(x + dx, y + dy) for dx in (0, 40) for dy in (0, 40)):
                return x, y
    raise AssertionError("no free white place on the card\n" + app.describe())


def keyboard_with_frame(app, win, floating):
    """The frame keeps the keyboard (Alt+F opens its File menu, Escape
    closes it) and the floating windows stay shown."""
    e2e_home.settle(app, win)
    shown = floating_windows(app, win)
    assert all(w in shown for w in floating), (floating, app.windows())
    assert app.focused() == win, (app.focused(), win)
    app.key("alt+f")
    menu = gui.wait_until(lambda: [w for w in floating_windows(app, win) if w not in shown], 30,
                          what="the File menu")
    app.key("Escape")
    gui.wait_until(lambda: not [w for w in menu if w in floating_windows(app, win)], 30,
                   what="the File menu closing")


def check(tmp):
    _, _, _, env = e2e_home.desktop_home(tmp)
    env["CUPS_SERVER"] = os.path.join(tmp, "no-cups-here")
    design = os.path.join(tmp, "blank.qul")
    e2e_home.write_blank_design(TOOLS_DIR, design)
    with e2e_home.display():
        app = gui.App([QUIL, design], env=env)
        win = frame_window(app)
        app.focus(win)
        e2e_home.settle(app, win)
        app.wait_color_box(BOX_BLUE, win=win, region=LEFT_STRIP, min_count=20, timeout=30)
        assert not floating_windows(app, win), app.windows()

        app.drag(win, *TOOLS_HANDLE, 700, 500, steps=20)
        e2e_home.settle(app, win)
        app.wait_color_box(BOX_BLUE, win=win, region=RIGHT_PART, min_count=20, timeout=30)
        shot = os.path.join(tmp, "moved.png")
        gui.wait_until(lambda: gui.find_color_box(app.screenshot(shot, win), BOX_BLUE, 0, LEFT_STRIP) is None, 30,
                       what="the tools gone from the left")

        app.drag(win, *ZOOM_HANDLE, 400, 300, steps=20)
        gui.wait_until(lambda: floating_windows(app, win), 30, what="the floating zoom toolbar")
        zoom = floating_windows(app, win)[0]
        zx, zy, zw, zh = app.geometry(zoom)
        assert 100 < zw < 300 and zh < 80, (zx, zy, zw, zh)
        # Its zoom-in button still zooms: the white card grows (twice by a
        # tenth in each direction: about 1.4 times the white).
        e2e_home.settle(app, win)
        card = app.wait_color_box(WHITE, win=win, region=DESIGN_AREA, min_count=1000, timeout=30)
        app.click(zoom, 20, 33)
        e2e_home.settle(app, win)
        app.click(zoom, 20, 33)
        e2e_home.settle(app, win)
        app.wait_color_box(WHITE, win=win, region=DESIGN_AREA, min_count=int(card.count * 1.25) + 1, timeout=30)
        res = close_program(app, win, [zoom])
        assert res.returncode == 0, res.stderr

        app = gui.App([QUIL, design], env=env)
        win = frame_window(app)
        app.focus(win)
        e2e_home.settle(app, win)
        app.wait_color_box(BOX_BLUE, win=win, region=RIGHT_PART, min_count=20, timeout=30)
        gui.wait_until(lambda: floating_windows(app, win), 30, what="the zoom toolbar floating again")
        zoom = floating_windows(app, win)[0]
        again = app.geometry(zoom)
        assert again == (zx, zy, zw, zh), (again, (zx, zy, zw, zh))
        # A box on the design: the design has changed.
        at = free_white_point(app, win, [zoom], os.path.join(tmp, "card.png"))
        app.key("alt+t", "b")
        e2e_home.settle(app, win)
        app.click(win, *at)
        e2e_home.settle(app, win)

        e2e_home.double_click(app, win, *EDITOR_HANDLE)
        gui.wait_until(lambda: len(floating_windows(app, win)) == 2, 30, what="the floating property editor")
        editor = [w for w in floating_windows(app, win) if w != zoom][0]
        keyboard_with_frame(app, win, [zoom, editor])
        e2e_home.double_click(app, zoom, *ZOOM_CAPTION)
        gui.wait_until(lambda: zoom not in floating_windows(app, win), 30, what="the zoom toolbar docked")
        keyboard_with_frame(app, win, [editor])
        e2e_home.double_click(app, win, *ZOOM_HANDLE)
        gui.wait_until(lambda: len(floating_windows(app, win)) == 2, 30, what="the zoom toolbar floating")
        keyboard_with_frame(app, win, [editor])
        zoom = [w for w in floating_windows(app, win) if w != editor][0]

        # Each floating window closed as the desktop closes windows: it goes,
        # the program stays with its design and asks nothing.
        places = {w: app.geometry(w) for w in (editor, zoom)}
        for tool in (editor, zoom):
            app.close_window(tool)
            e2e_home.settle(app, win)
            assert app.running(), app.describe()
            asked = [w for w in floating_windows(app, win) if w not in places]
            assert not asked, "a window came up: %s\n%s" % (asked, app.describe())
            gui.wait_until(lambda: tool not in floating_windows(app, win), 30, what="the closed window gone")
        app.screenshot(os.path.join(tmp, "closed.png"))
        assert not floating_windows(app, win), app.windows()
        # View > Toolbars > Zoom shows the zoom toolbar again (its item was
        # cleared when it closed) and Edit > Properties the property editor,
        # both floating where they were.
        app.focus(win)
        app.key("alt+v", "t", "z")
        gui.wait_until(lambda: zoom in floating_windows(app, win), 30, what="the zoom toolbar shown again")
        app.focus(win)
        app.key("ctrl+p")
        gui.wait_until(lambda: editor in floating_windows(app, win), 30, what="the property editor shown again")
        e2e_home.settle(app, win)
        assert sorted(floating_windows(app, win)) == sorted(places), app.windows()
        assert {w: app.geometry(w) for w in places} == places, app.windows()
        app.screenshot(os.path.join(tmp, "shown-again.png"))
        res = close_program(app, win, floating_windows(app, win), asks=True)
        assert res.returncode == 0, res.stderr


if __name__ == "__main__":
    e2e_home.in_temp_folder("quil-e2e-toolbars-", check)
