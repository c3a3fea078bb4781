"""Change a type: the Type cell of the default definition's "Processor
time" target, a performance counter, switched to SNMP in the side bar's
Properties tab; the type change wizard that opens points it at the journey's
snmpd (ifInOctets of the loopback interface); the store holds the new type
and the service polls it: the Aquirer/Target List shows a reading of the
agent's counter taken after the change."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

IF_IN_OCTETS = ".1.3.6.1.2.1.2.2.1.10.1"


def processor_time(s):
    found = [(i, t) for i, t in s.targets().items() if t["title"] == "Processor time"]
    return found[0] if found else None


def journey(s):
    agent = kj.SnmpAgent(s)
    frame = s.start_programs()
    target_id, target = kj.eventually("the default definition's Processor time target", lambda: processor_time(s), 15)
    if target["source"] != 0:
        raise kj.JourneyError("Processor time is stored with source type %d, not a counter" % target["source"])
    s.shot("console started")

    # The graph "Processor time" (top left of "This computer"), then the
    # side bar's Properties tab with its target's group opened.
    cx, cy = s.canvas_origin(frame)
    s.click_at(cx + 200, cy + 80)
    rows = s.focus_properties(frame, "Graph")
    fx, fy, fw, fh = s.geometry(frame)
    s.select_row(kj.row_index(rows, "Target ID"))
    s.xdo("key", "KP_Add")
    rows = s.grid_rows()
    if kj.row_value(rows, "Type") != "PerfMon":
        raise kj.JourneyError("the Type cell shows %r" % kj.row_value(rows, "Type"))
    s.shot("properties")

    # The Type cell's drop-down: "SNMP", found by typing its first letters.
    s.select_row(kj.row_index(rows, "Type"))
    y = kj.eventually("the Type cell", lambda: s.selected_row(frame, least=20), 10)
    s.popup_at(fx + fw - 24, y)
    s.shot("type drop-down")
    s.xdo("type", "SNMP")
    s.xdo("key", "Return")
    s.shot("type picked")
    # The sheet shows the title its opener gives: "Graph Type Wizard" for a
    # graph's target in the Properties tab.
    sheet = s.wait_window("^Graph Type Wizard$", 20)
    sx, sy, _, _ = s.geometry(sheet)
    s.shot("type change wizard")

    # Its start page: the target's host (localhost) with community "public".
    s.click_at(sx + 300, sy + 120)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "public")
    # The page tried the host with the community it had (none) when it
    # opened: Retry, under the status box (enabled once that try has
    # answered), tries again with "public"; Next is enabled once the host
    # answered it.
    x, y, w, h = s.geometry(sheet)
    s.click_button(x + w - 64, y + h - 98, "Retry")
    s.shot("type change start")
    s.sheet_button(sheet, "next")

    # The SNMP browser page: ifInOctets of the loopback interface.
    s.browse_to(sheet, "interfaces", "ifInOctets.1")
    s.shot("ifInOctets picked")
    log_mark = len(s.log_lines())
    # The agent's count before the change: what the service reads after it
    # is at least this (the performance counter it read before is a
    # percentage).
    octets_before = agent.get(IF_IN_OCTETS)
    s.sheet_button(sheet, "next")  # Finish
    s.wait_gone(sheet, 20)

    # The store holds the SNMP target; the service polls it.
    # The wizard writes the target anew (it may take a new id), under its title.
    def changed():
        for i, t in s.targets().items():
            if t["title"] == "Processor time" and t["source"] == 1 and t["oid"] == IF_IN_OCTETS:
                return i, t
        return None
    new_id, _ = kj.eventually("the store to hold Processor time as an SNMP target of ifInOctets", changed, 15)
    s.wait_log(r"Starting SNMP for Aquirer|Reloading SNMP for Aquirer", 30, after=log_mark)

    # Aquirer > Aquirer/Target List: the target's row shows the value the
    # service read last ("Result :<n>" in Info), an ifInOctets reading of
    # the agent taken after the change.
    s.key(frame, "alt+q", "a")
    targets = s.wait_window("^Aquirer / Target List$")
    tx, ty, _, _ = s.geometry(targets)
    seen = []

    def polled():
        s.click_at(tx + 60, ty + 80)
        rows = s.grid_rows()
        octets_now = agent.get(IF_IN_OCTETS)
        for r in rows:
            if r and r[0].startswith("Processor time") and len(r) > 3:
                seen.append(r)
                # An integer, or (for a target that keeps its values as
                # decimals) six significant digits ("%g").
                m = re.fullmatch(r"Result :([0-9.]+(?:e\+\d+)?)", r[3].strip())
                if m and octets_before * (1 - 1e-5) <= float(m.group(1)) <= octets_now * (1 + 1e-5):
                    return r
        return None
    try:
        row = kj.eventually("the Aquirer/Target List to show an ifInOctets reading (from %d on) for Processor time"
                            % octets_before, polled, 60, 2)
    except kj.JourneyError as e:
        raise kj.JourneyError("%s; its rows showed: %s" % (e, seen[-3:]))
    print("polled:", row)
    s.shot("polled as SNMP")
    s.close_window(targets)
    s.wait_gone(targets)
    errors = [l for l in s.log_lines()[log_mark:] if l.startswith("Error") and "SNMP" in l]
    if errors:
        raise kj.JourneyError("the SNMP aquirer of target %d logs errors: %s" % (new_id, errors[:3]))


kj.run_journey("change_type", journey)
