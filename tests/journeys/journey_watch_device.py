"""Watch a device: Add Graph for the journey's own snmpd (ifInOctets of the
loopback interface) on a new blank workspace; the graph shows and fills; the
side bar's Properties tab changes the target's refresh rate and the graph's
axis scales (a drop-down); the store and the service's log show both, and
after both programs leave and start again both are still there."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

IF_IN_OCTETS = ".1.3.6.1.2.1.2.2.1.10.1"


def add_graph(s, frame):
    """Insert > Graph, a click on the canvas, and the Add Graph wizard."""
    s.key(frame, "alt+e", "Right", "g")
    cx, cy = s.canvas_origin(frame)
    s.click_at(cx + 60, cy + 50)
    sheet = s.wait_window("^Add Graph Wizard$", 20)
    sx, sy, _, _ = s.geometry(sheet)
    s.shot("add graph wizard")
    # Type: SNMP.
    s.click_at(sx + 15, sy + 111)
    s.sheet_button(sheet, "next")
    # Host: a new aquirer for 127.0.0.1, community "public".
    s.wizard_new_snmp_aquirer(sheet)
    s.shot("snmp host")
    s.sheet_button(sheet, "next")
    # The browser walks the agent: the interfaces group, expanded.
    s.browse_to(sheet, "interfaces", "ifInOctets.1")
    s.shot("ifInOctets picked")
    s.sheet_button(sheet, "next")
    # Graph settings: a maximum value.
    s.click_at(sx + 290, sy + 122)
    s.xdo("type", "1000000")
    s.shot("graph settings")
    s.sheet_button(sheet, "next")
    # Target: its name.
    s.click_at(sx + 290, sy + 66)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "lo in octets")
    s.shot("target name")
    s.sheet_button(sheet, "next")
    # No more targets; the graph's name; Finish.
    s.click_at(sx + 15, sy + 91)
    s.click_at(sx + 400, sy + 118)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "Loopback traffic")
    s.shot("finish")
    s.sheet_button(sheet, "next")
    s.wait_gone(sheet, 20)


def stored_target(s):
    found = [(i, t) for i, t in s.targets().items() if t["oid"] == IF_IN_OCTETS]
    return found[0] if found else None


def graph_scales(s, graph_id):
    data = s.reg_values("SOFTWARE\\Keltrane\\Current").get("Graph%dScales" % graph_id)
    return data[0] if data else None


MARK = (121, 255, 121)  # the graph's default mark colour


def marks(s, frame):
    return s.grab(frame).count(MARK)


def open_graph_properties(s, frame):
    """A click on the graph, then the side bar's Properties tab; returns its
    rows (the grid's copy)."""
    cx, cy = s.canvas_origin(frame)
    s.click_at(cx + 120, cy + 80)
    return s.focus_properties(frame, "Graph")


def journey(s):
    kj.SnmpAgent(s)
    frame = s.start_programs()
    s.shot("console started")
    # A new blank workspace to watch the device on.
    s.key(frame, "ctrl+b")
    s.wait_blank_canvas(frame)
    add_graph(s, frame)
    target_id, target = kj.eventually("the store to hold the ifInOctets target", lambda: stored_target(s), 15)
    s.shot("graph added")
    # The graph shows its bars, and more of them as the samples come.
    first = kj.eventually("the graph to show its marks", lambda: marks(s, frame), 30, 1)
    kj.eventually("the graph to fill", lambda: marks(s, frame) > first, 30, 1)
    s.shot("graph filling")

    rows = open_graph_properties(s, frame)
    graph_id = int(kj.row_value(rows, "Graph"))
    s.shot("properties")
    # The target's group, opened; its refresh rate set to 5000 ms in the
    # cell's own editor.
    s.select_row(kj.row_index(rows, "Target ID"))
    s.xdo("key", "KP_Add")
    rows = s.grid_rows()
    if kj.row_value(rows, "Refresh Rate").split()[0] != str(target["refresh"]):
        raise kj.JourneyError("the Properties tab shows refresh %r, the store %d" %
                              (kj.row_value(rows, "Refresh Rate"), target["refresh"]))
    log_mark = len(s.log_lines())
    fx, fy, fw, fh = s.geometry(frame)
    s.select_row(kj.row_index(rows, "Refresh Rate"))
    # Return opens the cell's editor from the keyboard, as a click does, and
    # the keys go into it.
    s.xdo("key", "Right", "Return")
    s.xdo("key", "ctrl+a")
    s.xdo("type", "5000")
    s.xdo("key", "Return")
    s.shot("refresh rate 5000")
    kj.eventually("the store to hold the refresh rate 5000", lambda: s.targets()[target_id]["refresh"] == 5000, 10)
    s.wait_log(r"Reloading SNMP for Aquirer", 30, after=log_mark)

    # The axis scales, picked from the cell's drop-down by keys: Full.
    rows = s.grid_rows()
    s.select_row(kj.row_index(rows, "Graph Axis Scales"))
    y = kj.eventually("the axis scales cell", lambda: s.selected_row(frame, least=20), 10)
    s.popup_at(fx + fw - 24, y)
    s.shot("axis scales drop-down")
    s.xdo("key", "--delay", 100, "Up", "Up", "Return")
    s.shot("axis scales picked")
    failures = []
    try:
        kj.eventually("the Properties tab to show the axis scales Full",
                      lambda: kj.row_value(s.grid_rows(), "Graph Axis Scales") == "Full", 10, 0.5)
        kj.eventually("the store to hold the axis scales Full (2)", lambda: graph_scales(s, graph_id) == 2, 10)
    except kj.JourneyError as e:
        failures.append(str(e))

    # Both programs leave and start again: both values are still there.
    s.stop_programs()
    frame = s.start_programs()
    s.shot("started again")
    if s.targets()[target_id]["refresh"] != 5000:
        failures.append("after a restart the store holds refresh rate %d" % s.targets()[target_id]["refresh"])
    if graph_scales(s, graph_id) != 2:
        failures.append("after a restart the store holds axis scales %s" % graph_scales(s, graph_id))
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("watch_device", journey)
