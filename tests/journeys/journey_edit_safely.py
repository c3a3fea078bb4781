"""Edit safely: the Alarm List's "Allow Edits" clicked twice (off, then on
again); Add Graph for the journey's snmpd with a refresh rate below the
bounds typed and Tab pressed (the page warns, keeps the text and goes on),
then the graph named and finished; Add Alarm twice for the same host in the
same workspace, the first a host test (the second offers no host test and
reuses the aquirer); the graph's band in the Graphs window with its property
grid ("^") and its XScale changed there. The console stays alive throughout,
and the store holds what was done and nothing more."""

import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

SYS_UPTIME = ".1.3.6.1.2.1.1.3.0"
GRAPH_NAME = "Edit safely"
TARGET_NAME = "slow uptime"
HOST_TEST = "host answers"
SECOND = "second alarm"


def alive(s, pid, step):
    if pid is None or not kj.alive(pid) or s.console_pid() != pid:
        raise kj.JourneyError("the console is gone after %s" % step)


def target_records(s):
    """Every stored target record: {id: fields}, with the host test flag,
    the workspace, the aquirer and the graph."""
    found = {}
    for name, data in s.reg_values("SOFTWARE\\Keltrane\\Current").items():
        m = re.fullmatch(r"Target(\d+)", name, re.IGNORECASE)
        if m and len(data) >= 3384:
            fields = kj.target_fields(data)
            fields.update({
                "workspace": struct.unpack_from("<i", data, 8)[0],
                "host_test": data[3201],
                "aquirer": struct.unpack_from("<i", data, 3204)[0],
                "graph": struct.unpack_from("<i", data, 3208)[0],
            })
            found[int(m.group(1))] = fields
    return found


def by_title(s, title):
    found = [(i, t) for i, t in target_records(s).items() if t["title"] == title]
    return found[0] if found else None


def allow_edits_twice(s, frame, pid):
    """Alarms > Show/Edit Alarms; its View bar's Allow Edits (the padlock)
    clicked off and on again: the properties pane goes and comes back."""
    s.key(frame, "alt+a", "e")
    alarms = s.wait_window("^Alarm List")
    ax, ay, _, _ = s.geometry(alarms)
    s.shot("alarm list")

    def pane():
        # The properties pane's white, right of the list's splitter.
        return s.grab(alarms).count((255, 255, 255), 512, 60, 750, 400)
    shown = pane()
    for state in ("off", "on"):
        s.click_at(ax + 70, ay - 3)
        try:
            if state == "off":
                kj.eventually("the properties pane to go", lambda: pane() < shown, 20, 0.5)
            else:
                kj.eventually("the properties pane to come back", lambda: pane() >= shown, 20, 0.5)
        finally:
            alive(s, pid, "Allow Edits clicked %s" % state)
        s.shot("allow edits %s" % state)
    s.close_window(alarms)
    s.wait_gone(alarms)


def add_graph(s, frame):
    """Insert > Graph on a new blank workspace: sysUpTime of the journey's
    snmpd with a refresh rate of 50 ms typed and Tab pressed: the page warns
    and keeps the 50; Next, the graph named, Finish."""
    s.key(frame, "ctrl+b")
    s.wait_blank_canvas(frame)
    s.key(frame, "alt+e", "Right", "g")
    cx, cy = s.canvas_origin(frame)
    s.click_at(cx + 60, cy + 50)
    sheet = s.wait_window("^Add Graph Wizard$", 20)
    sx, sy, _, _ = s.geometry(sheet)
    s.click_at(sx + 15, sy + 111)
    s.sheet_button(sheet, "next")
    s.wizard_new_snmp_aquirer(sheet)
    s.sheet_button(sheet, "next")
    s.browse_to(sheet, "system", "sysUpTime.0")
    s.sheet_button(sheet, "next")
    # Graph settings: a maximum value.
    s.click_at(sx + 290, sy + 122)
    s.xdo("type", "1000000")
    s.sheet_button(sheet, "next")
    # Name and rate: the rate below its bounds, then Tab.
    s.click_at(sx + 290, sy + 66)
    s.xdo("key", "ctrl+a")
    s.xdo("type", TARGET_NAME)
    s.click_at(sx + 290, sy + 94)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "50")

    def warning():
        # The bold "Outside Bounds" and its line under the edits.
        return s.grab().count((0, 0, 0), sx + 10, sy + 135, sx + 600, sy + 185)
    quiet = warning()
    s.xdo("key", "Tab")
    kj.eventually("the page to warn of the rate", lambda: warning() > quiet + 50, 10, 0.5)
    s.shot("rate warning")
    s.sheet_button(sheet, "next")
    # No more targets; the graph's name typed; Finish.
    s.click_at(sx + 15, sy + 91)
    s.click_at(sx + 400, sy + 118)
    s.xdo("key", "ctrl+a")
    s.xdo("type", GRAPH_NAME)
    s.shot("graph name")
    s.sheet_button(sheet, "next")
    s.wait_gone(sheet, 20)


def add_alarm(s, frame, name, try_host_test):
    """Alarms > Add Alarm for sysUpTime of 127.0.0.1 in the shown workspace;
    "Is Host Test" opened and its last entry (Yes) picked by keys where
    `try_host_test` is "pick", only clicked where it is "click"."""
    s.key(frame, "alt+a", "a")
    sheet = s.wait_window("^Add Alarm Wizard$", 20)
    sx, sy, _, _ = s.geometry(sheet)
    s.click_at(sx + 15, sy + 111)
    s.sheet_button(sheet, "next")
    s.wizard_new_snmp_aquirer(sheet)
    s.sheet_button(sheet, "next")
    s.browse_to(sheet, "system", "sysUpTime.0")
    s.sheet_button(sheet, "next")
    s.popup_at(sx + 300, sy + 66)
    s.xdo("type", ">")
    s.xdo("key", "Return")
    s.click_at(sx + 300, sy + 94)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "1")
    s.click_at(sx + 300, sy + 122)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "2")
    if try_host_test == "pick":
        popup = s.popup_at(sx + 300, sy + 178)
        s.xdo("key", "--delay", 100, "End", "Return")
        s.wait_gone(popup)
    else:
        s.click_at(sx + 300, sy + 178)
    s.shot("alarm settings, %s" % name)
    s.sheet_button(sheet, "next")
    s.click_at(sx + 290, sy + 66)
    s.xdo("key", "ctrl+a")
    s.xdo("type", name)
    s.shot("alarm name, %s" % name)
    s.sheet_button(sheet, "next")
    s.wait_gone(sheet, 20)


def band_grid(s, frame, graph_id):
    """The graph's Detach (its context menu): the Graphs window; the band's
    "^" opens its property grid, and XScale is typed there. The graph keeps
    its own values in the store."""
    stored = lambda: {n: v for n, v in s.reg_values("SOFTWARE\\Keltrane\\Current").items()
                      if re.fullmatch(r"Graph%d[A-Za-z]+" % graph_id, n)}
    before = stored()
    if not before:
        raise kj.JourneyError("the store holds no graph %d" % graph_id)
    cx, cy = s.canvas_origin(frame)
    s.popup_at(cx + 140, cy + 90, button=3)
    s.shot("graph menu")
    s.xdo("key", "--delay", 100, "Down", "Return")
    graphs = s.wait_window("^Graphs$", 15)
    gx, gy, _, _ = s.geometry(graphs)
    s.shot_window(graphs, "graphs window")
    # The band's "^": its property grid opens below its graph, where the
    # XScale cell is clicked next.
    cell = (gx + 150, gy + 200, gx + 250, gy + 218)
    before_grid = s.grab().region(*cell)
    s.click_at(gx + 300, gy + 153)
    kj.eventually("the band's property grid to open", lambda: s.grab().region(*cell) != before_grid, 20, 0.2)
    s.settle(region=cell)
    s.shot_window(graphs, "band grid")
    # The XScale value cell: its editor, 2, Return; the grid shows the
    # value it took.
    s.click_at(gx + 200, gy + 209)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "2")
    s.xdo("key", "Return")

    def xscale():
        try:
            return float(kj.row_value(s.grid_rows(wait=10), "XScale")) == 2
        except (kj.JourneyError, ValueError):
            return False
    kj.eventually("the band's grid to show XScale 2", xscale, 30, 0.5)
    s.shot_window(graphs, "band xscale 2")
    after = stored()
    changed = sorted(n for n in after if before.get(n) != after[n])
    if changed:
        raise kj.JourneyError("the band's XScale changed the graph's own values: %s" % changed)
    s.close_window(graphs)
    s.wait_gone(graphs)


def journey(s):
    kj.SnmpAgent(s)
    frame = s.start_programs()
    pid = s.console_pid()
    s.shot("console started")
    failures = []

    allow_edits_twice(s, frame, pid)

    add_graph(s, frame)
    alive(s, pid, "Add Graph")
    _, target = kj.eventually("the store to hold the graph's target", lambda: by_title(s, TARGET_NAME), 15)
    if target["refresh"] != 50:
        failures.append("the store holds refresh rate %d where 50 was typed" % target["refresh"])
    s.shot("graph added")

    add_alarm(s, frame, HOST_TEST, "pick")
    alive(s, pid, "the first Add Alarm")
    add_alarm(s, frame, SECOND, "click")
    alive(s, pid, "the second Add Alarm")
    kj.eventually("the store to hold both alarms", lambda: by_title(s, HOST_TEST) and by_title(s, SECOND), 15)
    records = target_records(s)
    tests = [t["title"] for t in records.values()
             if t["host_test"] and t["host"] == "127.0.0.1" and t["workspace"] == target["workspace"]]
    if tests != [HOST_TEST]:
        failures.append("the workspace's host tests of 127.0.0.1: %s (one was wanted: %s)" % (tests, HOST_TEST))
    s.shot("alarms added")

    try:
        band_grid(s, frame, target["graph"])
    except kj.JourneyError as e:
        failures.append(str(e))
    alive(s, pid, "the band grid")
    s.shot("the end")
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("edit_safely", journey)
