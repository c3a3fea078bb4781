"""`make run`'s script (scripts/run.sh) under a display, stopped by Ctrl-C:
the console starts once the service is up and is stopped first, then the
service, and the script ends with the service's status. Run many times against stand-in programs that start at
once, so that Ctrl-C also lands right after the console ended by itself (its
window closed): the moment a script whose trap waits for the console can
block for good, the service never told to stop.

Usage: run_script_test.py <source folder>"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
# A hang is for good; a loaded machine still ends a round in a few seconds.
BOUND = 30

# The stand-ins append what happened to them to $KT_TEST_EVENTS. With
# $KT_TEST_CONSOLE_LEAVES set, the console ends by itself (as its window's
# close ends it) once the file $KT_TEST_EVENTS.leave exists.
SERVICE = """#!/bin/bash
trap 'echo "service stopped" >> "$KT_TEST_EVENTS"; exit 0' TERM INT
echo "service started" >> "$KT_TEST_EVENTS"
logs="$KELTRANE_ROOT/appdata/Keltrane/Logs"
mkdir -p "$logs"
sleep 0.3
echo "service up" >> "$KT_TEST_EVENTS"
printf 'Info\tClient\tnow\t1 ServiceExecutionThread: Service is up and running.\n' >> "$logs/log-stand-in.txt"
while :; do sleep 0.05; done
"""
CONSOLE = """#!/bin/bash
trap 'echo "console stopped" >> "$KT_TEST_EVENTS"; exit 0' TERM INT
echo "console started" >> "$KT_TEST_EVENTS"
while :; do
  if [[ -n "$KT_TEST_CONSOLE_LEAVES" && -e "$KT_TEST_EVENTS.leave" ]]; then
    echo "console left" >> "$KT_TEST_EVENTS"
    exit 0
  fi
  sleep 0.05
done
"""
TOOL = "#!/bin/sh\nexit 0\n"


class Failure(Exception):
    pass


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def name(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.basename(f.read().split(b"\0")[1].decode())
    except (OSError, IndexError):
        return ""


def wait_until(what, probe, timeout=BOUND):
    deadline = time.monotonic() + timeout
    while not probe():
        if time.monotonic() > deadline:
            raise Failure("gave up waiting (%d s): %s" % (timeout, what))
        time.sleep(0.002)


def events(path):
    with open(path) as f:
        return f.read().split("\n")[:-1]


def round_(tmp, build, case, n):
    events_path = os.path.join(tmp, "events-%s-%d.txt" % (case["name"], n))
    open(events_path, "w").close()
    env = dict(os.environ, DISPLAY=":run-script-test", KELTRANE_ROOT=os.path.join(tmp, "root"),
               KT_TEST_EVENTS=events_path, KT_TEST_CONSOLE_LEAVES=case["console_leaves"])
    env.pop("WAYLAND_DISPLAY", None)
    out = open(os.path.join(tmp, "run.log"), "ab")
    run = subprocess.Popen(["bash", os.path.join(SOURCE, "scripts/run.sh"), build], env=env, stdout=out,
                           stderr=subprocess.STDOUT, start_new_session=True)
    programs = {}
    try:
        def started():
            programs.update({name(p): p for p in children(run.pid)})
            # Each stand-in says so once its signal handler is in place.
            got = events(events_path)
            return "Keltrane" in programs and "KeltraneService" in programs and \
                "service started" in got and "console started" in got
        wait_until("run.sh to start both programs", started)
        # The console starts once the service said it is up: the service
        # joins first and runs the aquirers.
        got = events(events_path)
        if "service up" not in got or got.index("console started") < got.index("service up"):
            raise Failure("the console started before the service was up: %s" % got)
        if case["console_leaves"]:
            # Ctrl-C a moment after the console ended by itself: as soon as
            # it is a zombie or gone, before or while run.sh reaps it.
            open(events_path + ".leave", "w").close()
            wait_until("the console to leave by itself", lambda: not alive(programs["Keltrane"]))
        for _ in range(case["signals"]):
            os.kill(run.pid, case["signal"])
        try:
            rc = run.wait(BOUND)
        except subprocess.TimeoutExpired:
            raise Failure("run.sh did not end within %d s of its signal; events %s, still running: %s"
                          % (BOUND, events(events_path),
                             [n for n, p in programs.items() if alive(p)]))
        got = events(events_path)
        if rc != 0:
            raise Failure("run.sh ended with %d, not the service's 0; events %s" % (rc, got))
        if got[-1] != "service stopped":
            raise Failure("the service was not stopped last: %s" % got)
        if "console stopped" not in got and "console left" not in got:
            raise Failure("the console was neither stopped nor left: %s" % got)
        console_end = got.index("console left" if "console left" in got else "console stopped")
        if console_end > got.index("service stopped"):
            raise Failure("the service was stopped before the console ended: %s" % got)
    finally:
        for p in list(programs.values()) + [run.pid]:
            if alive(p):
                os.kill(p, signal.SIGKILL)
        if run.poll() is None:
            run.wait()


CASES = [
    # Ctrl-C a moment after the console's window was closed: the race.
    {"name": "console left, then Ctrl-C", "console_leaves": "1", "signal": signal.SIGINT, "signals": 1,
     "rounds": 30},
    {"name": "console left, then SIGTERM", "console_leaves": "1", "signal": signal.SIGTERM, "signals": 1,
     "rounds": 30},
    # Ctrl-C while both run: the console is stopped, then the service.
    {"name": "Ctrl-C while both run", "console_leaves": "", "signal": signal.SIGINT, "signals": 1, "rounds": 5},
    # A second Ctrl-C while the first is handled changes nothing.
    {"name": "Ctrl-C twice", "console_leaves": "", "signal": signal.SIGINT, "signals": 2, "rounds": 5},
]


def main():
    tmp = tempfile.mkdtemp(prefix="kt-run-script-")
    try:
        build = os.path.join(tmp, "build")
        os.makedirs(os.path.join(build, "bin"))
        for program, text in (("KeltraneService", SERVICE), ("Keltrane", CONSOLE), ("default_layout", TOOL),
                              ("ktregsvr", TOOL)):
            path = os.path.join(build, "bin", program)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        failures = []
        for case in CASES:
            for n in range(case["rounds"]):
                try:
                    round_(tmp, build, case, n)
                except Failure as e:
                    failures.append("%s, round %d: %s" % (case["name"], n + 1, e))
                    break
            print("%s: %d rounds, %s" % (case["name"], case["rounds"],
                                         "failed" if failures and failures[-1].startswith(case["name"]) else
                                         "passed"), flush=True)
        if failures:
            print("\n".join(failures), file=sys.stderr)
            with open(os.path.join(tmp, "run.log"), "rb") as f:
                sys.stderr.write(f.read().decode(errors="replace")[-4000:])
            return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
