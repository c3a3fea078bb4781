"""What every journey shares: a private X server with a window manager, the
programs started as scripts/run.sh starts them on a fresh root, input sent
through the X server (xdotool, XTEST), screenshots and pixels read from the
screen (ImageMagick's import), the clipboard (xclip), the store (the registry
hive files, SQLite) and the daily log.

Nothing here calls into the programs' code: a journey sees what a person
sees. Every wait is bounded; a failed step raises JourneyError, and the
session leaves its screenshots, the programs' output and the logs in its
folder under the build folder.
"""

import glob
import os
import re
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import kt_roots  # noqa: E402

BIN = os.environ.get("KT_BIN_DIR", "")
SOURCE = os.environ.get("KT_SOURCE_DIR", "")
OUT_BASE = os.environ.get("KT_JOURNEY_DIR", "")


class JourneyError(Exception):
    pass


def eventually(what, probe, timeout=30.0, interval=0.1):
    """Polls probe() until it returns something true; raises with `what` when
    `timeout` seconds pass first."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise JourneyError("gave up waiting (%.0f s): %s" % (timeout, what))
        time.sleep(interval)


class Image:
    """A screenshot as RGB bytes (read from ImageMagick's PPM)."""

    def __init__(self, data):
        # P6\n<w> <h>\n<max>\n<bytes>
        parts = data.split(b"\n", 3)
        if parts[0] != b"P6" or parts[2] != b"255":
            raise JourneyError("not an 8-bit PPM picture")
        header = parts[1].split()
        if len(header) == 2:
            self.width, self.height = int(header[0]), int(header[1])
            self.pixels = parts[3]
        else:  # width, height and max on one line
            self.width, self.height = int(header[0]), int(header[1])
            self.pixels = data.split(b"\n", 2)[2]

    def colours(self, x0, y0, x1, y1):
        """The set of colours in the rectangle [x0, x1) x [y0, y1)."""
        seen = set()
        for y in range(max(0, y0), min(self.height, y1)):
            row = y * self.width * 3
            for x in range(max(0, x0), min(self.width, x1)):
                i = row + x * 3
                seen.add(bytes(self.pixels[i:i + 3]))
        return seen

    def region(self, x0, y0, x1, y1):
        """The pixels of the rectangle [x0, x1) x [y0, y1) as bytes, row by
        row (for comparing one picture of a place with another)."""
        x0, x1 = max(0, x0), min(self.width, x1)
        return b"".join(self.pixels[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
                        for y in range(max(0, y0), min(self.height, y1)))

    def count(self, colour, x0=0, y0=0, x1=None, y1=None):
        """How many pixels of the rectangle have `colour` (r, g, b)."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        want = bytes(colour)
        n = 0
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.pixels[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            for i in range(0, len(row), 3):
                if row[i:i + 3] == want:
                    n += 1
        return n


class Session:
    """One journey's X server, window manager, root and programs."""

    def __init__(self, name, accessible=False):
        if not BIN or not SOURCE or not OUT_BASE:
            raise JourneyError("KT_BIN_DIR, KT_SOURCE_DIR and KT_JOURNEY_DIR must be set")
        self.name = name
        self.out = os.path.join(OUT_BASE, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.tmp = tempfile.mkdtemp(prefix="ktjourney-")
        self.root = os.path.join(self.tmp, "root")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.root)
        os.makedirs(self.home)
        self.shot_number = 0
        self.accessible = accessible
        self.procs = []  # (name, Popen) of what the session started itself
        self.xvfb = None
        self.wm = None
        self.run = None
        self.run_count = 0
        self.display = None
        self.env = dict(os.environ)
        self.env.update({
            "KELTRANE_ROOT": self.root,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "0",
            "NO_AT_BRIDGE": "1",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        # Every program of the journey puts each write to the store outside
        # a person's edit (a fault of the program) into a file here; close()
        # fails the journey on any.
        self.faults = os.path.join(self.tmp, "faults")
        os.makedirs(self.faults)
        self.env["KELTRANE_TEST_FAULTS"] = self.faults

    # --- the X server and the window manager --------------------------------

    def start_x(self, width=1280, height=1024):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            # Only the abstract socket of the journey's own network: no
            # socket file in /tmp/.X11-unix that a neighbour's server of the
            # same number would share. The number is chosen by that socket,
            # so journeys in their own networks all take :0; -nolock keeps
            # them off the /tmp lock file of :0 that only one could hold
            # (root in the journey's namespace may give it). The number is
            # the journey's own all the same: the server compiles its
            # keymap into a file named after it in a folder every journey
            # shares, and two servers of :0 starting at once spoilt each
            # other's ("XKB: Failed to compile keymap").
            ["Xvfb", ":%d" % (100 + os.getpid() % 30000), "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
             "-nolisten", "unix", "-nolock", "-noreset"],
            pass_fds=(w,), stdout=open(os.path.join(self.out, "xvfb.log"), "wb"), stderr=subprocess.STDOUT,
            env=self.env)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise JourneyError("Xvfb named no display")
            chunk = os.read(r, 16)
            if not chunk:
                raise JourneyError("Xvfb ended before it named its display")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=open(os.path.join(self.out, "openbox.log"), "wb"),
                                   stderr=subprocess.STDOUT)
        # The window manager runs once it names itself on the root window.
        eventually("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.sh(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False), 30)
        if self.accessible:
            self.start_accessibility()

    def restart_x(self, width, height):
        """The X server and the window manager again on a screen of another
        size (the programs stopped first); the root and the store stay."""
        for p in (self.wm, self.xvfb):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.wm = self.xvfb = None
        self.start_x(width, height)

    def start_accessibility(self):
        """A D-Bus session bus of the journey's own with the accessibility
        bus started on it before any program: the programs then publish
        their windows' texts (AT-SPI), which texts() reads."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                                "--address=unix:tmpdir=%s" % self.tmp], env=self.env, stdout=subprocess.PIPE,
                               stderr=open(os.path.join(self.out, "dbus.log"), "wb"), start_new_session=True)
        self.procs.append(("dbus-daemon", bus))
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise JourneyError("dbus-daemon named no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.sh(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.a11y.Bus.GetAddress"])
        self.env.update({"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})

    def texts(self, pattern):
        """What the visible windows titled /pattern/ show as text: the names
        and texts of their accessible objects (labels, buttons, fields, menu
        and list items), the window's title first. Needs a session made
        with accessible=True."""
        r = subprocess.run([dbus_python(), os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_texts.py"),
                            pattern], env=self.env, capture_output=True, timeout=60)
        if r.returncode != 0:
            raise JourneyError("no texts of /%s/: %s" % (pattern, r.stderr.decode(errors="replace").strip()))
        found = []
        for line in r.stdout.decode(errors="replace").splitlines():
            parts = line.split("\t")
            found += [p for p in parts[1:] if p.strip()]
        return found

    # --- the programs ---------------------------------------------------------

    def start_programs(self):
        """scripts/run.sh on the session's root: the default definition loaded
        into an empty store, the service and the console started; its main
        frame once the console shows its workspaces (until then the commands
        that act on a workspace are off, and a key on their menu items does
        nothing, as it does for a person)."""
        mark = len(self.log_lines())
        self.run_count += 1
        log = open(os.path.join(self.out, "run-%d.log" % self.run_count), "wb")
        self.run = subprocess.Popen(["bash", os.path.join(SOURCE, "scripts/run.sh"), os.path.dirname(BIN)],
                                    cwd=SOURCE, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        frame = self.main_window(60)
        self.wait_log(r"\d View: \d+ workspaces shown, ", 90, after=mark)
        return frame

    def prepare_store(self, home=None):
        """What scripts/run.sh does before it starts the programs: the default
        definition loaded into the root's store, the script test objects
        registered. With `home`, the store names that folder as HomePath
        before the definition is loaded, so that its paths ("{HomePath}...",
        the check script's) are taken in that folder, as a load into a
        store with that home takes them."""
        if home is not None:
            store_with_home(self.root, home)
        self.sh([os.path.join(BIN, "default_layout"), "load", os.path.join(SOURCE, "examples/default.ktd")])
        self.sh([os.path.join(BIN, "ktregsvr"), os.path.join(BIN, "libQuorvixObject.so")])

    def start(self, name, program, args=(), env=None):
        """A program of the build started on its own, as the desktop starts it
        (no terminal: its output goes to a file of the session's folder).
        Stopped by close() after the programs started before it."""
        out = open(os.path.join(self.out, "%s.log" % name), "ab")
        p = subprocess.Popen([os.path.join(BIN, program)] + list(args), env=env or self.env, stdout=out,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.procs.append((name, p))
        return p

    def start_console(self, env=None, timeout=60):
        """The console started on its own (as the desktop entry starts it);
        its main frame."""
        self.start("Keltrane", "Keltrane", env=env)
        return self.main_window(timeout)

    def output(self, name):
        """What a program started by start() has written so far."""
        path = os.path.join(self.out, "%s.log" % name)
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")

    def main_window(self, timeout=30):
        """The console's main frame: its largest window titled "Keltrane"."""
        def probe():
            frames = self.windows("^Keltrane$")
            if not frames:
                return None
            sizes = {w: self.geometry(w, check=False) for w in frames}
            sizes = {w: g for w, g in sizes.items() if g is not None and g[2] > 400}
            return max(sizes, key=lambda w: sizes[w][2] * sizes[w][3]) if sizes else None
        return eventually("the console's main frame", probe, timeout)

    def children(self):
        """The pids of the programs run.sh started, by program name."""
        found = {}
        if self.run is None:
            return found
        try:
            with open("/proc/%d/task/%d/children" % (self.run.pid, self.run.pid)) as f:
                pids = [int(p) for p in f.read().split()]
        except OSError:
            return found
        for pid in pids:
            try:
                with open("/proc/%d/comm" % pid) as f:
                    found[f.read().strip()] = pid
            except OSError:
                pass
        return found

    def console_pid(self):
        return self.children().get("Keltrane")

    def stop_programs(self, timeout=30):
        """Ctrl-C's path of run.sh: the console stops, then the service."""
        if self.run is None:
            return None
        programs = list(self.children().values())
        if self.run.poll() is None:
            os.kill(self.run.pid, signal.SIGTERM)
        try:
            rc = self.run.wait(timeout)
            # run.sh ends once it has signalled the service; the service
            # itself may still be on its way out.
            eventually("the programs to end", lambda: not any(alive(p) for p in programs), timeout)
        except (subprocess.TimeoutExpired, JourneyError):
            # Where each program that did not end waits (run.sh too): its
            # threads' stacks, into the session's folder beside its logs.
            for p in programs + [self.run.pid]:
                if alive(p):
                    self.record_stacks(p)
            for p in programs:
                if alive(p):
                    os.kill(p, signal.SIGKILL)
            if self.run.poll() is None:
                os.kill(self.run.pid, signal.SIGKILL)
            self.run.wait()
            self.run = None
            raise JourneyError("the programs did not stop within %d s of SIGTERM" % timeout)
        self.run = None
        return rc

    def record_stacks(self, pid):
        """Every thread's stack of a program that is still running, written
        to stacks-<program>-<pid>.txt in the session's folder (gdb attaches
        for a moment; without gdb, the kernel's stacks only)."""
        try:
            with open("/proc/%d/comm" % pid) as f:
                name = f.read().strip()
        except OSError:
            return None
        path = os.path.join(self.out, "stacks-%s-%d.txt" % (name, pid))
        with open(path, "wb") as out:
            if shutil.which("gdb"):
                try:
                    subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                                    "-ex", "thread apply all bt"], stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, timeout=120)
                except subprocess.TimeoutExpired:
                    out.write(b"gdb did not finish within 120 s\n")
            for stack in sorted(glob.glob("/proc/%d/task/*/stack" % pid)):
                try:
                    with open(stack, "rb") as f:
                        out.write(("\n== %s\n" % stack).encode() + f.read())
                except OSError:
                    pass
        return path

    def close(self):
        """Stops everything the session started, keeps the logs. Raises
        JourneyError (after all of it is stopped) when the programs did not
        stop within their bound: a hang on the way out is a failure."""
        failure = None
        try:
            self.stop_programs()
        except JourneyError as e:
            failure = e
        for name, p in reversed(self.procs):
            if name == "dbus-daemon" and p.poll() is None:
                # With the services it started (the accessibility bus and
                # registry), in its own process group.
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except OSError:
                    pass
        for p in [p for _, p in reversed(self.procs)] + [self.wm, self.xvfb]:
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for path in glob.glob(os.path.join(self.root, "appdata/Keltrane/Logs/*")):
            shutil.copy(path, self.out)
        faults = sorted(glob.glob(os.path.join(self.faults, "*.fault")))
        if faults and failure is None:
            text = ""
            for path in faults:
                with open(path, errors="replace") as f:
                    text += "process %s:\n%s" % (os.path.basename(path).split(".")[0], f.read())
            failure = JourneyError("a program wrote to the store outside a person's edit on its interface thread "
                                   "(a fault of the program):\n" + text)
        # The root with its runtime folder, once its log writer has seen
        # the root go.
        kt_roots.remove_roots(self.tmp, env=self.env, wait_s=10)
        if failure is not None:
            raise failure

    # --- commands -------------------------------------------------------------

    def sh(self, args, check=True, timeout=30, input=None):
        try:
            r = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout, input=input)
        except subprocess.TimeoutExpired:
            raise JourneyError("%s did not finish within %d s" % (args[0], timeout))
        if check and r.returncode != 0:
            raise JourneyError("%s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    def xdo(self, *args, check=True):
        return self.sh(["xdotool"] + [str(a) for a in args], check=check)

    # --- windows --------------------------------------------------------------

    def all_windows(self):
        """Every visible top-level window (by class: a window with an empty
        name still has one)."""
        found = set()
        for by in ("--class", "--name"):
            out = self.sh(["xdotool", "search", "--onlyvisible", by, "."], check=False)
            found.update(int(w) for w in out.split())
        return sorted(found)

    def windows(self, pattern):
        """Visible windows whose title (as the window manager shows it)
        matches the regular expression."""
        return [w for w in self.all_windows() if re.search(pattern, self.title(w))]

    def title(self, win):
        return self.xdo("getwindowname", win, check=False).strip()

    def wait_window(self, pattern, timeout=30):
        """The window titled /pattern/ once it is mapped and painted (its
        picture the same twice in a row)."""
        ids = eventually("a window titled /%s/" % pattern, lambda: self.windows(pattern), timeout)
        self.settle(ids[-1])
        return ids[-1]

    def settle(self, win=None, region=None, timeout=10):
        """Waits until the window (or the screen) shows the same picture
        twice in a row, 0.2 s apart: what it opened or changed is drawn.
        `region` (x0, y0, x1, y1, of the window) looks at that part alone.
        A window whose content keeps moving (a live graph) has its bound:
        True when it settled, False when it still moved then."""
        def picture():
            try:
                image = self.grab(win)
            except JourneyError:
                return None
            return image.region(*region) if region else image.pixels
        deadline = time.monotonic() + timeout
        last = picture()
        while time.monotonic() < deadline:
            time.sleep(0.2)
            now = picture()
            if now is not None and now == last:
                return True
            last = now
        return False

    def popup_kind(self, win):
        """What a window on the root itself is: "popup" for a program's
        pop-up (a window that is not managed, lies on the root and carries
        its program's class: menus, drop-down lists), "tip" for a tooltip,
        "" for anything else (the window manager's own windows and frames).
        Kept per window: a window keeps its kind."""
        if not hasattr(self, "_kinds"):
            self._kinds = {}
        if win not in self._kinds:
            r = subprocess.run(["xprop", "-id", str(win), "WM_CLASS", "_NET_WM_WINDOW_TYPE"], env=self.env,
                               capture_output=True, timeout=30)
            if r.returncode != 0:
                return ""  # gone meanwhile
            out = r.stdout.decode(errors="replace")
            if "WM_CLASS(STRING) =" not in out:
                kind = ""
            elif "_NET_WM_WINDOW_TYPE_TOOLTIP" in out:
                kind = "tip"
            else:
                kind = "popup"
            self._kinds[win] = kind
        return self._kinds[win]

    def popups(self):
        """The pop-ups shown now (menus, drop-down lists)."""
        out = self.sh(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "^"], check=False)
        return {int(w) for w in out.split() if self.popup_kind(int(w)) == "popup"}

    def wait_popup(self, before, what, timeout=20):
        """A pop-up not in `before` is shown (mapped: the program has opened
        it, and keys go to it from then on); returns it."""
        def probe():
            new = self.popups() - before
            return max(new) if new else None
        try:
            return eventually(what, probe, timeout)
        except JourneyError as e:
            self.shot("no pop-up")
            out = self.sh(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "^"], check=False)
            shown = ["%s %r %r" % (w, self.popup_kind(int(w)), self.title(w)) for w in out.split()]
            raise JourneyError("%s; the windows shown: %s" % (e, "; ".join(shown)))

    def wait_gone(self, win, timeout=15):
        eventually("window %d to close" % win, lambda: win not in self.all_windows(), timeout)

    def geometry(self, win, check=True):
        """(x, y, width, height) of the window on the screen; None for a
        window that is gone when `check` is false."""
        out = self.xdo("getwindowgeometry", "--shell", win, check=check)
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if "X" not in v:
            return None
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def activate(self, win):
        # The window manager raises and focuses it; keys then go to it.
        self.xdo("windowactivate", "--sync", win, check=False)
        eventually("window %d to have the focus" % win,
                   lambda: self.xdo("getactivewindow", check=False).strip() == str(win), 10)

    def key(self, win, *keys):
        """Keys to the window (activated first), one after the other. A key
        that opens a menu (Alt and a letter: the menu bar's menu; Right or
        Left while a menu is open: a sub-menu or the next menu) is followed
        by the next key only once the menu shows: a key sent before it would
        go to whatever has the keys then."""
        if win is not None:
            self.activate(win)
        for i, k in enumerate(keys):
            opens = re.fullmatch(r"alt\+[A-Za-z0-9]", k, re.IGNORECASE) is not None
            before = self.popups() if opens or i + 1 < len(keys) else set()
            opens = opens or (bool(before) and k in ("Right", "Left"))
            self.xdo("key", k)
            if opens and i + 1 < len(keys):
                self.wait_popup(before, "the menu opened by %s (keys %s)" % (k, " ".join(keys)))

    def click_at(self, x, y, button=1, double=False):
        """A click at a point of the screen. A click on a window other than
        the one that has the keys gives it the keys (the window manager's
        click to focus): the click returns once it has them, so that keys
        typed next reach it (a modal window's owner passes them on to its
        modal window instead)."""
        self.xdo("mousemove", "--sync", x, y)
        under = self.window_at_pointer()
        before = self.active_window()
        self.xdo("click", "--repeat", 2 if double else 1, button)
        if under is None or under == before or under not in self.managed():
            return
        try:
            eventually("the clicked window to have the keys",
                       lambda: self.active_window() in (under,) or self.active_window() != before, 10, 0.05)
        except JourneyError:
            pass  # a window that takes no focus (the window manager's choice)

    def button_enabled(self, x, y):
        """True when the push button whose middle is at (x, y) on the screen
        is enabled: its text is drawn dark (a disabled one greys it)."""
        image = self.grab()
        for yy in range(y - 7, y + 8):
            row = image.region(x - 30, yy, x + 30, yy + 1)
            if any(max(row[i:i + 3]) < 90 for i in range(0, len(row), 3)):
                return True
        return False

    def click_button(self, x, y, what="the button"):
        """A click on the push button at (x, y) once it is enabled: a page
        enables its buttons when what they need is done (a test of the
        host answered, an object picked)."""
        eventually("%s to be enabled" % what, lambda: self.button_enabled(x, y), 60, 0.2)
        self.click_at(x, y)

    def popup_at(self, x, y, button=1):
        """A click that opens a pop-up (a drop-down list, a context menu);
        returns once the pop-up shows."""
        before = self.popups()
        self.click_at(x, y, button)
        return self.wait_popup(before, "a pop-up opened by the click at (%d, %d)" % (x, y))

    def window_at_pointer(self):
        out = self.xdo("getmouselocation", "--shell", check=False)
        m = re.search(r"WINDOW=(\d+)", out)
        return int(m.group(1)) if m else None

    def managed(self):
        """The windows the window manager manages (_NET_CLIENT_LIST)."""
        out = self.sh(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def sheet_button(self, sheet, which, changes=True):
        """A wizard sheet's button (its bottom row, placed from the sheet's
        right edge): "back", "next" (Next and Finish) or "cancel". Returns
        once the sheet shows what the button did: another page, drawn (its
        picture above the buttons changed and then still), or the sheet
        gone (Finish, Cancel). `changes`=False for a click that may leave
        the page as it is."""
        x, y, w, h = self.geometry(sheet)
        page = (0, 0, w, h - 60)
        offset = {"back": 230, "next": 145, "cancel": 60}[which]
        before = self.grab(sheet).region(*page) if changes else None
        self.click_button(x + w - offset, y + h - 40, which.capitalize())
        if not changes:
            return

        def moved():
            if sheet not in self.all_windows():
                return "gone"
            try:
                return self.grab(sheet).region(*page) != before
            except JourneyError:
                return "gone"
        if eventually("the sheet to show what %s did" % which.capitalize(), moved, 30, 0.1) != "gone":
            self.settle(sheet, page)

    def white_from(self, image, x0, x1, y0, y1, least):
        """The first screen line from y0 down (before y1) that starts `least`
        lines in a row whose pixels in [x0, x1) are all white; None when
        there is none."""
        white = b"\xff" * 3 * (x1 - x0)
        run = 0
        for y in range(max(0, y0), min(image.height, y1)):
            start = (y * image.width + x0) * 3
            run = run + 1 if image.pixels[start:start + len(white)] == white else 0
            if run == least:
                return y - least + 1
        return None

    def canvas_origin(self, frame):
        """(x, y) of the top left corner of the shown workspace's canvas on
        the screen, where the frame's tool bar rows and the workspace tabs
        end, as it shows: the first of ten white lines on the frame's left
        below them. The canvas's points are aimed from there."""
        def probe():
            fx, fy, fw, fh = self.geometry(frame)
            top = self.white_from(self.grab(), fx + 40, fx + 80, fy, fy + fh // 2, 10)
            return None if top is None else (fx, top)
        # The canvas is drawn once the console has loaded its workspace.
        return eventually("the workspace canvas on the frame's left", probe, 60, 0.25)

    def wait_blank_canvas(self, frame, timeout=30):
        """Waits until the shown workspace is a blank one (a new workspace's
        canvas: white where the default workspace draws its graphs)."""
        def probe():
            cx, cy = self.canvas_origin(frame)
            image = self.grab()
            return image.colours(cx + 20, cy + 10, cx + 420, cy + 260) == {b"\xff\xff\xff"}
        eventually("a blank workspace on the canvas", probe, timeout, 0.25)

    def side_bar_header(self, frame):
        """The screen point of the side bar's grid header (its Properties
        tab shown): just above the grid's first row, the first of six white
        lines on the side bar's column below the frame's tool bar rows and
        the side bar's own buttons. A click there gives the grid the focus
        and picks no row."""
        def probe():
            fx, fy, fw, fh = self.geometry(frame)
            x = fx + fw - 160
            top = self.white_from(self.grab(), x - 15, x + 15, fy, fy + fh // 2, 6)
            return None if top is None else (x, top - 10)
        return eventually("the side bar's grid on the frame's right", probe, 30, 0.25)

    def focus_properties(self, frame, first):
        """The side bar's Properties tab (at its bottom right), then its grid
        focused by a click on its header; returns the grid's rows once their
        first is `first`."""
        fx, fy, fw, fh = self.geometry(frame)
        self.click_at(fx + fw - 61, fy + fh - 57)

        def shown():
            self.click_at(*self.side_bar_header(frame))
            rows = self.grid_rows()
            return rows if rows and rows[0][0] == first else None
        return eventually("the Properties tab to show the %s page" % first.lower(), shown, 15, 0.5)

    def selected_row(self, win, colour=(192, 0, 0), least=60):
        """The screen y of the middle of the grid row shown selected (the
        grids' selection colour) in the window, or None."""
        # The screen, not the window: a window reaching past the screen's edge
        # cannot be read by itself.
        image = self.grab()
        wx, wy, ww, wh = self.geometry(win)
        x0, x1 = max(0, wx), min(image.width, wx + ww)
        # Runs of lines holding the colour; the selection is the run with
        # the most of it (a colour swatch of the same red holds less).
        runs, run = [], None
        for y in range(max(0, wy), min(image.height, wy + wh)):
            n = image.count(colour, x0, y, x1, y + 1)
            if n > least:
                if run is None:
                    run = [y, y, 0]
                    runs.append(run)
                run[1], run[2] = y, run[2] + n
            else:
                run = None
        runs = [r for r in runs if r[1] - r[0] < 40]
        if not runs:
            return None
        best = max(runs, key=lambda r: r[2])
        return (best[0] + best[1]) // 2

    def grid_rows(self, wait=30):
        """The rows of the focused grid as its copy (F11) puts them on the
        clipboard: one list of cells a row. An empty grid copies nothing:
        no rows once `wait` seconds passed without a copy (a grid that may
        be empty yet is asked with a short wait, again and again)."""
        self.clear_clipboard()
        self.xdo("key", "F11")
        try:
            text = eventually("the grid's copy on the clipboard", self.clipboard, wait)
        except JourneyError as e:
            # Said in the journey's output: a grid that should have rows and
            # copied none shows here with what had the keys.
            print("no copy of the grid (%s); the keys went to window %s" % (
                e, self.sh(["xdotool", "getwindowfocus"], check=False).strip()), flush=True)
            return []
        return [line.split("\t") for line in text.splitlines()]

    def select_row(self, index):
        """Selects a row of the focused grid by keys."""
        self.xdo("key", "Home")
        if index:
            self.xdo("key", "--delay", 30, *(["Down"] * index))

    def pick_row(self, win, index):
        """Selects the grid row by keys and clicks it where the screen shows
        it selected."""
        self.select_row(index)
        y = eventually("the selected row on screen", lambda: self.selected_row(win), 10)
        x, _, _, _ = self.geometry(win)
        self.click_at(x + 120, y)

    def wizard_new_snmp_aquirer(self, sheet):
        """On an add wizard's host page: a new aquirer for 127.0.0.1 with
        community "public"."""
        sx, sy, _, _ = self.geometry(sheet)
        self.click_at(sx + 15, sy + 119)
        self.click_at(sx + 370, sy + 146)
        self.xdo("key", "ctrl+a")
        self.xdo("type", "127.0.0.1")
        self.click_at(sx + 370, sy + 174)
        self.xdo("key", "ctrl+a")
        self.xdo("type", "public")

    def browse_to(self, sheet, group, name):
        """On a wizard's SNMP browser page: waits for the walk to list
        `group`, opens it (keypad *) and selects the object `name`."""
        sx, sy, _, _ = self.geometry(sheet)

        def walked():
            self.click_at(sx + 75, sy + 83)
            rows = self.grid_rows(wait=5)
            return rows if any(r[0] == group for r in rows) else None
        rows = eventually("the walk to list the %s group" % group, walked, 60, 1)
        self.pick_row(sheet, [r[0] for r in rows].index(group))
        self.xdo("key", "KP_Multiply")
        seen = []

        def opened():
            seen[:] = [r[0] for r in self.grid_rows()]
            return name in seen
        try:
            eventually("the %s group opened to show %s" % (group, name), opened, 30, 0.5)
        except JourneyError:
            raise JourneyError("the walk shows no %s: %s" % (name, seen))
        self.pick_row(sheet, seen.index(name))

    def box_text(self, win):
        """The text of a message box as its copy (Ctrl+C) puts it on the
        clipboard: title, text and buttons between dashed lines."""
        self.clear_clipboard()
        self.key(win, "ctrl+c")
        return eventually("the box's text on the clipboard", self.clipboard, 10)

    def stacking(self):
        """The managed windows from the bottom to the top, as the window
        manager stacks them (_NET_CLIENT_LIST_STACKING of the root)."""
        out = self.sh(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def active_window(self):
        """The window the window manager gave the focus (_NET_ACTIVE_WINDOW)."""
        out = self.sh(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
        m = re.search(r"0x[0-9a-fA-F]+", out)
        return int(m.group(0), 16) if m else None

    def window_state(self, win):
        """"Normal", "Iconic" or "Withdrawn" (the window's WM_STATE)."""
        out = self.sh(["xprop", "-id", str(win), "WM_STATE"], check=False)
        m = re.search(r"window state: (\w+)", out)
        return m.group(1) if m else None

    def close_window(self, win):
        """The window's close button, as the window manager offers it."""
        # WM_DELETE_WINDOW, as the title bar's close button sends it: openbox
        # sends it to the active window on its close key (Alt+F4).
        self.activate(win)
        self.xdo("key", "alt+F4")

    # --- the screen -----------------------------------------------------------

    def shot(self, label):
        """The whole screen into the session's folder; returns the file."""
        self.shot_number += 1
        path = os.path.join(self.out, "%02d_%s.png" % (self.shot_number, re.sub(r"[^A-Za-z0-9_-]+", "_", label)))
        self.sh(["import", "-display", self.display, "-window", "root", path], check=False, timeout=60)
        return path

    def shot_window(self, win, label):
        """One window alone into the session's folder; returns the file."""
        self.shot_number += 1
        path = os.path.join(self.out, "%02d_%s.png" % (self.shot_number, re.sub(r"[^A-Za-z0-9_-]+", "_", label)))
        self.sh(["import", "-display", self.display, "-window", str(win), path], timeout=60)
        return path

    def status_bar_count(self, frame, colour):
        """Pixels of `colour` in the frame's status bar: its bottom 120 lines,
        which hold the bar's own row and above it the strip of notices, one a
        row or more where a notice wraps."""
        x, y, w, h = self.geometry(frame)
        image = self.grab()
        return image.count(colour, max(0, x), max(0, y + h - 120), min(image.width, x + w),
                           min(image.height, y + h))

    def grab(self, win=None):
        """The window (or the screen) as an Image."""
        target = "root" if win is None else str(win)
        r = subprocess.run(["import", "-display", self.display, "-window", target, "-depth", "8", "ppm:-"], env=self.env,
                           capture_output=True, timeout=60)
        if r.returncode != 0:
            raise JourneyError("no screenshot of %s: %s" % (target, r.stderr.decode(errors="replace")))
        return Image(r.stdout)

    def clipboard(self):
        """What the clipboard holds; "" while it holds what clear_clipboard()
        put there."""
        text = self.sh(["xclip", "-o", "-selection", "clipboard"], check=False, timeout=10)
        return "" if text == getattr(self, "_cleared", None) else text

    def clear_clipboard(self):
        """Puts a mark of the session's own on the clipboard and returns
        once the clipboard holds it. xclip stays to serve it until another
        program takes the clipboard; its claim reaches the X server only as
        its background process runs, which a loaded machine may delay past
        the copy that was to replace it (the copy then lost): so the mark is
        read back before anything is copied."""
        self._clears = getattr(self, "_clears", 0) + 1
        mark = "kj-clipboard-cleared-%d-%d" % (os.getpid(), self._clears)
        p = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], env=self.env, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.communicate(mark.encode(), timeout=10)
        self._cleared = None
        eventually("the clipboard to be cleared", lambda: self.clipboard() == mark, 30, 0.05)
        self._cleared = mark

    # --- the store and the log ------------------------------------------------

    def user_hive(self):
        return os.path.join(self.root, "config", "user.db")

    def reg_values(self, key_path, hive=None):
        """{value name: bytes} of one registry key; {} when it is missing."""
        path = hive or self.user_hive()
        if not os.path.exists(path):
            return {}
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)
        try:
            rows = db.execute("SELECT v.name, v.data FROM vals v JOIN keys k ON v.key = k.id "
                              "WHERE k.path = ? COLLATE NOCASE", (key_path,)).fetchall()
        finally:
            db.close()
        return {name: bytes(data) for name, data in rows}

    def targets(self):
        """The stored target records: {id: record fields}."""
        found = {}
        for name, data in self.reg_values("SOFTWARE\\Keltrane\\Current").items():
            m = re.fullmatch(r"Target(\d+)", name, re.IGNORECASE)
            if m and len(data) >= 3384:
                found[int(m.group(1))] = target_fields(data)
        return found

    def write_string(self, key_path, name, text, hive=None):
        """Sets a string value of the store, as the programs store one (the
        text and a zero byte), while no program runs."""
        path = hive or self.user_hive()
        db = sqlite3.connect(path, timeout=10)
        try:
            key = db.execute("SELECT id FROM keys WHERE path = ? COLLATE NOCASE", (key_path,)).fetchone()
            if key is None:
                raise JourneyError("no key %s in the store" % key_path)
            data = text.encode() + b"\0"
            db.execute("DELETE FROM vals WHERE key = ? AND name = ? COLLATE NOCASE", (key[0], name))
            db.execute("INSERT INTO vals(key, name, type, data) VALUES(?, ?, 1, ?)", (key[0], name, data))
            db.commit()
        finally:
            db.close()

    def write_dword(self, key_path, name, value, hive=None):
        """Sets a number value of the store (REG_DWORD, four bytes little
        endian), while no program runs."""
        path = hive or self.user_hive()
        db = sqlite3.connect(path, timeout=10)
        try:
            key = db.execute("SELECT id FROM keys WHERE path = ? COLLATE NOCASE", (key_path,)).fetchone()
            if key is None:
                raise JourneyError("no key %s in the store" % key_path)
            db.execute("DELETE FROM vals WHERE key = ? AND name = ? COLLATE NOCASE", (key[0], name))
            db.execute("INSERT INTO vals(key, name, type, data) VALUES(?, ?, 4, ?)",
                       (key[0], name, struct.pack("<I", value)))
            db.commit()
        finally:
            db.close()

    def log_lines(self):
        lines = []
        for path in sorted(glob.glob(os.path.join(self.root, "appdata/Keltrane/Logs/log*.txt"))):
            with open(path, "rb") as f:
                lines += f.read().decode("latin-1").splitlines()
        return lines

    def wait_log(self, pattern, timeout=30, after=0):
        """The first log line (from index `after`) matching the regular
        expression."""
        def probe():
            for line in self.log_lines()[after:]:
                if re.search(pattern, line):
                    return line
            return None
        return eventually("a log line /%s/" % pattern, probe, timeout)


def dbus_python():
    """A Python that has the dbus module (Debian's python3-dbus): this one,
    else the system's."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import dbus"], capture_output=True).returncode == 0:
            return candidate
    raise JourneyError("no Python with the dbus module (python3-dbus)")


def store_with_home(root, home):
    """The user's store of a root as the programs leave it after their first
    start: HomePath under App names `home`, nothing else stored."""
    folder = os.path.join(root, "config")
    os.makedirs(folder, exist_ok=True)
    db = sqlite3.connect(os.path.join(folder, "user.db"))
    try:
        db.executescript(
            "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
            " path TEXT NOT NULL COLLATE NOCASE UNIQUE);"
            "CREATE INDEX keys_parent ON keys(parent);"
            "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
            " data BLOB NOT NULL, PRIMARY KEY(key, name));")
        for row in ((1, 0, "", ""), (2, 1, "SOFTWARE", "SOFTWARE"), (3, 2, "Keltrane", "SOFTWARE\\Keltrane"),
                    (4, 3, "App", "SOFTWARE\\Keltrane\\App")):
            db.execute("INSERT INTO keys VALUES(?, ?, ?, ?)", row)
        db.execute("INSERT INTO vals VALUES(4, 'HomePath', 1, ?)", (home.encode() + b"\0",))
        db.commit()
    finally:
        db.close()


def row_index(rows, label):
    labels = [r[0] for r in rows]
    if label not in labels:
        raise JourneyError("no row %r in %s" % (label, labels))
    return labels.index(label)


def row_value(rows, label):
    return rows[row_index(rows, label)][1]


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def text_field(data, offset, width):
    raw = data[offset:offset + width]
    return raw.split(b"\0", 1)[0].decode("latin-1")


def target_fields(data):
    """The fields of a stored target record that the journeys read."""
    return {
        "source": data[14],
        "timeout": struct.unpack_from("<i", data, 20)[0],
        "refresh": struct.unpack_from("<i", data, 24)[0],
        "host": text_field(data, 52, 255),
        "oid": text_field(data, 817, 255),
        "title": text_field(data, 3217, 151),
    }


def enter_private_network():
    """Runs the journey again inside a network namespace of its own, whose
    loopback only it uses: its snmpd and mail peer take their standard ports
    (161, 25) on 127.0.0.1 beside other journeys, and nothing the programs
    send leaves it. Root makes it with `unshare -n`, another user with a user
    namespace (`unshare -rn`)."""
    if os.environ.get("KT_JOURNEY_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    env = dict(os.environ, KT_JOURNEY_NETNS="1")
    flags = ["-n"] if os.geteuid() == 0 else ["-rn"]
    try:
        tried = subprocess.run(["unshare"] + flags + ["true"], capture_output=True, timeout=30)
        why = tried.stderr.decode(errors="replace").strip() if tried.returncode != 0 else None
    except (OSError, subprocess.TimeoutExpired) as e:
        why = str(e)
    if why is not None:
        skip("this machine makes no network namespace (unshare %s: %s)" % (" ".join(flags), why or "failed"))
    sys.exit(subprocess.run(["unshare"] + flags + ["--", sys.executable] + sys.argv, env=env).returncode)


def journey_name():
    return os.path.splitext(os.path.basename(sys.argv[0]))[0]


def record_result(text):
    """One line for the journeys' summary (build/journeys/results/<journey>.txt),
    which `make test` prints after the test run: passed, failed and why, or
    skipped and why."""
    if not OUT_BASE:
        return
    folder = os.path.join(OUT_BASE, "results")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, journey_name() + ".txt"), "w") as f:
        f.write("%s: %s\n" % (journey_name(), text))


def skip(why):
    """Ends the journey as skipped (CTest's SKIP_RETURN_CODE 77), saying why
    in its output and in the summary."""
    print("SKIP: %s" % why)
    print("SKIP: %s" % why, file=sys.stderr)
    record_result("skipped: " + why)
    sys.exit(77)


class SnmpAgent:
    """snmpd on 127.0.0.1:161 of the journey's network, community "public",
    its configuration and log in a folder of its own; the agent's own groups
    (system, interfaces, ...) as snmpd serves them."""

    def __init__(self, session, extra=""):
        self.session = session
        self.dir = os.path.join(session.tmp, "snmpd")
        os.makedirs(os.path.join(self.dir, "persist"), exist_ok=True)
        with open(os.path.join(self.dir, "snmpd.conf"), "w") as f:
            f.write("rocommunity public 127.0.0.0/8\n" + extra)
        self.log = os.path.join(session.out, "snmpd.log")
        env = dict(session.env, SNMP_PERSISTENT_DIR=os.path.join(self.dir, "persist"), SNMPCONFPATH=self.dir,
                   MIBS="")
        self.proc = subprocess.Popen(
            ["/usr/sbin/snmpd", "-f", "-Lf", self.log, "-C", "-c", os.path.join(self.dir, "snmpd.conf"), "-p",
             os.path.join(self.dir, "snmpd.pid"), "-M", self.dir, "-m", "", "udp:127.0.0.1:161"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.procs.append(("snmpd", self.proc))
        eventually("snmpd to listen", lambda: os.path.exists(self.log) and "NET-SNMP version" in open(self.log).read(),
                   15)

    def get(self, oid):
        """The agent's own integer value of `oid` (numeric), as snmpget with
        community "public" reads it; every call is one request the agent
        counts."""
        r = subprocess.run(["snmpget", "-v2c", "-c", "public", "-t", "3", "-r", "1", "-Oqv", "127.0.0.1", oid],
                           env=dict(self.session.env, MIBS=""), capture_output=True, timeout=30)
        text = r.stdout.decode(errors="replace").strip()
        if r.returncode != 0 or not text.split() or not text.split()[0].isdigit():
            raise JourneyError("snmpget %s: %s %s" % (oid, text, r.stderr.decode(errors="replace").strip()))
        return int(text.split()[0])


def run_journey(name, body, accessible=False):
    """Runs body(session) with an X server and reports the result as the exit
    code CTest reads. `accessible`: the programs publish their windows'
    texts (Session.texts)."""
    enter_private_network()
    session = Session(name, accessible)
    failure = None
    try:
        session.start_x()
        body(session)
    except Exception as e:  # noqa: BLE001 - every failure is reported the same way
        failure = e
        try:
            session.shot("failure")
        except Exception:  # noqa: BLE001
            pass
        import traceback
        traceback.print_exc()
    finally:
        try:
            session.close()
        except JourneyError as e:
            # A stop past its bound fails the journey, also after a failure.
            failure = e if failure is None else JourneyError("%s\n%s" % (failure, e))
    print("screenshots and logs: %s" % session.out)
    if failure is not None:
        print("JOURNEY %s FAILED: %s" % (name, failure), file=sys.stderr)
        record_result("failed: " + str(failure).splitlines()[0])
        sys.exit(1)
    record_result("passed")
    sys.exit(0)
