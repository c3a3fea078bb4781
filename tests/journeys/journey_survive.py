"""Survive: the console beside the service on the shipped default definition
with the journey's snmpd. The service is killed (kill -9) while the console is
open; the console says that nothing polls and since when, takes the aquirer
role itself and polls on, and its graphs keep what they showed before, with a
gap for the time nothing polled and the new samples after it. The service
started again joins beside the console, which stays the one aquirer app.

Before the kill the service hangs (SIGSTOP) for 15 s, polling nothing while
it still holds the role: a takeover within one check period alone leaves a
gap too short for the graphs to draw as one (they join samples less than 10 s
apart). The takeover itself takes less than a second: the status bar keeps
the outage (nothing polls since the last sample, before the hang), turned
from red to grey, beside its green recovery, and the window keeps its width."""

import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

NOTICE_RED = (200, 0, 0)  # the status bar's notice: white on this red
NOTICE_GREEN = (0, 120, 40)  # and its recovery: white on this green
NOTICE_ENDED = (90, 90, 90)  # an outage that is over, beside its recovery
GRAPH_RED = (192, 0, 0)  # the default definition's processor graph curve


def status_bar(s, frame, colour):
    """Pixels of `colour` in the frame's status bar (an outage and its
    recovery take a row each)."""
    return s.status_bar_count(frame, colour)


def journey(s):
    kj.SnmpAgent(s)
    frame = s.start_programs()
    s.wait_log(r"snmpd uptime|snmpd answers", 60)
    # The graphs fill with history.
    time.sleep(25)
    s.shot("graphs with history")
    before = s.grab(frame).count(GRAPH_RED)
    if before == 0:
        raise kj.JourneyError("the processor graph drew nothing before the kill")

    programs = s.children()
    service, console = programs.get("KeltraneService"), programs.get("Keltrane")
    if service is None or console is None:
        raise kj.JourneyError("run.sh did not start both programs: %s" % programs)
    lines_before = len(s.log_lines())
    width = s.geometry(frame)[2]
    os.kill(service, signal.SIGSTOP)
    hung_at = time.time()
    time.sleep(15)
    os.kill(service, signal.SIGKILL)
    killed_at = time.monotonic()

    # What the console shows as it finds the service gone and takes over
    # within the second: the outage, no longer red, beside the green
    # recovery.
    frames = []
    while time.monotonic() - killed_at < 10:
        frames.append((status_bar(s, frame, NOTICE_ENDED), status_bar(s, frame, NOTICE_GREEN)))
        if frames[-1][0] > 50 and frames[-1][1] > 50:
            break
        time.sleep(0.25)
    if not frames or frames[-1][0] <= 50 or frames[-1][1] <= 50:
        raise kj.JourneyError("the status bar did not show the outage beside its recovery: %s" % frames)
    s.shot("notice outage and recovery after the takeover")
    time.sleep(5)
    if status_bar(s, frame, NOTICE_ENDED) <= 50:
        raise kj.JourneyError("the outage left the status bar within 5 s")
    if status_bar(s, frame, NOTICE_RED) > 0:
        raise kj.JourneyError("the outage that is over is still red")
    if s.geometry(frame)[2] != width:
        raise kj.JourneyError("a notice changed the window's width: %d, then %d" % (width, s.geometry(frame)[2]))

    stopped = s.wait_log(r"Polling stopped at .*: the service \(KeltraneService\) ended\.", 15, lines_before)
    resumed = s.wait_log(r"Polling resumed at .*: this console polls now\.", 15, lines_before)
    print(stopped)
    print(resumed)
    # A take-over the watch handled is what happened, said at Info.
    if not stopped.startswith("Info\t") or not resumed.startswith("Info\t"):
        raise kj.JourneyError("the lines' levels: %r, %r" % (stopped, resumed))
    # Nothing polled since the last sample before the hang, not since the
    # console noticed 15 s later.
    since = re.search(r"Polling stopped at (\d+):(\d\d):(\d\d) ([AP]M) ", stopped)
    if since is None:
        raise kj.JourneyError("no time in %r" % stopped)
    hour = int(since.group(1)) % 12 + (12 if since.group(4) == "PM" else 0)
    said = hour * 3600 + int(since.group(2)) * 60 + int(since.group(3))
    hung = time.localtime(hung_at)
    hung_s = hung.tm_hour * 3600 + hung.tm_min * 60 + hung.tm_sec
    if not -10 <= (said - hung_s + 43200) % 86400 - 43200 <= 1:
        raise kj.JourneyError("the outage says since %s; the service hung at %s" %
                              (since.group(0), time.strftime("%H:%M:%S", hung)))
    # New samples after the gap.
    time.sleep(15)
    shot = s.shot("graph with history gap and new samples")
    after = s.grab(frame).count(GRAPH_RED)
    if after <= before // 2:
        raise kj.JourneyError("the processor graph lost its curve: %d pixels before, %d after" % (before, after))
    # The newest minutes of the "snmpd uptime" graph, enlarged for a person:
    # the samples from before, the gap, the samples after.
    x, y, w, h = s.geometry(frame)
    s.sh(["convert", shot, "-crop", "270x220+%d+%d" % (x + 540, y + 270), "+repage", "-scale", "300%",
          os.path.join(s.out, "%02d_snmpd_graph_enlarged.png" % (s.shot_number + 1))], check=False, timeout=60)
    s.shot_number += 1

    # The bottom bar's Logs tab (down its left side) lists both lines.
    s.click_at(x + 30, y + h - 71)
    time.sleep(1)
    s.shot("bottom bar logs")

    # The service again: it joins beside the console without a second
    # aquirer app; polling goes on.
    lines_restart = len(s.log_lines())
    again = subprocess.Popen([os.path.join(kj.BIN, "KeltraneService"), "/debug"], env=s.env,
                             stdout=open(os.path.join(s.out, "service-again.log"), "wb"), stderr=subprocess.STDOUT,
                             start_new_session=True)
    s.procs.append(("KeltraneService", again))
    s.wait_log(r"ServiceExecutionThread: Service is up and running\.", 60, lines_restart)
    time.sleep(5)
    later = s.log_lines()[lines_restart:]
    recovered = [line for line in later if "RecoveryReq: 1" in line or "Aquirer App is dead" in line]
    if recovered:
        raise kj.JourneyError("the service started again took the role by recovery:\n" + "\n".join(recovered))
    s.shot("service again beside the console")

    # The console leaves by its close button: the service is promoted and
    # polls on; then the service stops.
    lines_close = len(s.log_lines())
    s.close_window(frame)
    kj.eventually("the console to leave after its close button", lambda: s.console_pid() is None, 30)
    s.wait_log(r"Shutdown: Starting Shutdown, App 0x(?!ffffffff)", 30, lines_close)
    shutdown_at = next(i for i, line in enumerate(s.log_lines()) if i >= lines_close and
                       "Shutdown: Starting Shutdown, App 0x" in line and "0xffffffff" not in line)
    s.wait_log(r"Starting SNMP for Aquirer", 30, shutdown_at)
    again.send_signal(signal.SIGTERM)
    again.wait(30)


kj.run_journey("survive", journey)
