#!/usr/bin/env python3
"""Types a file name with letters beyond ASCII into the program while the
program is too busy to read its input, as on a loaded machine.

A design is opened and Edit > Linked DB File... shows the file dialog. The
program is stopped (SIGSTOP) while a name with "ë", "Ü", "€" and "ß" is
typed into the file name field, and let go again afterwards. The keyboard
has no keys for those letters: the desktop driver puts each on a spare
key, and the program must read that key with the keyboard map that has
the letter, however late it reads it. The field must then hold the whole
name. Escape closes the dialog, and the program ends with status 0.

usage: typing_while_busy.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import signal
import sys

QUIL, TOOLS = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool", "xclip"))

NAME = "Zoë Ünal – 5 € Straße.csv"


def check(work):
    with e2e_home.display():
        app, frame = e2e_home.start_with_blank_design(QUIL, TOOLS, work)
        prompt = e2e_home.linked_db_file_prompt(app, frame)

        # The program is busy (stopped) while the name is typed.
        os.kill(app.pid, signal.SIGSTOP)
        try:
            app.type(NAME)
        finally:
            os.kill(app.pid, signal.SIGCONT)
        held = app.field_text()
        if SHOTS:
            app.screenshot(os.path.join(SHOTS, "typed-while-busy.png"), prompt)
        assert held == NAME, "the field holds %r, not %r" % (held, NAME)

        app.key("Escape")
        gui.wait_until(lambda: prompt not in [w for w, _ in app.windows()], 30, what="the file dialog to close")
        e2e_home.quit_app(app)


if __name__ == "__main__":
    e2e_home.in_temp_folder("quil-typing-", check)
