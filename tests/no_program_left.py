"""After the suite: no program a test of this run started still runs.

Every test runs with the run's mark, KELTRANE_TEST_RUN (set by ctest:
cmake/KeltraneTesting.cmake), and so does every program it starts; this
cleanup runs with the same mark and looks for that mark alone, in the
processes started since the run began. The build's stray root goes first,
so that a log writer started there ends as a writer of a gone root does;
then every marked process must end within a bounded wait. Those that do not
are named, ended, and the test fails. A person's `make run` of the same
build (KELTRANE_ROOT set, no mark), other users' and other builds' programs,
and the programs of another run carry no such mark and are neither counted
nor touched.

Last, the runtime folders of the roots the run's tests removed (made since
the run began, their root gone, held by no program) are removed.

KT_LEFT_WAIT_S shortens the wait (the test of this cleanup).

Usage: no_program_left.py <build folder>"""

import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kt_roots  # noqa: E402

BUILD = os.path.realpath(sys.argv[1])
WAIT_S = float(os.environ.get("KT_LEFT_WAIT_S", "60"))
TICKS = os.sysconf("SC_CLK_TCK")


def started_at(pid):
    """When process `pid` started, in clock ticks since boot (None when it
    is gone)."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    # The fields after the program's name, which may hold spaces and ')'.
    return int(stat[stat.rindex(b")") + 2:].split()[19])


def boot_time():
    with open("/proc/stat") as f:
        for line in f:
            if line.startswith("btime "):
                return int(line.split()[1])
    return 0


def marked(mark, since):
    """The processes started at or after `since` (ticks since boot) whose
    environment holds the run's mark: pid -> what they run."""
    wanted = b"KELTRANE_TEST_RUN=" + mark
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        pid = int(entry)
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
            if wanted not in environ:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        start = started_at(pid)
        if start is None or start < since:
            continue
        root = [v.decode(errors="replace") for v in environ if v.startswith(b"KELTRANE_ROOT=")]
        found[pid] = "%s%s" % (cmdline or "(%s)" % entry, " (%s)" % root[0] if root else "")
    return found


def main():
    mark = os.environb.get(b"KELTRANE_TEST_RUN", b"")
    if not mark:
        print("FAILED: no test run's mark (KELTRANE_TEST_RUN) in the environment: run it through ctest")
        return 1
    # The run began when ctest, the parent, started.
    since = started_at(os.getppid()) or 0
    shutil.rmtree(os.path.join(BUILD, "test-stray-root"), ignore_errors=True)
    deadline = time.monotonic() + WAIT_S
    left = marked(mark, since)
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left = marked(mark, since)
    status = 0
    if not left:
        print("no program of the run %s runs" % mark.decode(errors="replace"))
    else:
        print("FAILED: programs the tests started still run after %g s:" % WAIT_S)
        for pid, what in sorted(left.items()):
            print("  %d %s" % (pid, what))
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        status = 1
    removed = kt_roots.remove_gone_since(boot_time() + since / TICKS - 1)
    if removed:
        print("removed the runtime folders of %d gone roots: %s" % (len(removed), " ".join(sorted(removed))))
    return status


if __name__ == "__main__":
    sys.exit(main())
