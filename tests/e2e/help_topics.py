#!/usr/bin/env python3
"""Reads the help as a user does.

A design is opened and File > Print shows the print dialog. F1 there opens
the help window on the printing topic, beside the dialog (not over it), and
the help stays usable while the modal dialog is open: the user searches
for "crop marks" and opens the first topic found, the Options. The dialog
is closed; the help stays open. Help > Help Topics then shows the help's
first page with its contents, and File > Exit ends the program with the
help window open.

usage: help_topics.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import sys

QUIL, TOOLS = sys.argv[1:3]
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui()


def shot(app, name, win=None):
    if SHOTS:
        app.screenshot(os.path.join(SHOTS, name), win)


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def check(work):
    with e2e_home.display():
        app, frame = e2e_home.start_with_blank_design(QUIL, TOOLS, work)
        app.focus(frame)
        app.key("alt+f")
        e2e_home.settle(app, frame)
        app.key("p")
        dialog = app.wait_window("^Print$", timeout=30)
        app.focus(dialog)
        app.key("F1")
        help_win = app.wait_window("Help - Printing a design$", timeout=30)
        shot(app, "help-print-f1.png")
        assert not overlap(app.geometry(help_win), app.geometry(dialog)), "the help hides the print dialog"

        # The help works while the modal print dialog is open.
        app.focus(help_win)
        app.key("alt+s")
        e2e_home.settle(app, help_win)
        app.type("crop marks")
        app.key("Return")
        e2e_home.settle(app, help_win)
        shot(app, "help-search-typed.png", help_win)
        app.key("Tab", "Tab")
        e2e_home.settle(app, help_win)
        app.key("Return")
        app.wait_window("Help - Options$", timeout=30)
        shot(app, "help-search.png", help_win)

        app.focus(dialog)
        app.key("Escape")
        gui.wait_until(lambda: not any(t == "Print" for _, t in app.windows()), 30, what="the print dialog closes")
        e2e_home.settle(app, frame)
        assert any("Help - Options" in t for _, t in app.windows()), "the help closed with the dialog"

        app.focus(frame)
        app.key("alt+h")
        e2e_home.settle(app, frame)
        app.key("h")
        app.wait_window("Help - Welcome to Quillane$", timeout=30)
        shot(app, "help-topics.png", help_win)

        # File > Exit ends the program, the help window with it.
        app.focus(frame)
        app.key("alt+f")
        e2e_home.settle(app, frame)
        app.key("x")
        gui.wait_until(lambda: not app.running(), 30, what="the program to end after File > Exit")
        assert app.proc.returncode == 0, app.describe()


e2e_home.in_temp_folder("quil-help-", check)
