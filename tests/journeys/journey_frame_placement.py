"""The frame's placement across restarts: the person maximises the console
(a double click on its title bar), widens the side bar by its edge and leaves
through File > Exit; the next start shows it maximised with the side bar as
wide, and stays up. Brought back to its normal size (the title bar again)
the side bar keeps its share of the window rather than its maximised width.
The person then moves and resizes the window by its frame and leaves by the
window's close: the next start shows it where it was, at that size, with the
side bar as it was. Read from outside: the window manager's state and
geometry (xprop, xwininfo) and the side bar's edge in the screen's pixels."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

WHITE = b"\xff\xff\xff"


def geometry(s, win):
    """(x, y, width, height) of the window's own area on the screen (not its
    frame), as xwininfo gives it."""
    out = s.sh(["xwininfo", "-id", str(win)])

    def value(name):
        return int(re.search(name + r":\s+(-?\d+)", out).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def maximised(s, win):
    out = s.sh(["xprop", "-id", str(win), "_NET_WM_STATE"], check=False)
    return "_NET_WM_STATE_MAXIMIZED_VERT" in out and "_NET_WM_STATE_MAXIMIZED_HORZ" in out


def title_bar_y(s, win):
    """A line of the title bar the window manager draws above the window."""
    out = s.sh(["xprop", "-id", str(win), "_NET_FRAME_EXTENTS"])
    top = int(re.findall(r"\d+", out.split("=", 1)[1])[2])
    return geometry(s, win)[1] - max(1, top // 2)


def side_bar(s, win):
    """(width, separator x) of the side bar on the window's right: its width
    from the left edge of its tree's white area to the window's right edge,
    and the middle of the grey strip left of it where its edge is dragged.
    Read on the window's middle line, below the tree's items."""
    x, y, w, h = geometry(s, win)
    image = s.grab()
    row = y + h // 2

    def pixel(at):
        i = (row * image.width + at) * 3
        return bytes(image.pixels[i:i + 3])
    at = x + w - 1
    while at > x and pixel(at) != WHITE:
        at -= 1
    while at > x and pixel(at) == WHITE:
        at -= 1
    if at <= x:
        raise kj.JourneyError("no side bar on the window's middle line")
    edge = at
    strip = at - 2
    while strip > x and pixel(strip) != WHITE and pixel(strip)[0] > 200:
        strip -= 1
    return x + w - edge, (strip + edge - 2) // 2


def double_click_title(s, win):
    x, _, w, _ = geometry(s, win)
    s.click_at(x + w // 3, title_bar_y(s, win), double=True)


def drag(s, x0, y0, x1, y1, steps=10):
    s.xdo("mousemove", "--sync", x0, y0)
    s.xdo("mousedown", 1)
    for i in range(1, steps + 1):
        s.xdo("mousemove", "--sync", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
    s.xdo("mouseup", 1)


def settled_side_bar(s, win):
    """The side bar's width once two readings a second apart agree."""
    last = None
    for _ in range(20):
        width = side_bar(s, win)[0]
        if width == last:
            return width
        last = width
        time.sleep(1)
    raise kj.JourneyError("the side bar's width does not settle")


def leave_and_start_again(s, frame, how):
    pid = s.console_pid()
    if how == "exit":
        s.key(frame, "alt+f")
        time.sleep(0.5)
        s.xdo("key", "x")
    else:
        s.close_window(frame)
    kj.eventually("the console to leave by %s" % how, lambda: not kj.alive(pid), 30)
    s.stop_programs()
    frame = s.start_programs()
    pid = s.console_pid()
    # The frame shows, lays its bars out and stays up.
    time.sleep(3)
    if pid is None or not kj.alive(pid):
        raise kj.JourneyError("the console ended after its restart: %s" % s.output("run-%d" % s.run_count))
    return s.main_window(30)


def near(a, b, slack=2):
    return abs(a - b) <= slack


def journey(s):
    frame = s.start_programs()
    time.sleep(2)
    normal = geometry(s, frame)
    first_width = settled_side_bar(s, frame)
    s.shot("started")

    # Maximised by a double click on the title bar, the side bar widened by
    # 200 pixels by its edge, left through File > Exit.
    double_click_title(s, frame)
    kj.eventually("the console maximised", lambda: maximised(s, frame), 10)
    settled_side_bar(s, frame)
    _, edge = side_bar(s, frame)
    x, y, w, h = geometry(s, frame)
    drag(s, edge, y + h // 2, edge - 200, y + h // 2)
    wide = settled_side_bar(s, frame)
    if wide < first_width + 150:
        raise kj.JourneyError("the side bar's edge did not move: %d pixels wide, %d before" % (wide, first_width))
    max_geometry = geometry(s, frame)
    s.shot("maximised_side_bar_widened")
    print("normal %s, side bar %d; maximised %s, side bar %d" % (normal, first_width, max_geometry, wide))

    frame = leave_and_start_again(s, frame, "exit")
    kj.eventually("the restarted console maximised", lambda: maximised(s, frame), 15)
    s.shot("restarted_maximised")
    if geometry(s, frame) != max_geometry:
        raise kj.JourneyError("restarted at %s, left at %s" % (geometry(s, frame), max_geometry))
    width = settled_side_bar(s, frame)
    if not near(width, wide):
        raise kj.JourneyError("the restarted side bar is %d pixels wide, left %d" % (width, wide))

    # Back to its normal size: at its normal place and size, the side bar
    # keeping its share of the window.
    double_click_title(s, frame)
    kj.eventually("the console back to its normal size", lambda: not maximised(s, frame), 10)
    kj.eventually("the console at its normal size", lambda: geometry(s, frame)[2:] == normal[2:], 10)
    width = settled_side_bar(s, frame)
    s.shot("normal_size_again")
    share = wide * normal[2] / max_geometry[2]
    print("back to normal: %s, side bar %d (its maximised share %.0f)" % (geometry(s, frame), width, share))
    if not near(width, share, 3):
        raise kj.JourneyError("back at its normal size the side bar is %d pixels of %d, not its share %.0f"
                              % (width, normal[2], share))

    # Moved by its title bar, made larger by its frame's corner, left by the
    # window's close.
    x, y, w, h = geometry(s, frame)
    drag(s, x + w // 3, title_bar_y(s, frame), x + w // 3 + 60, title_bar_y(s, frame) + 40)
    kj.eventually("the console moved", lambda: geometry(s, frame)[:2] == (x + 60, y + 40), 10)
    x, y, w, h = geometry(s, frame)
    drag(s, x + w - 6, y + h + 2, x + w + 94, y + h + 62)
    kj.eventually("the console resized", lambda: geometry(s, frame)[2] > w + 50, 10)
    time.sleep(1)
    placed = geometry(s, frame)
    placed_width = settled_side_bar(s, frame)
    s.shot("moved_and_resized")
    print("moved and resized: %s, side bar %d" % (placed, placed_width))

    frame = leave_and_start_again(s, frame, "close")
    s.shot("restarted_moved_and_resized")
    if maximised(s, frame):
        raise kj.JourneyError("the console restarted maximised, left at its own size")
    if geometry(s, frame) != placed:
        raise kj.JourneyError("restarted at %s, left at %s" % (geometry(s, frame), placed))
    width = settled_side_bar(s, frame)
    if not near(width, placed_width):
        raise kj.JourneyError("the restarted side bar is %d pixels wide, left %d" % (width, placed_width))
    s.stop_programs()


kj.run_journey("frame_placement", journey)
