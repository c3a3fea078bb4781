"""The suite's cleanup (no_program_left.py) ends only what its run started:
a person's `make run` of the same build (scripts/run.sh on a root of its
own, KELTRANE_ROOT set, no run's mark) runs on beside it, while the service
a test of the run left running, and the log writer that service started,
are named and ended. The roots go with their runtime folders after.

The cleanup runs here with a mark of this test's own, a short wait and a
build folder of its own (its stray root is not the suite's), so it touches
nothing of the suite around it.

Usage: no_program_left_test.py <build folder> <source folder>"""

import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kt_roots  # noqa: E402

BUILD = os.path.realpath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
SERVICE = os.path.join(BUILD, "bin/KeltraneService")
LOGGER = os.path.join(BUILD, "bin/KeltraneLogger")


class Failure(Exception):
    pass


def eventually(what, probe, timeout):
    deadline = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            raise Failure("%s did not come within %d s" % (what, timeout))
        time.sleep(0.2)


def programs_of(root, program):
    """Pids of the processes running `program` with KELTRANE_ROOT=`root`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) != program:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("KELTRANE_ROOT=" + root).encode() in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def up(root):
    for path in glob.glob(os.path.join(root, "appdata/Keltrane/Logs/log*.txt")):
        with open(path, "rb") as f:
            if b"ServiceExecutionThread: Service is up and running." in f.read():
                return True
    return False


def make_run(root, mark, out):
    """scripts/run.sh without a display on `root`: the service in the
    foreground (run.sh ends in exec, so the pid is the service's)."""
    env = dict(os.environ, KELTRANE_ROOT=root)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "KELTRANE_TEST_RUN"):
        env.pop(name, None)
    if mark:
        env["KELTRANE_TEST_RUN"] = mark
    return subprocess.Popen(["bash", os.path.join(SOURCE, "scripts/run.sh"), BUILD], env=env, stdout=out,
                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)


def stop(p):
    if p.poll() is None:
        p.send_signal(signal.SIGINT)
        try:
            p.wait(60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def main():
    tmp = tempfile.mkdtemp(prefix="ktleft-")
    person_root = os.path.join(tmp, "person")
    left_root = os.path.join(tmp, "left")
    mark = "%s:no-program-left-test-%d" % (BUILD, os.getpid())
    out = open(os.path.join(tmp, "run.log"), "wb")
    person = left = None
    try:
        person = make_run(person_root, None, out)
        left = make_run(left_root, mark, out)
        eventually("the person's service", lambda: up(person_root), 90)
        eventually("the test's service", lambda: up(left_root), 90)
        person_logger = eventually("the person's log writer", lambda: programs_of(person_root, LOGGER), 30)
        left_logger = eventually("the test's log writer", lambda: programs_of(left_root, LOGGER), 30)

        r = subprocess.run([sys.executable, os.path.join(SOURCE, "tests/no_program_left.py"), os.path.join(tmp, "build")],
                           env=dict(os.environ, KELTRANE_TEST_RUN=mark, KT_LEFT_WAIT_S="2"),
                           capture_output=True, timeout=120)
        said = (r.stdout + r.stderr).decode(errors="replace")
        print(said, flush=True)
        if r.returncode != 1:
            raise Failure("the cleanup ended with %d with a program of its run left running" % r.returncode)
        named = [int(line.split()[0]) for line in said.splitlines() if line.startswith("  ")]
        if sorted(named) != sorted([left.pid] + left_logger):
            raise Failure("the cleanup named %s; the run's service and log writer are %s" %
                          (named, [left.pid] + left_logger))
        left.wait(30)
        if left.returncode != -signal.SIGKILL or any(running(p) for p in left_logger):
            raise Failure("the run's programs were not ended (service: %s)" % left.returncode)
        if person.poll() is not None or not all(running(p) for p in person_logger):
            raise Failure("the cleanup ended the person's make run (service: %s)" % person.returncode)
        print("the run's service and log writer were named and ended; the person's make run runs on", flush=True)

        stop(person)
        if person.returncode != 0:
            raise Failure("the person's service ended with %d after Ctrl-C" % person.returncode)
        for pid in person_logger + left_logger:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        folders = [f for f, root, _ in kt_roots.runtime_folders() if kt_roots.within(root, tmp)]
        if len(folders) != 2:
            raise Failure("the two roots have the runtime folders %s" % folders)
        held = kt_roots.remove_roots(tmp)
        gone = [f for f in folders if not os.path.lexists(f)]
        if held or gone != folders:
            raise Failure("removing the roots left their runtime folders %s" % sorted(set(folders) - set(gone)))
        print("the roots went with their runtime folders %s" % " ".join(folders), flush=True)
        return 0
    except Failure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        out.flush()
        with open(os.path.join(tmp, "run.log"), "rb") as f:
            sys.stderr.write(f.read().decode(errors="replace")[-3000:])
        return 1
    finally:
        for p in (person, left):
            if p is not None:
                stop(p)
        for root in (person_root, left_root):
            for pid in programs_of(root, LOGGER):
                os.kill(pid, signal.SIGTERM)
        out.close()
        kt_roots.remove_roots(tmp, wait_s=10)


if __name__ == "__main__":
    sys.exit(main())
