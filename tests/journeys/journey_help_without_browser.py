"""Help on a desktop without a browser: xdg-open is there but finds no
browser (the PATH holds xdg-open alone). Help > Help Manual shows the
manual's start page in the console's own window, with its pictures, and its
links lead to the other pages."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402


def picture_colours(path):
    """The colours of a PNG picture that cover at least 1 % of it (read
    through ImageMagick)."""
    r = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=60, check=True)
    image = kj.Image(r.stdout)
    counts = {}
    for i in range(0, len(image.pixels), 3):
        c = bytes(image.pixels[i:i + 3])
        counts[c] = counts.get(c, 0) + 1
    least = image.width * image.height // 100
    return {c for c, n in counts.items() if n >= least}


def journey(s):
    s.prepare_store()
    s.start("KeltraneService", "KeltraneService", ["/debug"])
    only = os.path.join(s.tmp, "path")
    os.makedirs(only)
    os.symlink("/usr/bin/xdg-open", os.path.join(only, "xdg-open"))
    frame = s.start_console(env=dict(s.env, PATH=only))
    s.shot("console_started")
    before = set(s.all_windows())
    s.key(frame, "alt+h", "Return")
    viewer = kj.eventually("the manual in a window",
                           lambda: [w for w in s.windows("^Getting started - Keltrane$") if w not in before], 30)[-1]
    s.activate(viewer)
    s.shot_window(viewer, "manual_start_page")
    s.shot("manual_start_page_screen")
    # The page shows its first picture (the main frame), somewhere below
    # the list of pages: its main colours come on the window as the page is
    # paged down.
    wanted = picture_colours(os.path.join(BIN_HELP, "images", "main-frame.png"))

    def picture_shown():
        image = s.grab(viewer)
        seen = image.colours(0, 0, image.width, image.height)
        return len(wanted & seen) >= max(3, len(wanted) * 2 // 3)
    for _ in range(6):
        if picture_shown():
            break
        s.key(viewer, "Next")
    if not picture_shown():
        s.shot_window(viewer, "manual_picture_missing")
        raise kj.JourneyError("the start page shows no picture (colours %s)" % sorted(c.hex() for c in wanted))
    s.shot_window(viewer, "manual_picture")
    # The second link of the page list: the workspaces page.
    s.key(viewer, "ctrl+Home", "Tab", "Tab", "Return")
    kj.eventually("the workspaces page", lambda: s.title(viewer) not in ("Getting started - Keltrane", ""), 15)
    s.shot_window(viewer, "manual_second_page")
    title = s.title(viewer)
    if not title.endswith(" - Keltrane"):
        raise kj.JourneyError("the link led to %r" % title)
    s.wait_log(r"View: The help manual shows in the console's own window: there is no browser or HTML handler "
               r"on this desktop \(xdg-open exit status 3\)\.", 30)
    s.close_window(viewer)
    s.wait_gone(viewer)


BIN_HELP = os.path.join(kj.BIN, "Help")
kj.run_journey("help_without_browser", journey)
