"""After the suite: no program of the build that a test started still runs.

Tests run the programs with KELTRANE_ROOT set (their own temporary root, or
the build's test-stray-root for cases that make none). The stray root goes
first, so that a log writer started there ends as a writer of a gone root
does; then every process whose program lies in the build's bin folder and
whose KELTRANE_ROOT is set must end within a bounded wait. Those that do not
are named, ended, and the test fails. A program of the build a person runs
without KELTRANE_ROOT (make run) is neither counted nor touched.

Usage: no_program_left.py <build folder>"""

import os
import shutil
import signal
import sys
import time

BUILD = os.path.realpath(sys.argv[1])
PROGRAMS = os.path.join(BUILD, "bin") + "/"
WAIT_S = 60


def started_by_tests():
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        exe = exe.removesuffix(" (deleted)")
        if not exe.startswith(PROGRAMS):
            continue
        root = [v for v in environ if v.startswith(b"KELTRANE_ROOT=")]
        if root:
            found[int(entry)] = "%s (%s)" % (cmdline, root[0].decode(errors="replace"))
    return found


def main():
    shutil.rmtree(os.path.join(BUILD, "test-stray-root"), ignore_errors=True)
    deadline = time.monotonic() + WAIT_S
    left = started_by_tests()
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left = started_by_tests()
    if not left:
        print("no program of %s runs" % PROGRAMS)
        return 0
    print("FAILED: programs the tests started still run after %d s:" % WAIT_S)
    for pid, what in sorted(left.items()):
        print("  %d %s" % (pid, what))
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
