"""First look: the console beside the service on the shipped default
definition. Every menu command that opens a window opens it showing texts of
its own (read as assistive technologies read them), each of those windows
closes, and the console leaves on its close button and on SIGTERM within
10 s, logging no Error line."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

# Menu commands that open a window, as the keys a person presses to reach
# them (the menus' underlined letters, each used once in its menu; Up to
# an entry that has none),
# and the title of the window each opens.
COMMANDS = [
    ("File > Open...", ["alt+f", "o"], r"^Warning \(File Open\)$"),
    ("File > Save", ["alt+f", "s"], "^Save As$"),
    ("File > Save As...", ["alt+f", "a"], "^Save As$"),
    ("File > Print...", ["alt+f", "p"], "^Print$"),
    ("File > Print Preview", ["alt+f", "v"], "^Print Preview$"),
    ("File > Print Setup...", ["alt+f", "r"], "^Page Setup$"),
    ("Workspace > New Workspace Wizard", ["alt+w", "w"], "^Workspace Wizard$"),
    ("Workspace > Export Workspace", ["alt+w", "e"], "^Save As$"),
    ("Workspace > Import Workspace", ["alt+w", "i"], "^Open$"),
    ("Workspace > Workspace Defaults Manager", ["alt+w", "f"], "^Workspace Defaults Manager$"),
    ("Workspace > Optimize Workspace Size", ["alt+w", "o"], "^Optimize Wizard!$"),
    ("Workspace > Host Shortcut Editor", ["alt+w", "h"], "^Host Shortcuts$"),
    ("Workspace > User Lockdown", ["alt+w", "u"], "^User Lockdown$"),
    ("Alarms > Show/Edit Alarms", ["alt+a", "e"], "^Alarm List"),
    ("Alarms > Add Alarm", ["alt+a", "a"], "^Add Alarm Wizard$"),
    ("Alarms > Failure Action Manager", ["alt+a", "f"], "^Failure Action Manager$"),
    ("Alarms > Add Energizer Wizard", ["alt+a", "Up", "Up", "Return"], "Energizer Wizard$"),
    ("Alarms > Add Tolmar Vorn Wizard", ["alt+a", "Up", "Return"], "^Add Tolmar Vorn Wizard$"),
    ("Aquirer > Logs", ["alt+q", "g"], "^Log Viewer$"),
    ("Aquirer > Aquirer/Target List", ["alt+q", "a"], "^Aquirer / Target List$"),
    ("Aquirer > Remote Script Settings", ["alt+q", "r"], "^Remote Scripts Settings$"),
    ("Aquirer > Alerter Settings", ["alt+q", "t"], "^Alerter Settings$"),
    ("Aquirer > Log Settings", ["alt+q", "l"], "^Log Settings$"),
    ("Tools > Ping", ["alt+t", "p"], "^Ping Tool$"),
    ("Tools > Trace Route", ["alt+t", "t"], "^Trace Route$"),
    ("Tools > Network Scanner", ["alt+t", "n"], "^Network Scanner$"),
    ("Tools > SNMP Browser", ["alt+t", "s"], "^SNMP Browser$"),
    ("Tools > DNS Query", ["alt+t", "d"], "^DNS Tool$"),
    ("View > Bar Placement", ["alt+v", "p"], "^Keltrane$"),
    ("Help > About", ["alt+h", "a"], "^About Keltrane$"),
]

# Texts each command's window shows of its own (labels, buttons, column
# heads, fields), beside its title.
CONTENT = {
    "File > Open...": ["All Workspaces will be Destroyed", "Cancel"],
    "File > Save": ["Look in:", "Create New Folder"],
    "File > Save As...": ["Look in:", "Create New Folder"],
    "File > Print...": ["Print range", "Copies:"],
    "File > Print Preview": ["Fit width", "Page setup"],
    "File > Print Setup...": ["Page size:", "A4"],
    "Workspace > New Workspace Wizard": ["Welcome to the Workspace Wizard"],
    "Workspace > Export Workspace": ["Look in:", "Create New Folder"],
    "Workspace > Import Workspace": ["Look in:", "Create New Folder"],
    "Workspace > Workspace Defaults Manager": ["Add Workspace Profile", "Set Selected Item as Default"],
    "Workspace > Optimize Workspace Size": ["Current Workspace Size:", "New Workspace Size:"],
    "Workspace > Host Shortcut Editor": ["Add a Device Shortcut", "Delete the Selected Device Shortcut"],
    "Workspace > User Lockdown": ["Enable Edit Lockdown", "User"],
    "Alarms > Show/Edit Alarms": ["Show All Alarms/Show Active Alarms", "Copy an Alarm Target"],
    "Alarms > Add Alarm": ["Target Source Type and Function", "SNMP"],
    "Alarms > Failure Action Manager": ["Delete Action", "Test Action"],
    "Alarms > Add Energizer Wizard": ["Select the Energizer you wish to monitor.", "Energizer Address"],
    "Alarms > Add Tolmar Vorn Wizard": ["Tolmar Vorn Community", "Edit Networks"],
    "Aquirer > Logs": ["Show First 1000", "Show Error", "log"],
    "Aquirer > Aquirer/Target List": ["Stop Aquirer", "Show Tree View"],
    "Aquirer > Remote Script Settings": ["Enable Remote Server Ports", "Shared Secret", "Netmask"],
    "Aquirer > Alerter Settings": ["Enable Alerter", "TCP Port", "Netmask"],
    "Aquirer > Log Settings": ["Include Debug messages in log", "Delete Old Log Files"],
    "Tools > Ping": ["Host", "Continuous Ping", "Time-Out"],
    "Tools > Trace Route": ["Host", "Start", "TTL"],
    "Tools > Network Scanner": ["Network IP", "Netmask", "Scan"],
    "Tools > SNMP Browser": ["Host", "Community", "Go"],
    "Tools > DNS Query": ["Servers", "Query", "CNAME"],
    # The bars' placement changes the frame itself: its own texts.
    "View > Bar Placement": ["This computer"],
    "Help > About": ["Keltrane Version", "OK"],
}


def shown_texts(s, label, title):
    """The texts the window titled /title/ shows (its title, labels,
    buttons, fields, list and menu items, as it publishes them to assistive
    technologies) once it shows every text CONTENT names for the command;
    None before."""
    texts = s.texts(title)
    missing = [want for want in CONTENT.get(label, ()) if not any(want in t for t in texts)]
    return None if missing or len(texts) < 2 else texts


def open_and_close(s, frame, label, keys, title):
    before = set(s.all_windows())
    s.key(frame, *keys)
    try:
        win = kj.eventually("%s to open a window titled /%s/" % (label, title),
                            lambda: [w for w in s.windows(title) if w not in before], 20)[-1]
        # A window fills in after it maps: wait until it shows its own texts.
        seen = []

        def content():
            texts = shown_texts(s, label, title)
            if texts is None:
                seen[:] = s.texts(title)
            return texts
        try:
            texts = kj.eventually("%s to show %s" % (label, list(CONTENT.get(label, ()))), content, 20, 0.5)
        except kj.JourneyError as e:
            raise kj.JourneyError("%s; it shows: %s" % (e, seen[:40]))
        print("%s shows: %s" % (label, texts[:60]))
        s.shot(label)
        s.close_window(win)
        s.wait_gone(win)
        # Nothing the command opened stays behind.
        kj.eventually("%s to leave only what was open before" % label,
                      lambda: set(s.all_windows()) <= before, 15)
    except kj.JourneyError as e:
        s.shot(label + " failed")
        # Whatever opened instead, with its title, then closed so that the
        # next command starts from the console alone.
        opened = {w: s.title(w) for w in s.all_windows() if w not in before}
        for w in opened:
            s.close_window(w)
        raise kj.JourneyError("%s (opened instead: %s)" % (e, opened or "nothing"))


def error_lines(s):
    return [line for line in s.log_lines() if line.startswith("Error\t")]


def journey(s):
    kj.SnmpAgent(s)
    frame = s.start_programs()
    s.shot("console_started")
    # The service polls the default definition, the snmpd uptime included.
    s.wait_log(r"snmpd uptime|snmpd answers", 60)
    failures = []
    for label, keys, title in COMMANDS:
        try:
            open_and_close(s, frame, label, keys, title)
        except kj.JourneyError as e:
            failures.append(str(e))

    # The close button: the console leaves, the service stays.
    s.close_window(frame)
    kj.eventually("the console to leave after its close button", lambda: s.console_pid() is None, 10)
    s.shot("console_closed")
    if "KeltraneService" not in s.children():
        failures.append("the service left with the console")
    s.stop_programs()

    # SIGTERM: started again, the console leaves within 10 s.
    s.start_programs()
    s.shot("console_restarted")
    pid = s.console_pid()
    started = time.monotonic()
    os.kill(pid, signal.SIGTERM)
    kj.eventually("the console to leave on SIGTERM", lambda: not kj.alive(pid), 10)
    print("console left %.1f s after SIGTERM" % (time.monotonic() - started))
    s.stop_programs()
    errors = error_lines(s)
    if errors:
        failures.append("Error lines in the log:\n" + "\n".join(errors))
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("first_look", journey, accessible=True)
