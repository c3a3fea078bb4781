"""The workspace and the side bar when the frame changes size by the window
manager: on a 1600x1000 screen the person maximises the console at its
normal size (a double click on its title bar). The side bar takes its share
of the wider frame and the workspace fits again into what is left beside it:
the right column of graphs ends left of the side bar, whole. Back at its
normal size the same. Left maximised and started again on a 1024x768
screen, the console comes back maximised with the side bar at its share of
the smaller screen, its graphs whole beside it. Read from outside: the
window manager's state and geometry (xprop, xwininfo) and the screen's
pixels."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

WHITE = b"\xff\xff\xff"
CAPTION = b"\xb0\xb0\xd9"  # a graph's caption band


def geometry(s, win):
    out = s.sh(["xwininfo", "-id", str(win)])

    def value(name):
        return int(re.search(name + r":\s+(-?\d+)", out).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def maximised(s, win):
    out = s.sh(["xprop", "-id", str(win), "_NET_WM_STATE"], check=False)
    return "_NET_WM_STATE_MAXIMIZED_VERT" in out and "_NET_WM_STATE_MAXIMIZED_HORZ" in out


def double_click_title(s, win):
    x, y, w, _ = geometry(s, win)
    out = s.sh(["xprop", "-id", str(win), "_NET_FRAME_EXTENTS"])
    top = int(re.findall(r"\d+", out.split("=", 1)[1])[2])
    s.click_at(x + w // 3, y - max(1, top // 2), double=True)


def side_bar_left(s, win, image):
    """The screen x of the side bar's tree's left edge (the white area on the
    window's right), read on the window's middle line."""
    x, y, w, h = geometry(s, win)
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
    return at


def layout(s, win):
    """(side bar's left edge, right end of the graphs' captions, the frame's
    width) once two readings a second apart agree."""
    last = None
    for _ in range(20):
        image = s.grab()
        x, y, w, h = geometry(s, win)
        edge = side_bar_left(s, win, image)
        right = -1
        for row in range(y, y + h // 2):
            start = row * image.width * 3
            line = image.pixels[start + x * 3:start + edge * 3]
            hits = [i // 3 for i in range(0, len(line), 3) if line[i:i + 3] == CAPTION]
            if len(hits) > 100:
                right = max(right, x + hits[-1])
        now = (edge, right, w)
        if now == last:
            return now
        last = now
        time.sleep(1)
    raise kj.JourneyError("the window does not settle: %s" % (last,))


def check_fitted(s, win, what):
    edge, right, width = layout(s, win)
    print("%s: frame %d wide, side bar from %d, graphs end at %d" % (what, width, edge, right))
    if right < 0:
        raise kj.JourneyError("%s: no graph caption left of the side bar" % what)
    # The graphs end with the workspace's own white margin before the bar
    # (the page fitted to the width beside it), not cut at its edge.
    if right > edge - 12:
        raise kj.JourneyError("%s: the graphs run to x %d, under the side bar from %d" % (what, right, edge))
    return edge, width


def journey(s):
    s.restart_x(1600, 1000)
    frame = s.start_programs()
    time.sleep(2)
    normal = geometry(s, frame)
    edge, _ = check_fitted(s, frame, "normal size")
    normal_share = (normal[0] + normal[2] - edge) / normal[2]
    s.shot("normal_size")

    double_click_title(s, frame)
    kj.eventually("the console maximised", lambda: maximised(s, frame), 10)
    edge, width = check_fitted(s, frame, "maximised")
    s.shot("maximised")
    x = geometry(s, frame)[0]
    share = (x + width - edge) / width
    if abs(share - normal_share) > 0.02:
        raise kj.JourneyError("maximised, the side bar's share is %.3f, %.3f before" % (share, normal_share))

    double_click_title(s, frame)
    kj.eventually("the console back to its normal size", lambda: not maximised(s, frame), 10)
    check_fitted(s, frame, "normal size again")
    s.shot("normal_size_again")

    # Maximised again and left through File > Exit; started on a smaller
    # screen.
    double_click_title(s, frame)
    kj.eventually("the console maximised", lambda: maximised(s, frame), 10)
    check_fitted(s, frame, "maximised again")
    pid = s.console_pid()
    s.key(frame, "alt+f")
    time.sleep(0.5)
    s.xdo("key", "x")
    kj.eventually("the console to leave", lambda: not kj.alive(pid), 30)
    s.stop_programs()
    s.restart_x(1024, 768)
    frame = s.start_programs()
    kj.eventually("the console maximised on the smaller screen", lambda: maximised(s, frame), 15)
    edge, width = check_fitted(s, frame, "restarted maximised on 1024x768")
    s.shot("restarted_maximised_1024x768")
    x = geometry(s, frame)[0]
    share = (x + width - edge) / width
    if abs(share - normal_share) > 0.03:
        raise kj.JourneyError("restarted on 1024x768, the side bar takes %d of %d pixels (share %.3f, %.3f before)"
                              % (x + width - edge, width, share, normal_share))
    s.stop_programs()


kj.run_journey("maximise_fit", journey)
