"""Follow the log: lines logged by another program through the logging
client reach the bottom bar's log list and the Log Viewer while a person
has clicked a row of each. The click scrolls nothing sideways, and past each
list's cap (1023 rows in the bar, 5000 in the viewer) the list still shows
its newest rows with the "!" column in view: the last lines are Error lines
(a red star) after thousands of Info lines (a blue "i"), so the level icons
on the screen tell which rows are shown."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

# The level icons' fill colours (the icon's middle is this colour exactly).
INFO_BLUE = (0, 90, 220)
WARNING_ORANGE = (255, 140, 0)
ERROR_RED = (230, 0, 0)
DEBUG_GREEN = (0, 150, 40)
ICONS = (INFO_BLUE, WARNING_ORANGE, ERROR_RED, DEBUG_GREEN)
# The newest lines, all Error lines: more than either list shows at once.
NEWEST_ERRORS = 80


class Logger:
    """tests' logapp joined to the programs' app table: logs lines through
    the core library's logging client, as the programs do."""

    def __init__(self, s):
        self.proc = subprocess.Popen([os.path.join(kj.BIN, "logapp"), "7f1"], env=s.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        s.procs.append(("logapp", self.proc))
        deadline = time.monotonic() + 60
        while True:
            line = self.proc.stdout.readline().decode(errors="replace").strip()
            if line == "ready":
                break
            if not line and self.proc.poll() is not None or time.monotonic() > deadline:
                raise kj.JourneyError("logapp did not join the programs' app table (%r)" % line)

    def log(self, lines):
        """Logs (level, text) pairs, one after the other; returns once each
        was handed to the logging client."""
        self.proc.stdin.write("".join("log %d %s\n" % (level, text) for level, text in lines).encode())
        self.proc.stdin.flush()
        for _ in lines:
            if self.proc.stdout.readline().decode(errors="replace").strip() != "logged":
                raise kj.JourneyError("logapp stopped logging")


def icon_counts(image, box):
    """Pixels of each level icon's colour in the box (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = box
    return {c: image.count(c, x0, y0, x1, y1) for c in ICONS}


def top_icon_row(image, box):
    """The screen y of the middle of the topmost level icon in the box, or
    None."""
    x0, y0, x1, y1 = box
    for y in range(max(0, y0), min(image.height, y1)):
        if any(image.count(c, x0, y, x1, y + 1) for c in ICONS):
            return y + 5
    return None


def follow(s, logger, name, strip, click_x, lines):
    """Clicks the newest row's Message cell of the list whose "!" column lies
    in `strip` (x0, y0, x1, y1 on the screen), logs `lines` Info lines then
    NEWEST_ERRORS Error lines, and checks the list where the screen shows it.
    Returns the failures."""
    failures = []
    y = kj.eventually("the %s to show level icons" % name, lambda: top_icon_row(s.grab(), strip), 30, 0.5)
    s.click_at(click_x, y)
    # Past the double-click time, when Qt's own scroll to a clicked row
    # comes.
    time.sleep(1.5)
    s.shot("%s row clicked" % name)
    if not any(icon_counts(s.grab(), strip).values()):
        failures.append("a click on a Message cell of the %s scrolled its \"!\" column out of view" % name)
    count = lines - NEWEST_ERRORS
    logger.log([(1, "%s follow %d" % (name, i)) for i in range(count)] +
               [(3, "%s follow %d" % (name, i)) for i in range(count, lines)])
    s.wait_log(r"%s follow %d$" % (name, lines - 1), 60)

    # The list caught up once its picture holds still.
    def settled():
        first = s.grab().region(*strip)
        time.sleep(1)
        return s.grab().region(*strip) == first
    kj.eventually("the %s to settle after %d lines" % (name, lines), settled, 60, 0.5)
    s.shot("%s after %d lines" % (name, lines))
    seen = icon_counts(s.grab(), strip)
    # The running system logs Info lines of its own meanwhile (an alarm's
    # status change), which are newest rows too: the newest Error lines must
    # show and outnumber any Info row; a view left on the older rows shows
    # Info icons only.
    if seen[ERROR_RED] == 0 or seen[INFO_BLUE] > seen[ERROR_RED]:
        failures.append("after %d lines the %s does not show its newest rows with their icons (icon pixels: %d red "
                        "of the newest Error lines, %d blue of older Info lines)"
                        % (lines, name, seen[ERROR_RED], seen[INFO_BLUE]))
    return failures


def journey(s):
    frame = s.start_programs()
    s.shot("console started")
    logger = Logger(s)
    logger.log([(1, "follow seed %d" % i) for i in range(30)])
    s.wait_log(r"follow seed 29$", 30)
    failures = []
    fx, fy, fw, fh = s.geometry(frame)

    # The bottom bar: its "Logs" tab (on the bar's left edge, under the
    # "Alarms" tab), then its list past its cap of 1023 rows.
    s.activate(frame)
    s.click_at(fx + 26, fy + fh - 89)
    # The list's "!" column, under its header; the Message column from 300
    # pixels on.
    bar_strip = (fx + 41, fy + fh - 175, fx + 61, fy + fh - 60)
    failures += follow(s, logger, "bottom bar", bar_strip, fx + 641, 1100)

    # Aquirer > Logs: the Log Viewer past its cap of 5000 rows.
    s.key(frame, "alt+q", "g")
    viewer = s.wait_window("^Log Viewer$")
    vx, vy, vw, vh = s.geometry(viewer)
    # Its list's "!" column, under the tool bar (whose level buttons show
    # the same colours) and the list's header.
    viewer_strip = (vx + 2, vy + 30, vx + 24, vy + vh - 52)
    failures += follow(s, logger, "Log Viewer", viewer_strip, vx + vw - 80, 5200)
    s.close_window(viewer)
    s.wait_gone(viewer)
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("follow_log", journey)
