#!/usr/bin/env python3
"""Merge-prints address labels to a PDF file the way a user does it.

A design of three text objects ({-TEXTFIELD-0-} to {-TEXTFIELD-2-}) on a
sheet of 3 x 10 address labels is opened in the real program on a private X
server. The user links a comma-separated file written as UTF-8 by Python's
csv module (values with blanks left unquoted, one value with a comma quoted,
letters of Windows-1252 such as "Zoë" and "São" and letters beyond it),
chooses File > Print, starts at position 4, prints all records, agrees to
go on when the program names the letters that will print as "?", and types
the PDF file's name into the "Print to File" prompt. The PDF must then hold
every record on its own label, one field per line, and be readable by
others as any new file is. A long job into the same file, cancelled in its
progress window, must leave that file as it was.

usage: merge_print_pdf.py QUIL_PROGRAM TOOLS_DIR [SCREENSHOT_DIR]
Exits 77 (skipped) when the X test tools are missing.
"""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

QUIL, TOOLS = sys.argv[1:3]
SHOT = os.path.join(sys.argv[3], "question-marks.png") if len(sys.argv) > 3 else None
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool", "xclip", "pdftotext"))

# The sheet: Letter, 3 x 10 labels of 2.5 x 1 in from (0.5, 0.5), 0.25 in
# between the columns (lengths in 1/100 inch).
LEFT, TOP, WIDTH, HEIGHT, GAP, ROWS, COLUMNS = 50, 50, 250, 100, 25, 10, 3
LINE_TOPS = (5, 35, 65)  # the three text objects, 30 high each
START = 4
RECORDS = [
    ["Zoë Archer", "12 High Street", "São Paulo"],
    ["Bob de Boer", "Flat 3, Mill Lane", "Much Wenlock"],
    ["Carol Chu", "", "Upper Slaughter"],
    ["Dan O'Dare", "1 Space Way", "Eagle Rock"],
    ["Eve Ng", "7 Long Acre", "London WC2"],
    # Letters an 8-bit design text cannot hold print as "?".
    ["Łukasz Wójcik", "ul. Długa 1", "Łódź"],
]


def printed_words(value):
    """The words a value prints as: one "?" for each character outside Windows-1252."""
    return value.encode("cp1252", "replace").decode("cp1252").split()


def run(args, data=None):
    return subprocess.run(args, input=data, check=True, stdout=subprocess.PIPE).stdout


def write_design(path):
    layout = {"type": "layout", "name": "Address labels", "rows": ROWS, "columns": COLUMNS,
              "width": WIDTH, "height": HEIGHT, "top": TOP, "left": LEFT, "colspace": GAP,
              "rowspace": 0, "regiontype": 0, "backprintable": 0, "papertype": 0,
              "templatekind": 0, "units": 0, "stocktype": 0}
    font = {"height": -16, "weight": 400, "charset": 0, "face": "Arial"}
    texts = [{"type": "object", "kind": "T", "left": 5, "top": top, "height": 30, "width": 240,
              "fore": 0, "back": 0xFFFFFF, "font": font, "lines": ["{-TEXTFIELD-%d-}" % i]}
             for i, top in enumerate(LINE_TOPS)]
    e2e_home.write_design(TOOLS, path, layout, texts)


def words(pdf):
    """(page, text, x, y) of every word, centres in points."""
    html = run(["pdftotext", "-bbox", pdf, "-"]).decode()
    out, page = [], -1
    for m in re.finditer(r'<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                         r'yMax="([\d.]+)">([^<]*)</word>', html):
        if m.group(0).startswith("<page"):
            page += 1
            continue
        text = m.group(5).replace("&quot;", '"').replace("&apos;", "'").replace("&amp;", "&")
        out.append((page, text, (float(m.group(1)) + float(m.group(3))) / 2,
                    (float(m.group(2)) + float(m.group(4))) / 2))
    return out


def agree_to_question_marks(app, main_win, shot=None):
    """Answers Yes to the question that names the letters of the data file
    printing as "?" (a message box titled with the program's name)."""
    question = gui.wait_until(lambda: [w for w, name in app.windows() if name == "Quillane" and w != main_win],
                              10, what='the question about letters printing as "?"')
    if shot:
        app.screenshot(shot, question[0])
    app.key("alt+y", win=question[0])


def print_windows(app):
    """The print dialog or progress windows on show."""
    return [w for w, name in app.windows() if re.match(r"^Print( —|$)", name)]


def place(x_pt, y_pt):
    """(sheet position, line) of a point on the sheet, or None off the labels."""
    x = x_pt * 100 / 72 - LEFT
    y = y_pt * 100 / 72 - TOP
    if x < 0 or y < 0:
        return None
    col, row = int(x // (WIDTH + GAP)), int(y // HEIGHT)
    if col >= COLUMNS or row >= ROWS or x - col * (WIDTH + GAP) > WIDTH:
        return None
    return row * COLUMNS + col + 1, int((y - row * HEIGHT) // 30)


def main():
    work = tempfile.mkdtemp(prefix="quil-e2e-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        data = os.path.join(work, "addresses.csv")
        with open(data, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows(RECORDS)
        design = os.path.join(work, "labels.qul")
        write_design(design)
        pdf = os.path.join(work, "out", "labels.pdf")
        os.makedirs(os.path.dirname(pdf))

        env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "QUIL_REGISTRY_DIR": os.path.join(home, "registry"),
               "XDG_RUNTIME_DIR": e2e_home.runtime_folder(work),
               # No print server: the program prints to PDF files.
               "CUPS_SERVER": os.path.join(work, "no-cups-here")}
        e2e_home.news_seen(env["QUIL_REGISTRY_DIR"])
        os.umask(0o022)
        with e2e_home.display():
            app = gui.App([QUIL, design], env=env)
            main_win = app.wait_window("labels", timeout=30)

            prompt = e2e_home.linked_db_file_prompt(app, main_win)
            app.enter_text(data)
            app.key("Return")
            # The prompt has gone and the program has linked the file before
            # the next keys go to the main window.
            gui.wait_until(lambda: prompt not in [w for w, _ in app.windows()], 30,
                           what="the Linked DB File prompt to close")
            e2e_home.settle(app, main_win)

            # File > Print...: start at position 4, all records of the file.
            app.key("alt+f", win=main_win)
            e2e_home.settle(app, main_win)
            app.key("p")
            form = app.wait_window("^Print( —|$)", timeout=30)
            app.focus(form)
            app.key("alt+s", "ctrl+a")
            app.type(str(START))
            app.key("alt+a", "alt+o")
            agree_to_question_marks(app, main_win, SHOT)

            # The user types the file's name into the prompt.
            prompt = app.wait_window("^Print to File", timeout=30)
            app.focus(prompt)
            app.enter_text(pdf)
            app.key("Return")
            gui.wait_file(pdf, 30, app=app, stable=0.5)
            gui.wait_until(lambda: not print_windows(app), 30, what="the end of the print job")
            e2e_home.settle(app, main_win)
            printed = open(pdf, "rb").read()

            # A long job into the same file, cancelled in its progress window:
            # the file printed before stays as it was.
            app.key("alt+f", win=main_win)
            e2e_home.settle(app, main_win)
            app.key("p")
            form = app.wait_window("^Print( —|$)", timeout=30)
            app.focus(form)
            app.key("alt+q", "ctrl+a")
            app.type("3000000")
            app.key("alt+o")
            agree_to_question_marks(app, main_win)
            prompt = app.wait_window("^Print to File", timeout=30)
            app.focus(prompt)
            app.enter_text(pdf)
            app.key("Return")
            replace = gui.wait_until(lambda: [w for w, n in app.windows() if n.startswith("Print to File")
                                              and w != prompt], 30, what="the question to replace the file")
            app.key("alt+y", win=replace[0])
            progress = gui.wait_until(lambda: print_windows(app), 30, what="the progress window")
            app.key("Escape", win=progress[0])
            # The progress window stays until the cancelled job has ended.
            gui.wait_until(lambda: not print_windows(app), 30, what="the cancelled job's end")
            e2e_home.settle(app, main_win)
            assert open(pdf, "rb").read() == printed, "the cancelled job changed the file"
            assert os.listdir(os.path.dirname(pdf)) == ["labels.pdf"], os.listdir(os.path.dirname(pdf))
            res = e2e_home.quit_app(app, keys=["alt+n"])

        mode = os.stat(pdf).st_mode & 0o777
        assert mode == 0o644, "the PDF file has mode %o, not 644" % mode
        expected = {}
        for i, record in enumerate(RECORDS):
            for line, value in enumerate(record):
                if value:
                    expected[(START + i, line)] = printed_words(value)
        found = {}
        for page, text, x, y in words(pdf):
            assert page == 0, "%r is on page %d" % (text, page + 1)
            where = place(x, y)
            assert where is not None, "%r at (%.1f, %.1f) is on no label" % (text, x, y)
            found.setdefault(where, []).append(text)
        assert found == expected, "labels hold\n%s\nexpected\n%s" % (
            json.dumps(sorted(found.items())), json.dumps(sorted(expected.items())))
        print("ok: %d records merged onto labels %d to %d (%s)"
              % (len(RECORDS), START, START + len(RECORDS) - 1, res.how))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
