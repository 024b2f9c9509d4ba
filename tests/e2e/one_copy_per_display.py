#!/usr/bin/env python3
"""One copy of the program per display, as a user with two graphical logins
(or a remote desktop beside the local one) meets it.

usage: one_copy_per_display.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]

Two X servers, one user, one home and one runtime folder. The program is
started with a design on the first display, then with another design on the
second: the second start opens a window of its own on the second display
rather than handing its design to the first display's window. A third start
on the first display hands its design to the copy already there, as it
should. Exits 77 (skipped) when the X test tools are missing.
"""
import os
import sys

QUIL, TOOLS = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool"))


def names(display):
    return [name for _, name in gui.windows(display.name)]


def check(tmp):
    _, _, _, env = e2e_home.desktop_home(tmp)
    env["CUPS_SERVER"] = os.path.join(tmp, "no-cups-here")
    designs = {}
    for name in ("desk", "remote", "later"):
        designs[name] = os.path.join(tmp, name + ".qul")
        e2e_home.write_blank_design(TOOLS, designs[name])

    with e2e_home.display() as one, e2e_home.display() as two:
        first = gui.App([QUIL, designs["desk"]], env=env, display=one)
        frame = first.wait_window("^Quillane - .*desk", timeout=60)

        # The same user starts the program on the other display.
        other = gui.App([QUIL, designs["remote"]], env=env, display=two)
        other_frame = other.wait_window("^Quillane - .*remote", timeout=60)
        assert other.running(), other.describe()
        assert not any("remote" in n for n in names(one)), "the design went to the other display: %s" % names(one)
        if SHOTS:
            first.screenshot(os.path.join(SHOTS, "display-one.png"))
            other.screenshot(os.path.join(SHOTS, "display-two.png"))

        # Another start on the first display hands its design to the copy there.
        handed = gui.App([QUIL, designs["later"]], env=env, display=one)
        gui.wait_until(lambda: not handed.running(), 30, what="the third start to end")
        assert handed.proc.returncode == 0, handed.describe()
        assert first.wait_window("^Quillane - .*later", timeout=30) == frame
        assert not any("later" in n for n in names(two)), "the design went to the other display: %s" % names(two)
        assert other_frame in [w for w, _ in gui.windows(two.name)], gui.windows(two.name)
        if SHOTS:
            first.screenshot(os.path.join(SHOTS, "display-one-handed.png"))

        for app in (first, other):
            res = app.quit(30)
            assert res.returncode == 0, (res.how, res.stderr)


if __name__ == "__main__":
    e2e_home.in_temp_folder("quil-e2e-displays-", check)
