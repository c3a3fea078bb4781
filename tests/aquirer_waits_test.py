"""Every blocking wait in the code an aquirer thread runs takes the thread's
stop: it waits through platform::sync (pollOrStop, sleepOrStop, the token's
waitKnock), which ends at the stop or at the end of a check script's
budget. This reads the sources of the aquirers and of the platform calls
they make, and fails on any raw blocking call there (a poll, a sleep, a
receive, a wait for a program, a condition or a join, a name look-up) that
does not say on its line, or the line above, why it may wait without the
stop: "wait-ok: <why>" (it runs on no aquirer thread, it does not block, it
is bounded by moments). A new wait in these files must take the stop or
say so."""

import glob
import os
import re
import sys

SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The code of the aquirers (their thread skeleton, the SNMP, performance,
# script and remote kinds, the script host and its shipped objects) and of
# the platform calls they make (SNMP, ICMP, names, COM objects, scripts,
# performance counters), found by name so that a new file of one of these
# kinds is read too. The wait primitives themselves (sync_posix.cpp) are
# not read.
PATTERNS = [
    "core/*aquirer*.cpp", "core/script_*.cpp", "core/passive_*.cpp",
    "platform/com*.cpp", "platform/dns*.cpp", "platform/net*.cpp", "platform/perf*.cpp", "platform/script*.cpp",
    "platform/snmp*.cpp",
]
# Files the patterns take in that run on threads of their own, never on an
# aquirer's, with why.
OWN_THREADS = {
    "core/aquirer_progress.cpp": "the heartbeat's thread and the rounds' marks",
    "core/aquirer_watch.cpp": "the watch of the aquirer app, on its own thread",
}
FOLDERS = ["testobjects"]  # every shipped script object
# The objects' tests' own servers and helpers, built into no object.
TEST_HELPERS = {"loopback_servers.h", "test_support.h"}

BLOCKING = [
    re.compile(r"(?:^|[^\w.>:])(?:::)?(poll|ppoll|select|pselect|epoll_wait|usleep|nanosleep|sleep|recv|recvfrom|"
               r"recvmsg|accept|accept4|getaddrinfo|gethostbyname|gethostbyname_r|flock|waitid|sigwait|pause)\s*\("),
    re.compile(r"\bwaitpid\s*\((?!.*WNOHANG)"),
    re.compile(r"\bsleep_for\b|\bsleep_until\b"),
    re.compile(r"\bclock::sleepMs\s*\("),
    re.compile(r"(?:\.|->)(wait|wait_for|wait_until|join)\s*\("),
    re.compile(r"::connect\s*\(\s*fd"),
]


def sources():
    paths = []
    for pattern in PATTERNS:
        found = sorted(glob.glob(os.path.join(SOURCE, pattern)))
        if not found:
            paths.append(os.path.join(SOURCE, pattern))  # said missing below
        paths += [p for p in found
                  if not p.endswith("_test.cpp") and os.path.relpath(p, SOURCE) not in OWN_THREADS]
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(SOURCE, folder))):
            if name.endswith((".cpp", ".h")) and not name.endswith("_test.cpp") and name not in TEST_HELPERS:
                paths.append(os.path.join(SOURCE, folder, name))
    return paths


def unmarked(path):
    """(line number, text) of each raw blocking call of the file without its
    "wait-ok:" note."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    found = []
    for i, line in enumerate(lines):
        code = line.split("//", 1)[0]
        if not code.strip() or "MSG_DONTWAIT" in code:
            continue
        if not any(p.search(code) for p in BLOCKING):
            continue
        if "wait-ok:" in line or (i > 0 and "wait-ok:" in lines[i - 1]):
            continue
        found.append((i + 1, line.strip()))
    return found


def main():
    failures = []
    for path in sources():
        if not os.path.exists(path):
            failures.append("%s: missing (the list of files the aquirers run is out of date)" % path)
            continue
        for number, text in unmarked(path):
            failures.append("%s:%d: %s" % (os.path.relpath(path, SOURCE), number, text))
    if failures:
        print("Blocking waits an aquirer thread may run that do not take its stop (wait through platform::sync, "
              "or say why not with \"wait-ok:\"):")
        print("\n".join(failures))
        return 1
    print("every blocking wait of the aquirers' code takes the stop or says why it need not")
    return 0


if __name__ == "__main__":
    sys.exit(main())
