"""Stop while waiting: the service and the console on the shipped default
definition with the journey's snmpd, and two aquirers in their longest wait.
The operator adds a graph of a device through the Add Graph wizard and, in
the side bar's Properties, points its target at a host that reads and drops
every request (a UDP socket on 127.0.0.2:161) with the longest time-out,
100 000 ms. The shipped check script runs the operator's own text (in their
home folder): it connects to a port of the journey, then sleeps two minutes
in a host call (Quorvix.ServiceManager's Sleep).

First with the shipped Script Timeout (2 000 ms): the time-out ends the
sleep, so every round ends on time and no aquirer is said to be stuck. Then
the Script Timeout is 100 000 ms (Properties again), and the aquirer app is
stopped while both wait, three ways on one set-up: SIGTERM of the service,
File > Exit of the console (through its menu), and kill -9 of the service.
Each orderly stop ends within its bound and logs no failure, and the program
that polls next polls every aquirer again within 30 s (requests reach the
dropping host and the script connects again); the Aquirer/Target List then
shows no row stopped. Last the console leaves by File > Exit as the last
program, within its bound."""

import os
import re
import select
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

DROPPING = ("127.0.0.2", 161)
# An orderly stop ends its aquirers' waits at once; the rest is the program's
# own leave, with room for a loaded machine. A stop that waited out the
# requests' time-out took 21 s and more.
STOP_BOUND_S = 15
POLL_AGAIN_S = 30
FAILURES = [r"StopAllAquirers failed", r"did not end; its slots are freed", r"did not end within .* of its stop",
            r"Giving up waiting", r" is stuck: "]


class Counter:
    """A socket of the journey's network on its own thread, counting what
    reaches it: UDP datagrams read and dropped, or TCP connections
    accepted and closed."""

    def __init__(self, kind, address):
        self.sock = socket.socket(socket.AF_INET, kind)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(address)
        if kind == socket.SOCK_STREAM:
            self.sock.listen(16)
        self.kind = kind
        self.count = 0
        self.last = None  # time.monotonic() of the last one
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def port(self):
        return self.sock.getsockname()[1]

    def run(self):
        while not self.stopping:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if not ready:
                continue
            if self.kind == socket.SOCK_DGRAM:
                self.sock.recv(65536)
            else:
                client, _ = self.sock.accept()
                client.close()
            self.last = time.monotonic()
            self.count += 1

    def waiting(self):
        """True while what came last waits its longest: it came more than 3 s
        ago (the request is in its time-out, the script in its sleep, past
        the round's other check) and less than 90 s ago (the time-outs are
        100 s)."""
        return self.last is not None and 3.0 < time.monotonic() - self.last < 90


SCRIPT = """//'^Descr: The operator's own check: one connection, then a long sleep
function TargetFunction(a1, a2, a3, a4, a5, a6) {
  var s = new ActiveXObject('Quorvix.TCPSockets');
  s.Open('127.0.0.1', %d, 5);
  s.Close();
  new ActiveXObject('Quorvix.ServiceManager').Sleep(120000);
  return 7;
}
"""


def failures_since(s, mark):
    return [line for line in s.log_lines()[mark:] if any(re.search(p, line) for p in FAILURES)]


def edit_row(s, label, text):
    """Types `text` into the focused Properties grid's row `label` (its
    cell's own editor, opened by Return as a click does)."""
    rows = s.grid_rows()
    s.select_row(kj.row_index(rows, label))
    s.xdo("key", "Right", "Return")
    s.xdo("key", "ctrl+a")
    s.xdo("type", text)
    s.xdo("key", "Return")


def target_rows(s, frame, x, y):
    """A click on the canvas point (x, y) of the shown workspace (a graph),
    then the side bar's Properties tab with the graph's target group opened;
    its rows."""
    cx, cy = s.canvas_origin(frame)
    s.click_at(cx + x, cy + y)
    rows = s.focus_properties(frame, "Graph")
    s.select_row(kj.row_index(rows, "Target ID"))
    s.xdo("key", "KP_Add")
    return s.grid_rows()


def add_dropping_graph(s, frame):
    """Insert > Graph on a new blank workspace: the Add Graph wizard for the
    journey's snmpd (sysUpTime), then its target pointed at the dropping
    host with the longest time-out in Properties. Returns the target's id."""
    s.key(frame, "ctrl+b")
    s.wait_blank_canvas(frame)
    s.key(frame, "alt+e", "Right", "g")
    cx, cy = s.canvas_origin(frame)
    s.click_at(cx + 60, cy + 50)
    sheet = s.wait_window("^Add Graph Wizard$", 20)
    sx, sy, _, _ = s.geometry(sheet)
    s.click_at(sx + 15, sy + 111)  # Type: SNMP
    s.sheet_button(sheet, "next")
    s.wizard_new_snmp_aquirer(sheet)
    s.sheet_button(sheet, "next")
    s.browse_to(sheet, "system", "sysUpTime.0")
    s.sheet_button(sheet, "next")
    s.click_at(sx + 290, sy + 122)  # graph settings: a maximum value
    s.xdo("type", "1000000")
    s.sheet_button(sheet, "next")
    s.click_at(sx + 290, sy + 66)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "dropping host")
    s.sheet_button(sheet, "next")
    s.click_at(sx + 15, sy + 91)  # no more targets; the graph's name
    s.click_at(sx + 400, sy + 118)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "Dropping host")
    s.sheet_button(sheet, "next")
    s.wait_gone(sheet, 20)
    found = kj.eventually("the store to hold the dropping host's target",
                          lambda: [i for i, t in s.targets().items() if t["title"] == "dropping host"], 15)
    target = found[0]
    s.shot("graph added")

    rows = target_rows(s, frame, 120, 80)
    if kj.row_value(rows, "Target ID") != str(target):
        raise kj.JourneyError("the Properties tab shows target %s, the wizard made %d" %
                              (kj.row_value(rows, "Target ID"), target))
    edit_row(s, "SNMP Timeout", "100000")
    edit_row(s, "SNMP Host", DROPPING[0])
    s.shot("dropping host in properties")
    kj.eventually("the store to hold the dropping host", lambda: s.targets()[target]["host"] == DROPPING[0], 15)
    return target


def wait_both(s, host, port, what):
    """Both aquirers are in their longest wait: a request reached the host
    and the script connected, each more than 3 s and less than 90 s ago.
    Returns the counts then: what comes after the stop is the next program's
    (the program that takes over may poll before the stopped one has
    ended)."""
    kj.eventually("a request waiting on the dropping host and the script in its sleep (%s)" % what,
                  lambda: host.waiting() and port.waiting(), 90, 0.1)
    print("%s: %d requests, %d rounds of the script" % (what, host.count, port.count), flush=True)
    return host.count, port.count


def polled_again(s, host, port, counts, since, what):
    """Every aquirer polls again within 30 s of `since`: more requests and
    rounds than `counts` (wait_both's)."""
    requests, connections = counts
    try:
        kj.eventually("a request to reach the dropping host again after %s" % what,
                      lambda: host.count > requests, POLL_AGAIN_S - (time.monotonic() - since), 0.1)
        kj.eventually("the script to connect again after %s" % what,
                      lambda: port.count > connections, POLL_AGAIN_S - (time.monotonic() - since), 0.1)
    except kj.JourneyError:
        # Where the programs' threads wait, beside their logs.
        for name, p in s.procs:
            if name.startswith(("Keltrane", "KeltraneService")) and p.poll() is None:
                s.record_stacks(p.pid)
        raise
    print("%s: every aquirer polled again %.1f s after the stop" % (what, time.monotonic() - since), flush=True)


def ended_within(s, proc, what, since, mark):
    """The program ends within the bound of an orderly stop (from `since`),
    with exit code 0, and the log says no failure from line `mark` on."""
    try:
        proc.wait(STOP_BOUND_S + 30)
    except subprocess.TimeoutExpired:
        s.record_stacks(proc.pid)
        raise kj.JourneyError("%s did not end" % what)
    took = time.monotonic() - since
    print("%s ended in %.1f s (exit code %s)" % (what, took, proc.returncode), flush=True)
    if took > STOP_BOUND_S:
        raise kj.JourneyError("%s took %.1f s (bound %d s)" % (what, took, STOP_BOUND_S))
    if proc.returncode != 0:
        raise kj.JourneyError("%s ended with exit code %s" % (what, proc.returncode))
    failed = failures_since(s, mark)
    if failed:
        raise kj.JourneyError("the log says after %s:\n%s" % (what, "\n".join(failed)))


def up_lines(s):
    return sum(1 for line in s.log_lines() if "ServiceExecutionThread: Service is up and running." in line)


def start_service(s, label):
    before = up_lines(s)
    proc = s.start(label, "KeltraneService", ["/debug"])
    kj.eventually("%s to be up" % label, lambda: up_lines(s) > before, 60)
    return proc


def list_rows(s, frame):
    """Aquirer > Aquirer/Target List after the takeovers: the rows of both
    waiting targets are there and none says "Stopped" (an aquirer lost at
    a stop showed red "Stopped", its commands off, for good)."""
    s.key(frame, "alt+q", "a")
    window = s.wait_window("^Aquirer / Target List$")
    x, y, _, _ = s.geometry(window)
    seen = []

    def listed():
        s.click_at(x + 60, y + 80)
        seen[:] = s.grid_rows()
        names = [r[0] for r in seen]
        return any(n.startswith("dropping host") for n in names) and any(
            n.startswith("Clock check script") for n in names)
    try:
        kj.eventually("the list to show both waiting targets", listed, 30, 1)
    except kj.JourneyError as e:
        raise kj.JourneyError("%s; its rows: %s" % (e, seen))
    s.shot("aquirer target list after the takeovers")
    print("the list's rows:", seen, flush=True)
    # Name, ID, Last, Info, Host, State, ...
    stopped = [r for r in seen if len(r) > 5 and r[5].strip() == "Stopped"]
    if stopped:
        raise kj.JourneyError("rows stopped after the takeovers: %s" % stopped)
    s.close_window(window)
    s.wait_gone(window)


def file_exit(s, frame):
    s.key(frame, "alt+f", "x")


def journey(s):
    kj.SnmpAgent(s)
    host = Counter(socket.SOCK_DGRAM, DROPPING)
    port = Counter(socket.SOCK_STREAM, ("127.0.0.1", 0))
    # The operator's home folder with their own check script, which the
    # shipped definition's check targets name ({HomePath}ScriptsTargets/...):
    # the store names it as HomePath before the definition is loaded, since
    # a load puts the home folder of that moment in place of "{HomePath}".
    home = os.path.join(s.tmp, "operator") + "/"
    os.makedirs(os.path.join(home, "ScriptsTargets", "JScript"))
    with open(os.path.join(home, "ScriptsTargets", "JScript", "clock_check.js"), "w") as f:
        f.write(SCRIPT % port.port())
    s.prepare_store(home)
    # Debug lines in the log: what each program did around a stop.
    s.write_dword("SOFTWARE\\Keltrane\\App", "LogSettingsDebugEnabled", 1)

    service = start_service(s, "KeltraneService")
    frame = s.start_console()
    s.shot("console started")

    # The shipped Script Timeout (2 000 ms) ends the two-minute sleep: the
    # rounds come on time, and no aquirer is stuck.
    mark = len(s.log_lines())
    first = kj.eventually("the script to connect", lambda: port.count, 60, 0.1)
    kj.eventually("three more rounds of the script within 45 s", lambda: port.count >= first + 3, 45, 0.1)
    if failures_since(s, mark):
        raise kj.JourneyError("the log says: %s" % failures_since(s, mark))

    # The script's time-out made the longest: the "Clock check script"
    # graph's target in Properties.
    rows = target_rows(s, frame, *CLOCK_GRAPH)
    if kj.row_value(rows, "Script Timeout") != "2000":
        raise kj.JourneyError("the check script's target shows Script Timeout %r" % kj.row_value(rows, "Script Timeout"))
    script_target = int(kj.row_value(rows, "Target ID"))
    edit_row(s, "Script Timeout", "100000")
    s.shot("script timeout in properties")
    kj.eventually("the store to hold the Script Timeout 100000",
                  lambda: s.targets()[script_target]["timeout"] == 100000, 15)
    add_dropping_graph(s, frame)
    first_stop = len(s.log_lines())

    # SIGTERM of the service, the aquirer app: the console polls on.
    counts = wait_both(s, host, port, "before SIGTERM")
    since, mark = time.monotonic(), len(s.log_lines())
    service.send_signal(signal.SIGTERM)
    ended_within(s, service, "the service after SIGTERM", since, mark)
    polled_again(s, host, port, counts, since, "SIGTERM of the service")

    # The service again beside the console; File > Exit of the console, now
    # the aquirer app: the service polls on.
    service = start_service(s, "KeltraneService-2")
    console = [p for name, p in s.procs if name == "Keltrane"][-1]
    counts = wait_both(s, host, port, "before File > Exit")
    since, mark = time.monotonic(), len(s.log_lines())
    file_exit(s, frame)
    ended_within(s, console, "the console after File > Exit", since, mark)
    polled_again(s, host, port, counts, since, "File > Exit of the console")

    # The console again beside the service; kill -9 of the service: the
    # console takes over.
    frame = s.start_console()
    console = [p for name, p in s.procs if name == "Keltrane"][-1]
    counts = wait_both(s, host, port, "before kill -9")
    since = time.monotonic()
    service.send_signal(signal.SIGKILL)
    service.wait(10)
    polled_again(s, host, port, counts, since, "kill -9 of the service")
    list_rows(s, frame)

    # The console, the last program, leaves by File > Exit in its bound.
    wait_both(s, host, port, "before the last File > Exit")
    since, mark = time.monotonic(), len(s.log_lines())
    file_exit(s, frame)
    ended_within(s, console, "the console (the last program) after File > Exit", since, mark)
    # No stop, takeover or round said a failure.
    failed = failures_since(s, first_stop)
    if failed:
        raise kj.JourneyError("the log says:\n" + "\n".join(failed))


# The "Clock check script" graph of the default workspace, from the canvas's
# top left corner.
CLOCK_GRAPH = (134, 274)

kj.run_journey("stop_while_waiting", journey)
