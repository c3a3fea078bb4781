"""Raise an alarm: Alarms > Add Alarm for the journey's snmpd (ifInOctets of
the loopback interface, which its own polling keeps moving) with thresholds
the device crosses; the service raises the alarm; the alarm list and the
bottom bar show it and the Log Viewer shows its log line."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

NAME = "lo traffic alarm"
ALARM_LINE = r"Target '%s' on host '127\.0\.0\.1' status changed from .* to 'Critical'" % NAME


def add_alarm(s, frame):
    s.key(frame, "alt+a", "a")
    sheet = s.wait_window("^Add Alarm Wizard$", 20)
    sx, sy, _, _ = s.geometry(sheet)
    s.shot("add alarm wizard")
    # Type: SNMP; a new aquirer for 127.0.0.1, community "public".
    s.click_at(sx + 15, sy + 111)
    s.sheet_button(sheet, "next")
    s.wizard_new_snmp_aquirer(sheet)
    s.sheet_button(sheet, "next")
    # The walk: ifInOctets.1.
    s.browse_to(sheet, "interfaces", "ifInOctets.1")
    s.sheet_button(sheet, "next")
    # Alarm: greater than 1 warns, greater than 2 is critical.
    s.popup_at(sx + 300, sy + 66)
    s.xdo("type", ">")
    s.xdo("key", "Return")
    s.click_at(sx + 300, sy + 94)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "1")
    s.click_at(sx + 300, sy + 122)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "2")
    s.shot("alarm thresholds")
    s.sheet_button(sheet, "next")
    # Target: its name and a 2 s rate; Finish.
    s.click_at(sx + 290, sy + 66)
    s.xdo("key", "ctrl+a")
    s.xdo("type", NAME)
    s.click_at(sx + 290, sy + 94)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "2000")
    s.shot("alarm target")
    s.sheet_button(sheet, "next")
    s.wait_gone(sheet, 20)


def rows_with(s, win, x, y, text):
    """The rows of the grid at (x, y) of the window that hold `text`."""
    wx, wy, _, _ = s.geometry(win)
    s.click_at(wx + x, wy + y)
    return [r for r in s.grid_rows() if any(text in cell for cell in r)]


def journey(s):
    kj.SnmpAgent(s)
    frame = s.start_programs()
    s.shot("console started")
    log_mark = len(s.log_lines())
    add_alarm(s, frame)
    if not [t for t in s.targets().values() if t["title"] == NAME]:
        raise kj.JourneyError("the store holds no target %r" % NAME)
    s.wait_log(ALARM_LINE, 60, after=log_mark)
    s.shot("alarm raised")
    failures = []

    # The bottom bar's alarm list.
    try:
        kj.eventually("the bottom bar to show the alarm",
                      lambda: [r for r in rows_with(s, frame, 111, 583, NAME) if "Critical" in r], 20, 1)
    except kj.JourneyError as e:
        failures.append(str(e))
    # Alarms > Show/Edit Alarms.
    s.key(frame, "alt+a", "e")
    alarms = s.wait_window("^Alarm List")
    s.shot("alarm list")
    try:
        kj.eventually("the Alarm List to show the alarm",
                      lambda: [r for r in rows_with(s, alarms, 200, 60, NAME) if "Critical" in r], 20, 1)
    except kj.JourneyError as e:
        failures.append(str(e))
    s.close_window(alarms)
    s.wait_gone(alarms)
    # Aquirer > Logs: the Log Viewer shows the alarm's line.
    s.key(frame, "alt+q", "g")
    viewer = s.wait_window("^Log Viewer$")
    s.shot("log viewer")
    def viewer_lines():
        # The tool bar's last button: "Copy All List Data to Clipboard".
        vx, vy, vw, _ = s.geometry(viewer)
        s.clear_clipboard()
        s.click_at(vx + vw - 22, vy - 2)
        text = kj.eventually("the Log Viewer's copy on the clipboard", s.clipboard, 10)
        return [line for line in text.splitlines() if "Target '%s' on host '127.0.0.1'" % NAME in line]
    try:
        print(kj.eventually("the Log Viewer to show the alarm line", viewer_lines, 20, 1))
    except kj.JourneyError as e:
        failures.append(str(e))
    s.close_window(viewer)
    s.wait_gone(viewer)
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("raise_alarm", journey)
