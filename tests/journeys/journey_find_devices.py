"""Find devices: the New Workspace wizard over 127.0.0.0/29 finds the
journey's snmpd and generates a workspace that the service polls; the SNMP
browser walks the device and is closed mid-walk; ping and trace route
answer."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402


def new_window(s, before, what, timeout=20):
    return kj.eventually(what, lambda: [w for w in s.all_windows() if w not in before], timeout)[-1]


def stable_region(s, box):
    """The pixels of the screen's rectangle once two pictures of it agree and
    it holds more than one colour; None before."""
    first = s.grab().region(*box)
    time.sleep(0.3)
    second = s.grab().region(*box)
    return first if first == second and len(set(first[i:i + 3] for i in range(0, len(first), 3))) > 1 else None


def workspace_wizard(s, frame):
    """Workspace > New Workspace Wizard over 127.0.0.0/29; returns the
    titles of what is wrong on the way (an empty list when nothing is)."""
    failures = []
    before = set(s.all_windows())
    s.key(frame, "alt+w", "w")
    sheet = new_window(s, before, "the New Workspace wizard")
    if s.title(sheet) != "Workspace Wizard":
        failures.append("the New Workspace wizard is titled %r, not 'Workspace Wizard'" % s.title(sheet))
    s.shot("workspace wizard")
    s.sheet_button(sheet, "next")
    sx, sy, _, _ = s.geometry(sheet)
    # Blocks and alarms: the block, its mask, Add.
    s.click_at(sx + 228, sy + 66)
    s.xdo("type", "127.0.0.0")
    s.click_at(sx + 228, sy + 94)
    s.xdo("type", "255.255.255.248")
    s.click_at(sx + 155, sy + 150)
    s.shot("block entered")
    s.sheet_button(sheet, "next")
    # The scan: the journey's snmpd answers on 127.0.0.1.
    def scanned():
        s.click_at(sx + 100, sy + 101)
        rows = s.grid_rows(wait=5)
        answered = [r for r in rows if len(r) > 4 and r[0] == "127.0.0.1" and r[4] == "Responded"]
        return rows if answered else None
    rows = kj.eventually("the scan to find the snmpd on 127.0.0.1", scanned, 60, 1)
    print("scan:", rows)
    s.shot("scan complete")
    # Routes (once discovered), then Finish, at the place of Next: pressed
    # until the sheet closes.
    def finished():
        if sheet not in s.all_windows():
            return True
        s.sheet_button(sheet, "next")
        return False
    kj.eventually("the wizard to finish", finished, 120, 3)
    return failures


# The agent's count of requests with a community it does not know
# (snmpInBadCommunityNames).
BAD_COMMUNITY_NAMES = ".1.3.6.1.2.1.11.4.0"


def journey(s):
    agent = kj.SnmpAgent(s)
    frame = s.start_programs()
    s.shot("console started")
    log_mark = len(s.log_lines())
    failures = workspace_wizard(s, frame)

    # The generated workspace polls the device: its interface targets are
    # stored and the service starts their aquirer and reports their state.
    snmp = kj.eventually("the store to hold the interface targets of 127.0.0.1", lambda: [
        t for t in s.targets().values() if t["source"] == 1 and t["host"] == "127.0.0.1" and "ifOperStatus" in t["oid"]],
        15)
    print("generated:", snmp)
    s.wait_log(r"Target 'Interface State \(lo\)' on host '127\.0\.0\.1' status changed from 'Starting' to 'OK'", 60,
               after=log_mark)
    s.shot("generated workspace")

    # The SNMP browser walks the device.
    before = set(s.all_windows())
    s.key(frame, "alt+t", "s")
    browser = s.wait_window("^SNMP Browser$")
    # Host (where the window opens with the focus), community, Go.
    bx, by, _, _ = s.geometry(browser)
    s.activate(browser)
    # The Go button as it looks before any walk (neither pressed, hovered
    # nor focused): a walk is over when it looks so again.
    go = (bx + 556 - 30, by - 6 - 9, bx + 556 + 30, by - 6 + 9)
    s.xdo("mousemove", "--sync", bx + 100, by + 150)
    idle_go = kj.eventually("the SNMP browser drawn", lambda: stable_region(s, go), 15, 0.3)
    s.xdo("type", "127.0.0.1")
    s.click_at(bx + 443, by - 6)
    s.xdo("type", "public")
    s.click_at(bx + 556, by - 6)
    def walked():
        s.click_at(bx + 100, by + 40)
        return [r for r in s.grid_rows(wait=5) if r and r[0] == "system"]
    kj.eventually("the SNMP browser to list the system group", walked, 30, 1)
    # The focus and the pointer on the grid, away from the button.
    s.click_at(bx + 100, by + 40)
    kj.eventually("the SNMP browser's walk to end (its button shows Go again)",
                  lambda: s.grab().region(*go) == idle_go, 90, 0.5)
    s.shot("snmp browser walked")
    # Walked again with a community the agent does not answer, and closed
    # once the agent has counted the walk's request, while the walk waits
    # for an answer: no box for the closed window, the console runs.
    bad_before = agent.get(BAD_COMMUNITY_NAMES)
    s.click_at(bx + 443, by - 6)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "nobody")
    s.click_at(bx + 556, by - 6)
    kj.eventually("the agent to count the walk's request with the community 'nobody'",
                  lambda: agent.get(BAD_COMMUNITY_NAMES) > bad_before, 15, 0.2)
    s.shot("snmp browser walking with a bad community")
    s.close_window(browser)
    s.wait_gone(browser)
    time.sleep(15)  # the walk's time-out passes
    left = {w: s.title(w) for w in s.all_windows() if w not in before}
    if left:
        failures.append("after the SNMP browser closed mid-walk these windows are open: %s" % left)
        for w in left:
            s.close_window(w)
    s.shot("snmp browser closed mid-walk")
    if s.console_pid() is None:
        # Noted, and both programs started again for the tools that follow.
        failures.append("the console ended after the SNMP browser closed mid-walk")
        s.stop_programs()
        frame = s.start_programs()

    # Ping and trace route answer from 127.0.0.1.
    for title, keys, host_x, start_x, answered in (
            ("^Ping Tool$", ("alt+t", "p"), 240, 381, lambda r: len(r) > 9 and r[9] == "Success"),
            ("^Trace Route$", ("alt+t", "t"), 305, 445, lambda r: len(r) > 1 and r[1] in ("localhost", "127.0.0.1"))):
        s.key(frame, *keys)
        tool = s.wait_window(title)
        tx, ty, _, _ = s.geometry(tool)
        s.click_at(tx + host_x, ty - 6)
        s.xdo("type", "127.0.0.1")
        s.click_at(tx + start_x, ty - 6)
        def answers():
            s.click_at(tx + 100, ty + 30)
            return [r for r in s.grid_rows(wait=5) if answered(r)]
        try:
            print(title, kj.eventually("%s to answer from 127.0.0.1" % title, answers, 30, 1))
        except kj.JourneyError as e:
            failures.append(str(e))
        s.shot(title.strip("^$"))
        s.close_window(tool)
        s.wait_gone(tool)

    # The console still leaves on SIGTERM within 10 s.
    pid = s.console_pid()
    os.kill(pid, 15)
    try:
        kj.eventually("the console to leave on SIGTERM", lambda: not kj.alive(pid), 10)
    except kj.JourneyError as e:
        failures.append(str(e))
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("find_devices", journey)
