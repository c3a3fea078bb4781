"""Stall: the console beside the service on the shipped default definition with
the journey's snmpd. The service hangs (SIGSTOP) while it polls: its process
lives, nothing polls. Within a few seconds of the shipped 15 s the console
says the aquirer app is stalled (the red notice in its status bar, an Error
line in the daily log); after 60 s more of silence it ends the service, takes
over and polls on. The service's wake (SIGCONT) comes too late: it is gone."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

NOTICE_RED = (200, 0, 0)  # the status bar's notice: white on this red


def status_bar_red(s, frame):
    """Pixels of the notice's red in the frame's status bar."""
    return s.status_bar_count(frame, NOTICE_RED)


def journey(s):
    kj.SnmpAgent(s)
    frame = s.start_programs()
    s.wait_log(r"snmpd uptime|snmpd answers", 60)
    time.sleep(10)
    s.shot("polling")

    programs = s.children()
    service = programs.get("KeltraneService")
    if service is None or programs.get("Keltrane") is None:
        raise kj.JourneyError("run.sh did not start both programs: %s" % programs)
    lines_before = len(s.log_lines())
    os.kill(service, signal.SIGSTOP)
    stopped_at = time.monotonic()

    stalled = s.wait_log(r"Polling stalled since .*: the service \(pid %d\) hangs; nothing polls\." % service, 40,
                         lines_before)
    print("after %.0f s: %s" % (time.monotonic() - stopped_at, stalled))
    if not stalled.startswith("Error\t"):
        raise kj.JourneyError("the stalled line's level: %r" % stalled)
    kj.eventually("the red notice in the status bar", lambda: status_bar_red(s, frame) > 50, 10)
    s.shot("stalled notice")

    ended = s.wait_log(r"AquirerWatch: ending the aquirer app, the service \(KeltraneService\) \(pid %d\)" % service,
                       90, lines_before)
    print("after %.0f s: %s" % (time.monotonic() - stopped_at, ended))
    resumed = s.wait_log(r"Polling resumed at .*: this console polls now\.", 30, lines_before)
    print(resumed)
    try:
        os.kill(service, signal.SIGCONT)
    except ProcessLookupError:
        pass
    # The console polls: its aquirers start after the take-over. (The status
    # bar keeps the outage beside the line of who took over for a while.)
    s.wait_log(r"Starting SNMP for Aquirer", 30, lines_before)
    time.sleep(5)
    s.shot("polling again under the console")


kj.run_journey("stall", journey)
