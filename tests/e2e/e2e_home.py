"""Shared by the end-to-end tests that meet the program as a desktop user:
a private home with its own XDG folders, and a blank design file."""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time


SKIP = 77


def load_gui(tools=("Xvfb", "xdotool")):
    """The desktop driver gui.py of this folder; exits with SKIP (the test
    is skipped) when one of the X tools is missing."""
    for tool in tools:
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            sys.exit(SKIP)
    import gui
    return gui


def display(**kw):
    """A private X server for a test (gui.Display, with its arguments) whose
    keyboard does not repeat keys: on a busy machine a key the test types may
    stay down longer than the repeat delay, and must still come once."""
    import gui
    return gui.Display(args=["-r"] + list(kw.pop("args", ())), **kw)


def quit_app(app, timeout=30, keys=None):
    """Ends the program as its user does (gui.App.quit: its windows closed,
    then `keys`) and checks that it ended by itself with status 0: a crash,
    a sanitizer's report (it makes the status non-zero) or a program that
    had to be stopped with a signal fails the test. Returns the result."""
    res = app.quit(timeout, keys=keys)
    assert res.returncode == 0, "the program ended with status %s (%s)\nstderr:\n%s" % (
        res.returncode, res.how, res.stderr[-4000:])
    return res


def in_temp_folder(prefix, check):
    """Runs check(tmp) in a new temporary folder, removed afterwards; prints ok."""
    tmp = tempfile.mkdtemp(prefix=prefix)
    try:
        check(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("ok")


def desktop_home(tmp, news_off=True):
    """A home below tmp with its XDG data and config folders and one runtime
    folder for the session; returns (home, data, config, env) where env holds
    the variables to give the programs (None: remove it). With news_off the
    settings have the news messages turned off at start (see news_seen)."""
    home = os.path.join(tmp, "home")
    data = os.path.join(home, ".local", "share")
    config = os.path.join(home, ".config")
    os.makedirs(home, exist_ok=True)
    # One session: every copy of the program meets the others in one runtime folder.
    runtime = runtime_folder(tmp)
    env = {"HOME": home, "XDG_DATA_HOME": data, "XDG_CONFIG_HOME": config, "XDG_DATA_DIRS": "/usr/share",
           "XDG_CONFIG_DIRS": None, "XDG_CURRENT_DESKTOP": None, "DESKTOP_SESSION": None,
           "XDG_RUNTIME_DIR": runtime, "QUIL_REGISTRY_DIR": os.path.join(tmp, "settings")}
    if news_off:
        news_seen(env["QUIL_REGISTRY_DIR"])
    return home, data, config, env


def runtime_folder(tmp):
    """A runtime folder (XDG_RUNTIME_DIR) of the test's own below tmp, so
    that the program started by one test never meets (and hands its designs
    to) a copy started by another test running at the same time."""
    runtime = os.path.join(tmp, "runtime")
    os.mkdir(runtime, 0o700)
    return runtime


def program_major_version():
    """The major version of the program this source tree builds."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")) as f:
        return int(re.search(r"project\(\s*\w+\s+VERSION\s+(\d+)", f.read()).group(1))


def news_seen(settings, product="Quillane"):
    """Makes a new settings store in the folder settings (QUIL_REGISTRY_DIR)
    in which the news messages are turned off at start, as after a first start
    where the user unticked "Show Net Messages when the application starts",
    so tests about other things meet the main window first."""
    key = {"name": "%s %d" % (product, program_major_version()),
           "values": [{"name": "Show", "type": "string", "data": "0"}]}
    for name in ("NetMsg", "Shared", "VEK Development", "Software"):
        key = {"name": name, "keys": [key]}
    os.makedirs(settings, exist_ok=True)
    path = os.path.join(settings, "HKEY_CURRENT_USER.json")
    if os.path.exists(path):
        raise RuntimeError("news_seen: %s exists already" % path)
    with open(path, "w") as f:
        json.dump({"format": "Quillane settings 1", "root": {"name": "", "keys": [key]}}, f, indent=4)


def write_blank_design(tools_dir, path):
    """A design of one empty address label (3 x 10 on the sheet) at path."""
    rec = {"type": "layout", "name": "Address label", "rows": 10, "columns": 3, "width": 263, "height": 100,
           "top": 50, "left": 19, "colspace": 12, "rowspace": 0, "regiontype": 0, "backprintable": 0,
           "papertype": 0, "templatekind": 0, "units": 0, "stocktype": 0}
    layout = subprocess.run([sys.executable, os.path.join(tools_dir, "object_records.py")],
                            input=json.dumps(rec).encode(), stdout=subprocess.PIPE, check=True).stdout
    design = {"zoom": 100, "layout": layout.decode().strip(), "regions": []}
    subprocess.run([sys.executable, os.path.join(tools_dir, "design_file.py"), path],
                   input=json.dumps(design).encode(), check=True)


def start_with_blank_design(quil, tools_dir, work):
    """Starts the program (on the private X server of the moment) in a
    desktop home below work, with a blank design of its own open; returns
    the program (gui.App) and its main window."""
    import gui
    design = os.path.join(work, "labels.qul")
    write_blank_design(tools_dir, design)
    app = gui.App([quil, design], env=desktop_home(work)[3])
    return app, app.wait_window("^Quillane - ", timeout=30)


def linked_db_file_prompt(app, win):
    """Opens Edit > Linked DB File... (the menu's last item) from the main
    window win; returns its file dialog, focused."""
    app.key("alt+e", win=win)
    settle(app, win)
    app.key("Up", "Return")
    prompt = app.wait_window("^Linked DB File", timeout=30)
    app.focus(prompt)
    return prompt


def encode_records(tools_dir, records):
    """The hex of each record (layout or object), encoded by object_records.py."""
    lines = "\n".join(json.dumps(r) for r in records).encode()
    return subprocess.run([sys.executable, os.path.join(tools_dir, "object_records.py")], input=lines,
                          stdout=subprocess.PIPE, check=True).stdout.decode().split()


def write_design(tools_dir, path, layout, objects, zoom=100):
    """A design at path on the layout record `layout` (fields as
    object_records.py takes them) whose front region holds `objects`."""
    hexes = encode_records(tools_dir, [layout] + objects)
    doc = {"zoom": zoom, "layout": hexes[0],
           "regions": [{"side": 0, "face": 0, "count": len(objects), "objects": "".join(hexes[1:])}]}
    subprocess.run([sys.executable, os.path.join(tools_dir, "design_file.py"), path],
                   input=json.dumps(doc).encode(), check=True)


def split_objects(data, count):
    """(kind, left, top, height, width, data) of `count` serialised objects,
    and the bytes they take."""
    out, pos = [], 0
    for _ in range(count):
        kind, left, top, height, width = struct.unpack_from("<c4i", data, pos)
        length = struct.unpack_from("<i", data, pos + 166)[0]
        assert 0 <= length <= len(data) - pos - 171, "object %d overruns" % len(out)
        out.append((kind.decode("latin-1"), left, top, height, width, data[pos + 171:pos + 171 + length]))
        pos += 171 + length
    return out, pos


def front_objects(path):
    """The objects of the front region of a saved design, as split_objects
    gives them, and the kind of the region's background (b" ": none)."""
    data = open(path, "rb").read()
    pos = 528 + 122
    count, size = struct.unpack_from("<II", data, pos + 4)
    objects, used = split_objects(data[pos + 156:pos + 156 + size], count)
    assert used == size
    return objects, data[pos + 2:pos + 3]


def copy_program(quil, folder):
    """The program with its data files, in a folder of its own (so what it
    writes beside itself stays out of the build); returns the copy's path."""
    source = os.path.dirname(os.path.abspath(quil))
    os.makedirs(folder)
    # Everything the program ships beside itself: its data files and folders,
    # not the build's tests, tools and their leftovers.
    for name in os.listdir(source):
        path = os.path.join(source, name)
        if os.path.isdir(path):
            if name != "CMakeFiles" and not name.endswith("_autogen"):
                shutil.copytree(path, os.path.join(folder, name))
        elif name in ("quil", "libquiltwain.so", "quilsane") or not os.access(path, os.X_OK):
            if not name.endswith((".ini", ".INI", ".bak")) and name != "NetHdr.msg":
                shutil.copy(path, folder)
    return os.path.join(folder, "quil")


# A button pressed from the keyboard (its underlined letter with Alt) is
# drawn pressed for this long and clicked when the time is up; the toolkit's
# timer for it is due from then on.
BUTTON_PRESS_SHOWN = 0.1


def settle(app, win, timeout=30):
    """Waits until the program has handled what was sent to it so far: the
    keys and clicks, the windows they open and close, the buttons pressed
    from the keyboard. A ping of the window is answered once the program
    has read the input that came before it, so a button pressed from the
    keyboard has started its timer by then; once the time it is shown
    pressed has passed after that answer, its click is due. Then two more
    pings are answered one after the other: the first once the program has
    run the timers that are due, the second once it has gone round its
    event loop again, after handling what that queued.
    Fails after timeout seconds."""
    import gui
    x = gui._X11(app.display_name, timeout)
    try:
        x.ping(win, timeout)
        time.sleep(BUTTON_PRESS_SHOWN * 1.5)
        x.ping(win, timeout)
        x.ping(win, timeout)
    except (OSError, gui.GuiError) as e:
        raise AssertionError("the program did not answer within %ss (%s)\n%s" % (timeout, e, app.describe())) from None
    finally:
        x.close()


def double_click(app, win, x, y, timeout=30):
    """Double-clicks at (x, y) in a window of the program, the two clicks
    sent to the X server in one message, so that they are never further
    apart than a double click may be, however busy the machine is."""
    import gui
    left, top, _, _ = app.geometry(win)
    client = gui._X11(app.display_name, timeout)
    try:
        client.double_click(left + x, top + y)
    finally:
        client.close()
