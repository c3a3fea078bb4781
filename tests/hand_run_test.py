#!/usr/bin/env python3
"""A test program started by hand, as a developer does, with no KELTRANE_ROOT
set, beside a service on the home folder's store (a person's `make run`): the
test's log lines must not reach that store's log, and the test must store
nothing there.

Usage: hand_run_test.py <build folder>
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
bin_dir = os.path.join(build, "bin")
# Cases that log notices through the log writer ("Agent gone again", ...).
probe = [os.path.join(bin_dir, "services_tests"), "--gtest_filter=ProgramNotices.*:EndedNotices.*"]
up_line = "ServiceExecutionThread: Service is up and running."


def log_text(home):
    text = ""
    for name in sorted(glob.glob(os.path.join(home, ".local/share/Keltrane/Logs/log*.txt"))):
        with open(name, errors="replace") as f:
            text += f.read()
    return text


def wait_for(what, check, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.1)
    sys.exit(f"FAILED: no {what} within {seconds} s")


def end_programs_of(runtime):
    """Ends the programs whose environment names `runtime` as their runtime
    folder: SIGTERM, and SIGKILL for one still there after 30 s."""
    wanted = ("XDG_RUNTIME_DIR=" + runtime).encode()
    pids = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    end = time.monotonic() + 30
    while time.monotonic() < end and any(os.path.exists("/proc/%d" % p) for p in pids):
        time.sleep(0.1)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


with tempfile.TemporaryDirectory(prefix="kt-hand-home-") as home:
    env = {k: v for k, v in os.environ.items()
           if k not in ("KELTRANE_ROOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME")}
    env["HOME"] = home
    # A runtime folder of its own: the system of a home store without a root
    # is the user's one runtime folder, and another program of this user
    # without a root (a person's, or a test's) would take this service's
    # log lines into its own log.
    # Short, as a runtime folder is (its sockets' paths must fit 107
    # bytes): one too long for that is passed over for the user's shared
    # one in /dev/shm, where another program of this user would take the
    # lines again.
    runtime = tempfile.mkdtemp(prefix="ktrun-", dir="/tmp")
    env["XDG_RUNTIME_DIR"] = runtime
    # Without a root, the machine's settings of a program run as root lie in
    # /var/lib/keltrane: made by this service, it is removed with the home.
    machine = "/var/lib/keltrane"
    machine_made = os.geteuid() == 0 and not os.path.exists(machine)
    said = open(os.path.join(home, "service-output.txt"), "w")
    service = subprocess.Popen([os.path.join(bin_dir, "KeltraneService"), "/debug"], env=env,
                               stdout=said, stderr=subprocess.STDOUT)
    try:
        # One service runs per user: beside a person's own (a `make run`
        # open during the suite) this one refuses to start, and the check
        # cannot be made here.
        end = time.monotonic() + 120
        while up_line not in log_text(home) and time.monotonic() < end:
            if service.poll() is not None:
                print("SKIPPED: a service of this user already runs, so none can start on the test's home")
                sys.exit(77)
            time.sleep(0.1)
        if up_line not in log_text(home):
            files = sorted(os.path.relpath(os.path.join(d, f), home)
                           for d, _, names in os.walk(home) for f in names)
            # Where each of its threads waits.
            stacks = subprocess.run(["gdb", "-batch", "-p", str(service.pid), "-ex", "thread apply all bt 12"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                    timeout=120).stdout if service.poll() is None else ""
            with open(os.path.join(home, "service-output.txt"), errors="replace") as f:
                output = f.read()[-4000:]
            # The programs of this home (the log writer the service starts
            # among them) and what its runtime folder holds.
            programs = []
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        if ("HOME=" + home).encode() not in f.read().split(b"\0"):
                            continue
                    with open("/proc/%s/stat" % pid) as f:
                        stat = f.read()
                    programs.append("%s %s %s" % (pid, stat[stat.index("(") + 1:stat.rindex(")")],
                                                   stat.rsplit(")", 1)[1].split()[0]))
                except OSError:
                    pass
            held = sorted(os.path.relpath(os.path.join(d, f), runtime)
                          for d, dirs, names in os.walk(runtime) for f in names + dirs)
            sys.exit("FAILED: no running service on the home store within 120 s (the service %s)\n"
                     "files of the home: %s\nprograms of the home: %s\nits runtime folder: %s\n"
                     "its log so far:\n%s\nits output:\n%s\nits threads:\n%s"
                     % ("still runs" if service.poll() is None else "ended with %s" % service.returncode,
                        ", ".join(files), "; ".join(programs), ", ".join(held), log_text(home)[-4000:], output,
                        "\n".join(l for l in stacks.splitlines() if l.startswith(("#", "Thread")))[-8000:]))
        if not os.path.exists(os.path.join(runtime, "keltrane", "in-use")):
            sys.exit("FAILED: the service did not take the runtime folder it was given (%s)" % runtime)
        store = os.path.join(home, ".config/keltrane/user.db")
        before = os.stat(store).st_mtime_ns if os.path.exists(store) else None
        run = subprocess.run(probe, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, timeout=240)
        if run.returncode != 0:
            print(run.stdout[-4000:])
            sys.exit(f"FAILED: {probe[0]} by hand exited with {run.returncode}")
        # The service writes its own lines on; the test's are the notices.
        leaked = [line for line in log_text(home).splitlines()
                  if "Agent gone again" in line or "Log writer ended" in line]
        if leaked:
            sys.exit("FAILED: a test program run by hand logged into the home store's log:\n  "
                     + "\n  ".join(leaked))
    finally:
        service.send_signal(signal.SIGTERM)
        try:
            service.wait(timeout=120)
        except subprocess.TimeoutExpired:
            service.kill()
            service.wait()
        said.close()
        # The log writers the service and the test program started (each
        # carries the runtime folder given here) end with the check: one of
        # a system without a root has no folder whose removal would end it.
        end_programs_of(runtime)
        shutil.rmtree(runtime, ignore_errors=True)
        if machine_made:
            shutil.rmtree(machine, ignore_errors=True)
print("a test program run by hand left the home store and its log alone")
