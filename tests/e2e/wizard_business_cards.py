#!/usr/bin/env python3
"""Makes a sheet of business cards with the design wizard, as a user does.

The program starts without a file, so the design wizard opens. The user
chooses "Create a Design from a Template", the "Business Cards" category and
its first template, the "Blue Sky" background, and on the card page picks a
person from the personal database, which is empty: the program offers to
create it, and the user adds the person there. Finish opens the filled
design, which is printed to a PDF file. The sheet must hold ten cards, each
with the person's name, company, title, address, phone and e-mail, over the
blue background.

The program folder is copied to a temporary folder first, so the personal
database made here stays out of the build.

usage: wizard_business_cards.py QUIL_PROGRAM
Exits 77 (skipped) when the X test tools are missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile

QUIL = sys.argv[1]
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui(("Xvfb", "xdotool", "xclip", "pdftotext", "pdftoppm"))

PERSON = ["Ann", "Lee", "Lee Design Studio", "Art Director"]
ADDRESS = ["12 Elm Street", "Springfield IL 62704"]
PHONE, EMAIL = "555-0142", "ann@example.org"


def main():
    work = tempfile.mkdtemp(prefix="quil-e2e-")
    try:
        program = e2e_home.copy_program(QUIL, os.path.join(work, "program"))
        home = os.path.join(work, "home")
        os.makedirs(home)
        pdf = os.path.join(work, "cards.pdf")
        env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "QUIL_REGISTRY_DIR": os.path.join(home, "registry"),
               "XDG_RUNTIME_DIR": e2e_home.runtime_folder(work),
               "CUPS_SERVER": os.path.join(work, "no-cups-here")}
        e2e_home.news_seen(env["QUIL_REGISTRY_DIR"])
        with e2e_home.display():
            app = gui.App([program], env=env)
            wizard = app.wait_window("^Design Wizard$", timeout=30)
            e2e_home.settle(app, wizard)
            # Step 1 (a design from a template) and step 2: the category by
            # its first letter, the first template.
            app.key("Return", win=wizard)
            e2e_home.settle(app, wizard)
            app.type("B", win=wizard)
            e2e_home.settle(app, wizard)
            # Step 3: the "Blue Sky" background, the list's fourth row.
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            app.click(wizard, 100, 97)  # the fourth row
            e2e_home.settle(app, wizard)
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            # Step 4: Pick, and create the missing personal database.
            before = {w for w, n in app.windows()}
            app.key("alt+p", win=wizard)
            question = gui.wait_until(lambda: [w for w, n in app.windows() if w not in before],
                                      30, what="the question to create the personal database")
            app.key("Return", win=question[0])
            people = app.wait_window("^Personal Database", timeout=30)
            e2e_home.settle(app, people)
            app.click(people, 163, 21)  # the navigator's Insert
            app.click(people, 290, 59)  # First Name
            for i, value in enumerate(PERSON):
                if i:
                    app.key("Tab")
                app.type(value)
            app.key("Tab")
            app.type(ADDRESS[0])
            app.key("Return")
            app.type(ADDRESS[1])
            app.click(people, 290, 315)
            app.type(PHONE)
            app.click(people, 290, 371)
            app.type(EMAIL)
            app.key("Return")  # OK posts the person and picks them
            gui.wait_until(lambda: not [w for w, n in app.windows() if n.startswith("Personal Database")], 30,
                           what="the personal database to close")
            e2e_home.settle(app, wizard)
            app.key("alt+n", win=wizard)
            e2e_home.settle(app, wizard)
            app.key("alt+f", win=wizard)
            gui.wait_until(lambda: not [w for w, n in app.windows() if n == "Design Wizard"], 30,
                           what="the wizard to close")
            gui.wait_until(lambda: [w for w, n in app.windows() if n.startswith("Quillane") and "Untitled 1" in n],
                           30, what="the new design in the main window's title")
            main_win = [w for w, n in app.windows() if n.startswith("Quillane") and "Untitled 1" in n][0]
            e2e_home.settle(app, main_win)

            # File > Print, all of one sheet, into a PDF file.
            app.key("alt+f", win=main_win)
            e2e_home.settle(app, main_win)
            app.key("p")
            form = app.wait_window("^Print( —|$)", timeout=30)
            app.focus(form)
            app.key("alt+o")
            prompt = app.wait_window("^Print to File", timeout=30)
            app.focus(prompt)
            app.enter_text(pdf)
            app.key("Return")
            gui.wait_file(pdf, 30, app=app, stable=0.5)
            gui.wait_until(lambda: not [w for w, n in app.windows() if n.startswith("Print")], 30,
                           what="the end of the print job")
            e2e_home.quit_app(app, keys=["alt+n"])

        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], stdout=subprocess.PIPE, check=True,
                              universal_newlines=True).stdout
        for value in ["Ann Lee"] + PERSON[2:] + ADDRESS + [PHONE, EMAIL]:
            assert text.count(value) == 10, "%r is on %d cards, not 10:\n%s" % (value, text.count(value), text)
        assert os.path.exists(os.path.join(work, "program", "Personal Data.dat"))

        # The background: the top of the first card is sky blue.
        subprocess.run(["pdftoppm", "-png", "-r", "50", "-singlefile", pdf, os.path.join(work, "page")], check=True)
        image = gui.load_png(os.path.join(work, "page.png"))
        box = gui.find_color_box(image, (156, 201, 240), tol=24)
        assert box is not None and box.count > 10000, "no blue background on the sheet: %r" % (box,)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
