#!/usr/bin/python3
"""Drives Trelvo over the accessibility bus (AT-SPI) as a screen reader or a
test robot does: nothing is clicked or typed, every step is an accessible
action, a selection or a text set on an accessible object.

Runs inside a display and a session bus of its own (the ctest command wraps
it in xvfb-run and dbus-run-session); starts openbox when it is installed, a
pyftpdlib server on loopback and Trelvo with a fresh profile, then:
  1. selects a remote file by its name, File > Download File(s)..., answers
     the dialog; the file arrives byte for byte;
  2. selects the local drive's line (the drive opens), a local file,
     File > Upload File(s)...; the file arrives on the server byte for byte;
  3. selects the host's line, then Rename..., Delete and Create Folder... on
     the server, checking the server's folder after each.
Every control met on the way must have an accessible name.

  atspi_journeys.py --trelvo PATH [--keep]
"""
import argparse
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import Gio, GLib
except ImportError as missing:
    print("FAIL: %s (python3-pyatspi; scripts/install-deps.sh installs it)" % missing)
    sys.exit(1)

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "servers", "ftpserver.py")
TOTAL_SECONDS = 110
STEP_SECONDS = 20
FILE_BYTES = 300000

# Roles a user operates or reads item by item: each must have a name.
NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_BAR,
    pyatspi.ROLE_TOOL_BAR, pyatspi.ROLE_STATUS_BAR, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_DIALOG,
    pyatspi.ROLE_FRAME,
}


class JourneyFailed(Exception):
    pass


def fail(text):
    raise JourneyFailed(text)


def payload(seed):
    """300,000 bytes in which CR, LF, CR LF and NUL are frequent: any line-end
    or text conversion on the way changes the file."""
    rng = random.Random(seed)
    chunks = [b"\r\n", b"\n", b"\r", b"\0", b"\n\r", b"\x1a", b"\xff"]
    out = bytearray()
    while len(out) < FILE_BYTES:
        if rng.random() < 0.3:
            out += rng.choice(chunks)
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
    return bytes(out[:FILE_BYTES])


def wait_for(what, check, seconds=STEP_SECONDS, interval=0.1):
    """Polls check() until it returns a true value; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = check()
            if value:
                return value
        except (JourneyFailed, KeyboardInterrupt):
            raise
        except Exception as error:  # the object went away while it was read
            last_error = error
        time.sleep(interval)
    fail("timed out after %g s waiting for %s%s" %
         (seconds, what, " (last error: %s)" % last_error if last_error else ""))


def free_port():
    # Below the ephemeral range, so the kernel hands it to nobody else meanwhile.
    for _ in range(200):
        port = random.randint(20000, 29999)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    fail("no free port on 127.0.0.1")


# --- walking the accessible tree -------------------------------------------

def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    out = []
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            out.append(child)
    return out


def walk(acc, limit=4000):
    """Every object below acc (acc first), breadth first; lists with many
    rows are read whole, so the limit only guards against a runaway tree."""
    queue = [acc]
    seen = 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        yield node
        queue.extend(children(node))


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def enabled(acc):
    try:
        state = acc.getState()
        return state.contains(pyatspi.STATE_ENABLED) or state.contains(pyatspi.STATE_SENSITIVE)
    except Exception:
        return False


def find(root, role=None, name=None):
    """The first shown object below root of that role and name."""
    for node in walk(root):
        try:
            if role is not None and node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
        except Exception:
            continue
        if not showing(node):
            continue
        return node
    return None


def describe(acc):
    try:
        return "[%s] %r" % (acc.getRoleName(), acc.name)
    except Exception:
        return "[gone]"


class Bus:
    """A connection of our own to the accessibility bus, for actions whose
    answer does not come back at once: a command that opens a modal dialog
    answers only when the dialog closes, and a transfer when it ends. Those
    are sent without waiting for the answer, as a click does not wait."""

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, GLib.VariantType.new("(s)"),
                                  Gio.DBusCallFlags.NONE, 5000, None)
        self.connection = Gio.DBusConnection.new_for_address_sync(
            reply.unpack()[0],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def do_action_later(self, acc, index):
        message = Gio.DBusMessage.new_method_call(acc.app.bus_name, acc.path,
                                                  "org.a11y.atspi.Action", "DoAction")
        message.set_body(GLib.Variant("(i)", (index,)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self.connection.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self.connection.flush_sync(None)


def action_index(acc, action):
    try:
        iface = acc.queryAction()
    except NotImplementedError:
        fail("%s has no actions" % describe(acc))
    names = [iface.getName(i) for i in range(iface.nActions)]
    if action not in names:
        fail("%s has no action %r (it has %s)" % (describe(acc), action, names))
    return iface, names.index(action)


def do_action(acc, action):
    iface, index = action_index(acc, action)
    if not iface.doAction(index):
        fail("%s refused the action %r" % (describe(acc), action))


def unnamed_controls(root):
    missing = []
    for node in walk(root):
        try:
            if node.getRole() not in NAMED_ROLES or not showing(node):
                continue
            if not node.name.strip():
                parent = node.parent
                missing.append("%s in %s" % (describe(node), describe(parent)))
        except Exception:
            continue
    return missing


class Robot:
    def __init__(self, app):
        self.app = app
        self.bus = Bus()
        self.checked_dialogs = set()
        self.unnamed = []

    def frame(self):
        frame = find(self.app, pyatspi.ROLE_FRAME)
        if frame is None:
            fail("Trelvo shows no main window")
        return frame

    def check_names(self, root, label):
        for entry in unnamed_controls(root):
            self.unnamed.append("%s: %s" % (label, entry))

    def item(self, view_name, item_name):
        """The line or row `item_name` of the shown view `view_name` (a file
        list has a report and a names-only view, one of them shown)."""
        def look():
            view = find(self.frame(), name=view_name)
            return view and next((c for c in children(view) if c.name == item_name), None)
        return wait_for("%r in %r" % (item_name, view_name), look)

    def item_names(self, view_name):
        view = find(self.frame(), name=view_name)
        return [c.name for c in children(view)] if view else []

    def select(self, view_name, item_name):
        """Selects the line or row by its Toggle action (as a screen reader's
        user does), once it is not selected yet."""
        item = self.item(view_name, item_name)
        if item.getState().contains(pyatspi.STATE_SELECTED):
            fail("%r in %r is selected already" % (item_name, view_name))
        do_action(item, "Toggle")
        wait_for("%r in %r to be selected" % (item_name, view_name),
                 lambda: self.item(view_name, item_name).getState().contains(
                     pyatspi.STATE_SELECTED))

    def menu_command(self, menu_name, item_name):
        def look():
            bar = find(self.frame(), pyatspi.ROLE_MENU_BAR)
            menu = bar and next((c for c in children(bar) if c.name == menu_name), None)
            if menu is None:
                return None
            for node in walk(menu):
                if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == item_name:
                    return node
            return None
        wait_for("%s > %s to be enabled" % (menu_name, item_name), lambda: enabled(look()))
        self.press_later(look())

    def dialog(self, title):
        def look():
            for window in children(self.app):
                try:
                    if window.getRole() == pyatspi.ROLE_DIALOG and window.name == title \
                            and showing(window):
                        return window
                except Exception:
                    continue
            return None
        found = wait_for("the dialog %r" % title, look)
        if title not in self.checked_dialogs:
            self.checked_dialogs.add(title)
            self.check_names(found, "dialog %r" % title)
        return found

    def dialog_gone(self, title):
        def gone():
            for window in children(self.app):
                try:
                    if window.getRole() == pyatspi.ROLE_DIALOG and window.name == title \
                            and showing(window):
                        return False
                except Exception:
                    continue
            return True
        wait_for("the dialog %r to close" % title, gone)

    def answer(self, fragment, button):
        """Answers the question whose text holds `fragment` with `button`."""
        def look():
            for window in children(self.app):
                try:
                    if window.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) \
                            or not showing(window):
                        continue
                    if any(fragment in n.name for n in walk(window)
                           if n.getRole() == pyatspi.ROLE_LABEL):
                        return window
                except Exception:
                    continue
            return None
        question = wait_for("the question %r" % fragment, look)
        self.check_names(question, "the question %r" % fragment)
        self.press(question, button)
        wait_for("the question %r to close" % fragment, lambda: not showing(question))

    def press_later(self, acc):
        _, index = action_index(acc, "Press")
        self.bus.do_action_later(acc, index)

    def press(self, dialog, button):
        node = find(dialog, pyatspi.ROLE_PUSH_BUTTON, button)
        if node is None:
            names = [c.name for c in walk(dialog) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
            fail("the dialog %s has no button %r (it has %s)" % (describe(dialog), button, names))
        self.press_later(node)

    def fill(self, dialog, field, text):
        node = find(dialog, pyatspi.ROLE_TEXT, field)
        if node is None:
            fail("the dialog %s has no field named %r" % (describe(dialog), field))
        node.queryEditableText().setTextContents(text)
        wait_for("the field %r to read %r" % (field, text),
                 lambda: node.queryText().getText(0, -1) == text)

    def status(self):
        bar = find(self.frame(), pyatspi.ROLE_STATUS_BAR)
        return " | ".join(c.name for c in children(bar)) if bar else ""

    def open_windows(self):
        """The windows besides the main one, with their texts and buttons."""
        lines = []
        for window in children(self.app):
            try:
                if window.getRole() == pyatspi.ROLE_FRAME or not showing(window):
                    continue
                texts = [describe(n) for n in walk(window)
                         if n.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_PUSH_BUTTON)]
                lines.append("%s: %s" % (describe(window), ", ".join(texts)))
            except Exception:
                continue
        return "\n  ".join(lines) or "none"


# --- the processes ----------------------------------------------------------

class Processes:
    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.started):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=5)


def start_server(processes, root, work):
    for _ in range(5):
        port = free_port()
        out = open(os.path.join(work, "server.out"), "w+")
        server = processes.start(
            [sys.executable, SERVER, "--root", root, "--user", "demo:demo", "--port", str(port)],
            stdout=out, stderr=subprocess.DEVNULL)

        def listening():
            out.seek(0)
            line = out.readline()
            if line.startswith("PORT "):
                return int(line.split()[1])
            if server.poll() is not None:
                return -1
            return 0
        got = wait_for("the FTP server to listen", listening, seconds=10)
        if got > 0:
            return got
    fail("the FTP server did not start")


def find_app(name):
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app.name == name:
                return app
        return None
    return wait_for("%s on the accessibility bus" % name, look, seconds=30)


def same_file(path, expected):
    try:
        with open(path, "rb") as f:
            return f.read() == expected
    except OSError:
        return False


def wait_for_copy(path, expected, seconds=30):
    """Waits until the file at `path` holds exactly `expected`; the failure
    says how it differs."""
    try:
        wait_for("%s to arrive" % path, lambda: same_file(path, expected), seconds)
    except JourneyFailed as error:
        fail("%s: %s" % (error, describe_file(path, expected)))


def describe_file(path, expected):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        return "missing (%s)" % error.strerror
    if data == expected:
        return "identical"
    first = next((i for i, (a, b) in enumerate(zip(data, expected)) if a != b),
                 min(len(data), len(expected)))
    return "%d bytes instead of %d, first difference at byte %d" % (
        len(data), len(expected), first)


def journeys(args, work):
    root = os.path.join(work, "server")
    drive = os.path.join(work, "drive")
    for d in (root, drive, "home", "config", "cache", "state", "runtime"):
        os.makedirs(os.path.join(work, d), mode=0o700, exist_ok=True)
    remote_bytes = payload(1)
    local_bytes = payload(2)
    with open(os.path.join(root, "payload.bin"), "wb") as f:
        f.write(remote_bytes)
    with open(os.path.join(drive, "upload.bin"), "wb") as f:
        f.write(local_bytes)

    processes = Processes()
    try:
        port = start_server(processes, root, work)
        if shutil.which("openbox"):
            processes.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ)
        env.update({
            "HOME": os.path.join(work, "home"),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_CACHE_HOME": os.path.join(work, "cache"),
            "XDG_STATE_HOME": os.path.join(work, "state"),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            "TRELVO_DRIVES": drive,
            "TRELVO_TEST_PASSWORD": "demo",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_QPA_PLATFORM": "xcb",
        })
        log = open(os.path.join(work, "trelvo.log"), "w")
        trelvo = processes.start(
            [args.trelvo, "--host", "127.0.0.1", "--port", str(port), "--user", "demo",
             "--password-env", "TRELVO_TEST_PASSWORD"],
            env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            run_journeys(find_app("Trelvo"), port, root, drive, remote_bytes, local_bytes)
        except JourneyFailed:
            if trelvo.poll() is not None:
                print("Trelvo ended with status %s" % trelvo.returncode)
            log.flush()
            with open(os.path.join(work, "trelvo.log")) as f:
                tail = f.read()[-3000:]
            if tail:
                print("Trelvo's output:\n" + tail)
            raise
    finally:
        # Out of time or not, nothing may interrupt the clean-up.
        signal.alarm(0)
        processes.stop_all()


def run_journeys(app, port, root, drive, remote_bytes, local_bytes):
    robot = Robot(app)
    upper_list, upper_tree = "Upper file list", "Upper folder tree"
    # A connection is named by its user, host and port.
    host_line = "demo@127.0.0.1:%d" % port
    drive_line = "(%s/)" % drive

    # Connected at start: the host's files in the upper list.
    robot.item(upper_list, "payload.bin")
    wait_for("the title to show the Binary type",
             lambda: "Binary" in robot.frame().name)
    robot.check_names(robot.frame(), "main window")
    step = "download"
    began = time.monotonic()

    def done(name):
        nonlocal began
        print("%-14s %5.1f s" % (name, time.monotonic() - began))
        began = time.monotonic()
    try:
        robot.select(upper_list, "payload.bin")
        robot.menu_command("File", "Download File(s)...")
        get = robot.dialog("Download  selected files into Local Drive")
        robot.press(get, "Download")
        robot.dialog_gone("Download  selected files into Local Drive")
        robot.answer("Ok to get file", "Yes")
        wait_for_copy(os.path.join(drive, "payload.bin"), remote_bytes)

        done(step)
        step = "upload"
        # Selecting the drive's line opens the drive, as a click does.
        robot.select(upper_tree, drive_line)
        robot.select(upper_list, "upload.bin")
        robot.menu_command("File", "Upload File(s)...")
        put = robot.dialog("Upload selected files to a Remote Host")
        robot.press(put, "Upload")
        robot.dialog_gone("Upload selected files to a Remote Host")
        robot.answer("Ok to put file", "Yes")
        wait_for_copy(os.path.join(root, "upload.bin"), local_bytes)

        done(step)
        step = "rename"
        robot.select(upper_tree, host_line)
        robot.item(upper_list, "upload.bin")
        robot.select(upper_list, "payload.bin")
        robot.menu_command("File", "Rename...")
        rename = robot.dialog("Rename File/Folder")
        robot.fill(rename, "New Name:", "renamed.bin")
        robot.press(rename, "Rename")
        robot.dialog_gone("Rename File/Folder")
        wait_for("the server's payload.bin to become renamed.bin",
                 lambda: same_file(os.path.join(root, "renamed.bin"), remote_bytes)
                 and not os.path.exists(os.path.join(root, "payload.bin")))
        robot.item(upper_list, "renamed.bin")

        done(step)
        step = "delete"
        robot.menu_command("Edit", "Deselect All")
        robot.select(upper_list, "upload.bin")
        robot.menu_command("File", "Delete")
        robot.answer("OK to delete file", "Yes")
        wait_for("upload.bin to go from the server",
                 lambda: not os.path.exists(os.path.join(root, "upload.bin")))
        wait_for("upload.bin to leave the list",
                 lambda: "upload.bin" not in robot.item_names(upper_list))
        if not same_file(os.path.join(root, "renamed.bin"), remote_bytes):
            fail("deleting upload.bin touched renamed.bin")

        done(step)
        step = "create folder"
        robot.menu_command("Edit", "Deselect All")
        robot.menu_command("File", "Create Folder...")
        mkdir = robot.dialog("Create new folder")
        robot.fill(mkdir, "New folder:", "made by robot")
        robot.press(mkdir, "Create")
        robot.dialog_gone("Create new folder")
        wait_for("the folder to appear on the server",
                 lambda: os.path.isdir(os.path.join(root, "made by robot")))
        done(step)
    except JourneyFailed as error:
        fail("%s: %s\n  status bar: %s\n  other windows: %s" %
             (step, error, robot.status(), robot.open_windows()))

    if robot.unnamed:
        fail("controls without an accessible name:\n  " + "\n  ".join(robot.unnamed))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trelvo", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("atspi_journeys.py: needs a display and a session bus "
              "(run it under xvfb-run and dbus-run-session)")
        return 1

    def out_of_time(signum, frame):
        raise JourneyFailed("the journeys took longer than %d s" % TOTAL_SECONDS)
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TOTAL_SECONDS)
    work = tempfile.mkdtemp(prefix="trelvo-atspi-")
    started = time.monotonic()
    try:
        journeys(args, work)
    except JourneyFailed as error:
        print("FAIL: %s" % error)
        if args.keep:
            print("work folder kept: %s" % work)
        return 1
    finally:
        signal.alarm(0)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("PASS: download, upload, rename, delete and create folder over AT-SPI in %.1f s" %
          (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
