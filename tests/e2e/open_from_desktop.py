#!/usr/bin/env python3
"""Opening designs from the desktop, as a new user meets it.

usage: open_from_desktop.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]

In a fresh home with its own XDG folders: one start of the program makes
designs its documents; `xdg-open` of a design then starts the program with
that design, and `xdg-open` of a second design hands it to the running copy.
The frame window carries the program's icon (_NET_WM_ICON), pixel for pixel
the one drawn for it. Exits 77 (skipped) when the X test tools are missing.
"""
import os
import re
import shutil
import subprocess
import sys

program, tools_dir = sys.argv[1:3]
bin_dir = os.path.dirname(os.path.abspath(program))
shots = sys.argv[3] if len(sys.argv) > 3 else None
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool", "xprop", "xdg-open", "xdg-mime"))


def net_wm_icon(env, win):
    """The images of a window's _NET_WM_ICON: {(width, height): [ARGB, ...]}."""
    out = subprocess.run(["xprop", "-id", str(win), "-notype", "32c", "_NET_WM_ICON"], env=env,
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    if "=" not in out:
        return {}
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    images = {}
    while len(values) >= 2:
        w, h = values[0], values[1]
        images[(w, h)] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return images


def png_rgb(path):
    img = gui.load_png(path)
    return img.width, img.height, [img.pixel(x, y) for y in range(img.height) for x in range(img.width)]


def main():
    e2e_home.in_temp_folder("quil-desktop-", check)


def check(tmp):
    home, data, config, env = e2e_home.desktop_home(tmp)
    os.makedirs(os.path.join(home, "Labels"))
    first = os.path.join(home, "Labels", "first.qul")
    second = os.path.join(home, "Labels", "second.qul")
    e2e_home.write_blank_design(tools_dir, first)
    e2e_home.write_blank_design(tools_dir, second)

    with e2e_home.display() as d:
        # The first start registers the program with the desktop.
        app = gui.App([program], env=env)
        app.wait_window("^Quillane", timeout=30)
        gui.wait_file(os.path.join(config, "mimeapps.list"), 30, contains="quillane.desktop", app=app)
        # The design wizard a start without a design shows is cancelled first.
        wizard = app.wait_window("^Design Wizard$", timeout=30)
        app.key("Escape", win=wizard)
        gui.wait_until(lambda: wizard not in [w for w, _ in app.windows()], 30, what="the design wizard to close")
        e2e_home.quit_app(app)

        tool_env = dict(os.environ, DISPLAY=d.name)
        for k, v in env.items():
            if v is None:
                tool_env.pop(k, None)
            else:
                tool_env[k] = v
        query = subprocess.run(["xdg-mime", "query", "filetype", first], env=tool_env, stdout=subprocess.PIPE,
                               check=True).stdout.decode().strip()
        assert query == "application/x-quillane-design", query

        # Double-click: the desktop opens the design with the program.
        opened = gui.App(["xdg-open", first], env=env)
        frame = opened.wait_window("first", timeout=30)
        if shots:
            opened.screenshot(os.path.join(shots, "first.png"), frame)

        # The frame's icon is the program's own.
        images = net_wm_icon(tool_env, frame)
        assert images, "the frame has no _NET_WM_ICON"
        for (w, h), shown in sorted(images.items()):
            w, h, drawn = png_rgb(os.path.join(bin_dir, "icons", "hicolor", "%dx%d" % (w, h), "apps", "quillane.png"))
            opaque = [(argb, rgb) for argb, rgb in zip(shown, drawn) if argb >> 24 == 255]
            assert len(opaque) > w * h // 3, "the %dx%d icon shown is mostly transparent" % (w, h)
            differ = sum(1 for argb, rgb in opaque
                         if max(abs(((argb >> s) & 255) - c) for s, c in zip((16, 8, 0), rgb)) > 2)
            assert differ == 0, "%d pixels of the %dx%d icon differ from the program's" % (differ, w, h)

        # A second design goes to the running copy.
        handed = gui.App(["xdg-open", second], env=env)
        gui.wait_until(lambda: not handed.running(), 30, what="the second copy to end")
        assert handed.proc.returncode == 0, handed.describe()
        # The running copy's frame now shows it (a copy of its own would
        # have a frame of its own).
        assert opened.wait_window("second", timeout=30) == frame
        if shots:
            opened.screenshot(os.path.join(shots, "second.png"))
        assert opened.running()
        res = opened.quit(30)
        assert res.returncode == 0, res


if __name__ == "__main__":
    main()
