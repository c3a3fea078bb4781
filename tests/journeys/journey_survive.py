"""Survive: the console beside the service on the shipped default definition
with the journey's snmpd. The service is killed (kill -9) while the console is
open; the console says that nothing polls and since when, takes the aquirer
role itself and polls on, and its graphs keep what they showed before, with a
gap for the time nothing polled and the new samples after it. The service
started again joins beside the console, which stays the one aquirer app.

Around the kill the console is held (SIGSTOP) for 15 s: a takeover within
one check period leaves a gap too short for the graphs to draw as one (they
join samples less than 10 s apart), and the held console shows what a person
sees while nothing polls the moment it runs again."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

NOTICE_RED = (200, 0, 0)  # the status bar's notice: white on this red
GRAPH_RED = (192, 0, 0)  # the default definition's processor graph curve


def status_bar_red(s, frame):
    """Pixels of the notice's red in the frame's bottom 26 lines (its status bar)."""
    x, y, w, h = s.geometry(frame)
    image = s.grab()
    return image.count(NOTICE_RED, max(0, x), max(0, y + h - 26), min(image.width, x + w), min(image.height, y + h))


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
    os.kill(console, signal.SIGSTOP)
    os.kill(service, signal.SIGKILL)
    time.sleep(15)
    killed_at = time.monotonic()
    os.kill(console, signal.SIGCONT)

    # What the console shows as it finds the service gone: the notice may be
    # up only for the moment the takeover takes, so the screen is read at once
    # and kept when it shows it.
    notice_seen = False
    while time.monotonic() - killed_at < 3 and not notice_seen:
        if status_bar_red(s, frame) > 50:
            s.shot("notice nothing polls")
            notice_seen = True
    print("the red notice %s on screen" % ("was caught" if notice_seen else "was not caught"))

    stopped = s.wait_log(r"Polling stopped: the aquirer app, the service \(KeltraneService\), ended; nothing polls "
                         r"since ", 15, lines_before)
    resumed = s.wait_log(r"Polling resumed at .*: this console took over as the aquirer app \(the service "
                         r"\(KeltraneService\) ended at ", 15, lines_before)
    print(stopped)
    print(resumed)
    if not stopped.startswith("Error\t") or not resumed.startswith("Info\t"):
        raise kj.JourneyError("the lines' levels: %r, %r" % (stopped, resumed))
    # New samples after the gap.
    time.sleep(15)
    s.shot("graph with history gap and new samples")
    after = s.grab(frame).count(GRAPH_RED)
    if after <= before // 2:
        raise kj.JourneyError("the processor graph lost its curve: %d pixels before, %d after" % (before, after))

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
    s.close_window(frame)
    kj.eventually("the console to leave after its close button", lambda: s.console_pid() is None, 30)
    s.wait_log(r"PromoteAquirer \(StartupPipeOpen\): 8 - Setting Aquirer app to promoted App", 30, lines_restart)
    again.send_signal(signal.SIGTERM)
    again.wait(30)


kj.run_journey("survive", journey)
