#!/usr/bin/env python3
"""Installing and uninstalling Quillane with Setup, as a user does.

usage: install_uninstall.py BIN_DIR SOURCE_DIR [SCREENSHOT_DIR]

In a fresh home with its own XDG folders: the setup folder is made from the
build with setup/make-setup.sh; Setup is run through its readme and wizard
pages into the offered folder, which then holds every file the build's
program folder ships (templates and pictures in their folders included); the
program the desktop shortcut names is started with a design and shows it,
and its File > New makes a design from a shipped template; "Uninstall
Quillane" from the menu then removes the installation: the home holds exactly
what it held before (the user's lines of mimeapps.list among it), a design
has no type or program of ours any more, and nothing outside the home
changed. Exits 77 (skipped) when the X test tools are missing.
"""
import os
import shlex
import shutil
import subprocess
import sys

bin_dir, source_dir = sys.argv[1:3]
shots = sys.argv[3] if len(sys.argv) > 3 else None
SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_home  # noqa: E402

gui = e2e_home.load_gui()

tools_dir = os.path.join(source_dir, "tools")


def shot(app, name, win=None):
    if shots:
        app.screenshot(os.path.join(shots, name + ".png"), win)


def new_window(app, name_regex, known, timeout=30):
    """The first visible window matching name_regex that is not in `known`
    and not the full-screen main window."""
    import re
    found = []

    def probe():
        for wid, name in app.windows():
            if wid not in known and re.search(name_regex, name or "") and app.geometry(wid)[2] < 1200:
                found.append(wid)
                return True
        return False
    gui.wait_until(probe, timeout, 0.1, what="a new window %r" % name_regex)
    known.add(found[0])
    app.focus(found[0])
    return found[0]


def press_until_changed(app, win, key, tmp):
    """Presses a key in a window and waits until the program has handled it
    and the window looks different."""
    path = os.path.join(tmp, "look.png")

    def look():
        app.screenshot(path, win)
        with open(path, "rb") as f:
            return f.read()
    before = look()
    app.key(key, win=win)
    e2e_home.settle(app, win)
    gui.wait_until(lambda: look() != before, 30, 0.2, what="%s to change the window" % key)


def exec_of(entry_file):
    """The command line of a desktop entry's Exec key, without field codes."""
    with open(entry_file, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                return [a for a in shlex.split(line[5:].strip()) if not a.startswith("%")]
    raise AssertionError("no Exec in %s" % entry_file)


# What the setup folder leaves out of the program folder: the build's own
# programs and files, and what a run of the program leaves there.
LEFT_OUT_PREFIXES = ("test_", "bench_", "fuzz_", "CMake")
LEFT_OUT_NAMES = {"NetHdr.msg", "NetMsg.bak", "owiz.rtf", "owiz-new.rtf", "owiz.bin"}


def shipped_files(bin_dir):
    """The files of the program folder an installation must hold, relative,
    Setup itself under its uninstaller's name."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(bin_dir):
        dirnames[:] = [d for d in dirnames if not d.endswith("_autogen") and d != "CMakeFiles"]
        for n in filenames:
            path = os.path.join(dirpath, n)
            rel = os.path.relpath(path, bin_dir)
            if rel in ("quil", "setup", "libquiltwain.so", "quilsane"):
                out["duruzove" if rel == "setup" else rel] = path
                continue
            if (n.startswith(LEFT_OUT_PREFIXES) or n in LEFT_OUT_NAMES or n.endswith((".so", ".cmake", ".ini", ".INI",
                                                                                         ".owz"))
                    or os.access(path, os.X_OK) or not os.path.isfile(path)):
                continue
            out[rel] = path
    return out


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def home_files(home):
    out = set()
    for dirpath, dirnames, filenames in os.walk(home):
        for n in dirnames + filenames:
            out.add(os.path.relpath(os.path.join(dirpath, n), home))
    return out


def snapshot(folder, skip=()):
    """Every file, folder and link below `folder` (but those below the names
    in `skip`): a file's mode and bytes, a link's target, a folder's mode."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames[:] = [d for d in dirnames if os.path.relpath(os.path.join(dirpath, d), folder) not in skip]
        for n in dirnames + [f for f in filenames if os.path.relpath(os.path.join(dirpath, f), folder) not in skip]:
            path = os.path.join(dirpath, n)
            st = os.lstat(path)
            if os.path.islink(path):
                what = ("link", os.readlink(path))
            elif os.path.isdir(path):
                what = ("folder", st.st_mode)
            else:
                with open(path, "rb") as f:
                    what = ("file", st.st_mode, f.read())
            out[os.path.relpath(path, folder)] = what
    return out


def xdg(env, *args):
    """The answer of an xdg-mime query as the user of the scratch home."""
    full = dict(os.environ)
    for k, v in env.items():
        if v is None:
            full.pop(k, None)
        else:
            full[k] = v
    res = subprocess.run(["xdg-mime"] + list(args), env=full, capture_output=True, text=True)
    return res.stdout.strip()


def xdg_reads(*paths):
    """Whether xdg-mime can read these paths: the shell script splits its
    data folders at blanks and cannot read an Exec path in quotes (which the
    program's entries rightly have when the path holds a blank), so where a
    path holds one, what it answers says nothing about the program."""
    return not any(any(c.isspace() for c in p) for p in paths)


def main():
    e2e_home.in_temp_folder("quil-setup-", check)


def check(tmp):
    home, data, config, env = e2e_home.desktop_home(tmp)
    for d in (data, config, os.path.join(home, "Desktop"), os.path.join(home, "Labels")):
        os.makedirs(d)
    design = os.path.join(home, "Labels", "party.qul")
    e2e_home.write_blank_design(tools_dir, design)
    # The user's own choices of programs for other types.
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/plain=other-editor.desktop;\n\n"
                "[Added Associations]\nimage/png=other-viewer.desktop;\n")
    # A folder outside the home that nothing may change.
    guard = os.path.join(tmp, "guard")
    os.makedirs(os.path.join(guard, "empty"))
    with open(os.path.join(guard, "notes.txt"), "w") as f:
        f.write("the user's notes\n")
    os.symlink("notes.txt", os.path.join(guard, "link"))
    assert xdg(env, "query", "filetype", design) != "application/x-quillane-design"
    before = home_files(home)
    home_before = snapshot(home)

    setup_folder = os.path.join(tmp, "setup-folder")
    # What the program folder ships, before and after the setup folder is
    # made (other tests may run the program beside it meanwhile).
    shipped = shipped_files(bin_dir)
    subprocess.run([os.path.join(source_dir, "setup", "make-setup.sh"), bin_dir, setup_folder], check=True,
                   stdout=subprocess.DEVNULL)
    # Outside the home: the guard, the setup folder and the rest of the
    # scratch folder, but the session's runtime folder, the program's own
    # settings and this test's look at the windows.
    outside = ("home", "runtime", "settings", "look.png")
    outside_before = snapshot(tmp, skip=outside)
    folder = os.path.join(home, ".local", "opt", "Quillane")
    group = os.path.join(data, "applications", "Quillane")

    with e2e_home.display():
        # Setup: readme, the three pages, the new folder, the installation.
        app = gui.App([os.path.join(setup_folder, "setup")], env=env)
        known = set()
        readme = new_window(app, "^Important Information$", known)
        shot(app, "1-readme")
        shot(app, "1-readme-dialog", readme)
        app.key("alt+a")
        wizard = new_window(app, "^Quillane Setup$", known)
        shot(app, "2-welcome", wizard)
        press_until_changed(app, wizard, "alt+n", tmp)
        shot(app, "3-icons", wizard)
        press_until_changed(app, wizard, "alt+n", tmp)
        shot(app, "4-destination", wizard)
        app.key("alt+f", win=wizard)
        new_window(app, "^Quillane Setup$", known)       # "does not exist ... create it now"
        shot(app, "5-create-folder")
        app.key("Return")
        done = new_window(app, "^Quillane Setup$", known, timeout=60)   # completed successfully
        shot(app, "6-installed")
        app.key("Return", win=done)
        gui.wait_until(lambda: not app.running(), 30, what="Setup to end")
        assert app.proc.returncode == 0, app.stderr

    log = os.path.join(folder, "DURUZOVE.DAT")
    assert os.path.isfile(log), "no uninstall log"
    # Every file the program folder ships, in its place, and nothing else.
    # (A file that came or went in the program folder meanwhile may be
    # either way.)
    now = shipped_files(bin_dir)
    changing = set(now) ^ set(shipped)
    shipped = {rel: path for rel, path in now.items() if rel in shipped}
    assert any(f.startswith("Template/") and f.endswith(".cct") for f in shipped), "the build has no templates"
    installed = {os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names}
    installed.discard("DURUZOVE.DAT")
    assert installed - changing == set(shipped), "missing: %s; not shipped: %s" % (
        sorted(set(shipped) - installed), sorted(installed - changing - set(shipped)))
    for rel, source in shipped.items():
        assert same_bytes(source, os.path.join(folder, rel)), rel
    desktop_entry = os.path.join(home, "Desktop", "Quillane.desktop")
    uninstall_entry = os.path.join(group, "Uninstall Quillane.desktop")
    for f in (desktop_entry, uninstall_entry, os.path.join(group, "Quillane.desktop"),
              os.path.join(data, "applications", "quillane.desktop"),
              os.path.join(data, "mime", "packages", "quillane.xml")):
        assert os.path.isfile(f), f
    # The program is the one of its documents (where xdg-mime can tell).
    readable = xdg_reads(home, folder)
    if readable:
        answer = xdg(env, "query", "default", "application/x-quillane-design")
        assert answer == "quillane.desktop", answer
    else:
        print("xdg-mime cannot read a folder whose name holds a blank: its questions are left out")

    with e2e_home.display():
        # The program the desktop shortcut starts opens a design.
        program = exec_of(desktop_entry)
        assert program == [os.path.join(folder, "quil")], program
        quil = gui.App(program + [design], env=env)
        frame = quil.wait_window("party", timeout=30)
        shot(quil, "7-installed-program", frame)
        # File > New: a business card from the shipped templates, through
        # the wizard's pages to a new design.
        quil.focus(frame)
        quil.key("ctrl+n", win=frame)
        wizard = quil.wait_window("^Design Wizard$", timeout=30)
        e2e_home.settle(quil, wizard)
        quil.key("Return", win=wizard)      # a design from a template
        e2e_home.settle(quil, wizard)
        quil.type("B", win=wizard)          # the "Business Cards" category
        e2e_home.settle(quil, wizard)
        shot(quil, "7-installed-templates", wizard)
        for _ in range(3):                  # background, card texts, the end
            quil.key("alt+n", win=wizard)
            e2e_home.settle(quil, wizard)
        quil.key("alt+f", win=wizard)
        gui.wait_until(lambda: [w for w, n in quil.windows() if "Untitled 1" in (n or "")], 30,
                       what="a new design from a shipped template")
        shot(quil, "7-installed-new-design")
        res = quil.quit(30, keys=["alt+n"])
        assert res.returncode == 0, res

        # The menu's "Uninstall Quillane".
        un = gui.App(exec_of(uninstall_entry), env=env)
        known = set()
        new_window(un, "^UnInstall$", known)
        shot(un, "8-uninstall-question")
        un.key("Return")
        complete = new_window(un, "^UnInstall$", known, timeout=60)
        shot(un, "9-uninstall-complete")
        un.key("Return", win=complete)
        gui.wait_until(lambda: not un.running(), 30, what="the uninstaller to end")
        assert un.proc.returncode == 0, un.stderr

    # The home holds what it held, byte for byte: nothing of the
    # installation, the program's registration or the desktop's caches of
    # it, and the user's other lines of mimeapps.list as they were.
    after = home_files(home)
    assert after == before, "left after uninstalling: %s; gone: %s" % (sorted(after - before), sorted(before - after))
    home_after = snapshot(home)
    changed = sorted(f for f in home_before if home_before[f] != home_after.get(f))
    assert not changed, "changed by installing and uninstalling: %s" % changed
    # A design has no type and no program of ours any more (asked only
    # where xdg-mime can read the folders: see xdg_reads).
    for query in (("query", "filetype", design), ("query", "default", "application/x-quillane-design"),
                  ("query", "default", "application/x-quillane-template")) if readable else ():
        answer = xdg(env, *query)
        assert "quillane" not in answer, "%s answers %r" % (" ".join(query), answer)
    outside_after = snapshot(tmp, skip=outside)
    changed = sorted(f for f in set(outside_before) | set(outside_after) if outside_before.get(f) != outside_after.get(f))
    assert not changed, "changed outside the home: %s" % changed


if __name__ == "__main__":
    main()
