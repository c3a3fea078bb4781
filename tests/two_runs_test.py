"""Two ctest runs in one build folder at once never end each other's
programs.

As a person who runs `ctest -R` of one test beside a running `ctest` in the
same build folder: a long run (kt_run_mark_child) and a short run
(kt_run_mark_quick) are started, both with the same starting mark. Once both
run, the long run's test starts a child (so the child starts after the short
run began, as the long run's later tests do), and then the short run's test
ends, so that its cleanup (no_program_left) looks for programs of its run
while the long run's child runs. That cleanup must leave the child alone,
and both runs must pass (the long run's test fails when its child is
killed).

Usage: two_runs_test.py <build folder>"""

import os
import subprocess
import sys
import tempfile
import time

BUILD = os.path.realpath(sys.argv[1])
TOKEN = b"kt-run-mark-child"


class Failure(Exception):
    pass


def child_running():
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if f.read().split(b"\0")[0] == TOKEN:
                    return True
        except OSError:
            continue
    return False


def test_running(name):
    """Whether ctest runs the test `name` (its bash, waiting for its file)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmd = f.read()
        except OSError:
            continue
        argv = cmd.split(b"\0")
        if len(argv) > 1 and argv[0].endswith(b"bash") and argv[1] == b"-c" and name in env:
            return True
    return False


def ctest(regex, env):
    return subprocess.Popen(["ctest", "--test-dir", BUILD, "-R", regex, "--output-on-failure", "--timeout", "120"],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def wait_for(what, condition, runs):
    deadline = time.monotonic() + 120
    while not condition():
        for run in runs:
            if run.poll() is not None:
                raise Failure("a run ended before %s:\n%s" % (what, run.communicate()[0].decode(errors="replace")))
        if time.monotonic() > deadline:
            raise Failure("not within 120 s: " + what)
        time.sleep(0.1)


def main():
    tmp = tempfile.mkdtemp(prefix="kt-two-runs-")
    go_child = os.path.join(tmp, "child")
    go_quick = os.path.join(tmp, "quick")
    env = dict(os.environ, KT_LEFT_WAIT_S="5", KT_RUN_MARK_GO=go_child, KT_RUN_MARK_QUICK_GO=go_quick)
    long_run = ctest("^kt_run_mark_child$", env)
    short_run = None
    try:
        wait_for("the long run's test", lambda: test_running(b"KT_RUN_MARK_GO=" + go_child.encode()) and
                 not child_running(), [long_run])
        short_run = ctest("^kt_run_mark_quick$", env)
        wait_for("the short run's test", lambda: test_running(b"KT_RUN_MARK_QUICK_GO=" + go_quick.encode()),
                 [long_run, short_run])
        open(go_child, "w").close()
        wait_for("the long run's child", child_running, [long_run])
        open(go_quick, "w").close()
        said = short_run.communicate(timeout=300)[0].decode(errors="replace")
        print("--- the short run\n" + said, flush=True)
        if short_run.returncode != 0:
            raise Failure("the short run failed beside the long one")
        out = long_run.communicate(timeout=300)[0].decode(errors="replace")
        print("--- the long run\n" + out, flush=True)
        if long_run.returncode != 0:
            raise Failure("the long run failed: the short run's cleanup ended its program")
    finally:
        for run in (long_run, short_run):
            if run is not None and run.poll() is None:
                run.kill()
                run.wait()
        for path in (go_child, go_quick):
            if os.path.exists(path):
                os.unlink(path)
        os.rmdir(tmp)
    print("both runs passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
