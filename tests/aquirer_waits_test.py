"""Every blocking wait of the program takes the calling thread's stop: it
waits through platform::sync (pollOrStop, sleepOrStop, waitOrStop, the
token's waitKnock), which ends at the thread's stop, at a person's change of
what it works on, or at the end of a check script's budget. An aquirer's
thread enters every layer (pipes, summaries, the web image's links, names,
scripts, SNMP, ICMP, agents), so the check reads EVERY source file of the
programs and libraries, found by walking the source tree (a new folder or
file is read without being listed here), and fails on any raw blocking call
(a poll, a sleep, a receive, an accept, a wait for a program, a lock file,
a condition or a join, a name look-up) that does not say why it may wait
without the stop: "wait-ok: <why>" on its line or in the comment right
above it (it runs on no aquirer thread, it does not block, it is bounded by
moments).

Only test code is not read: the tests' own programs and helpers (the folders
tests, bench and fuzz, files named *_test.cpp or *_test.h, and the shipped
objects' test servers), which no installed program runs.

With --self-test the check is run on planted trees: a bare poll planted in
any folder fails it, the same poll marked with its reason passes."""

import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

EXTENSIONS = (".cpp", ".cc", ".c", ".h", ".hpp")
# Folders of no program's source: the build's and the version control's own,
# and the tests' programs (see above).
SKIPPED_FOLDERS = {".git", "build", "tests", "bench", "fuzz"}
# The shipped objects' tests' own servers and helpers, built into no object.
TEST_HELPERS = {"testobjects/loopback_servers.h", "testobjects/test_support.h"}

BLOCKING = [
    re.compile(r"(?:^|[^\w.>:])(?:::)?(poll|ppoll|select|pselect|epoll_wait|usleep|nanosleep|sleep|recv|recvfrom|"
               r"recvmsg|accept|accept4|getaddrinfo|gethostbyname|gethostbyname_r|flock|waitid|sigwait)\s*\((?!\s*\))"),
    re.compile(r"(?:^|[^\w.>:])(?:::)?pause\s*\(\s*\)"),
    re.compile(r"\bwaitpid\s*\((?!.*WNOHANG)"),
    re.compile(r"\bsleep_for\b|\bsleep_until\b"),
    re.compile(r"\bclock::sleepMs\s*\("),
    re.compile(r"(?:\.|->)(wait|wait_for|wait_until)\s*\("),
    re.compile(r"(?:\.|->)join\s*\(\s*\)"),
    re.compile(r"::connect\s*\(\s*fd"),
]

# Calls of those names that do not block: a look at descriptors with no wait,
# a lock taken without waiting or given back.
NOT_BLOCKING = [
    re.compile(r"(?:^|[^\w.>:])(?:::)?poll\s*\([^()]*,\s*0\s*\)"),
    re.compile(r"\bflock\s*\(.*\b(LOCK_NB|LOCK_UN)\b"),
]


def is_test_file(relative):
    name = os.path.basename(relative)
    return name.endswith(("_test.cpp", "_test.h")) or relative in TEST_HELPERS


def sources(root):
    paths = []
    for folder, dirs, files in os.walk(root):
        if folder == root:
            dirs[:] = [d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith(".")]
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith(EXTENSIONS) and not is_test_file(os.path.relpath(path, root)):
                paths.append(path)
    return paths


def marked(lines, i):
    """True when line i, or the comment lines right above it, say why the
    wait need not take the stop."""
    if "wait-ok:" in lines[i]:
        return True
    j = i - 1
    while j >= 0 and lines[j].strip().startswith("//"):
        if "wait-ok:" in lines[j]:
            return True
        j -= 1
    return False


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
        if not any(p.search(code) for p in BLOCKING) or any(p.search(code) for p in NOT_BLOCKING):
            continue
        if marked(lines, i):
            continue
        found.append((i + 1, line.strip()))
    return found


def check(root):
    failures = []
    for path in sources(root):
        for number, text in unmarked(path):
            failures.append("%s:%d: %s" % (os.path.relpath(path, root), number, text))
    return failures


def self_test():
    """The check fails on a bare poll planted in any folder (those an older
    check chose not to read among them) and passes once it is marked."""
    bare = "int f(int fd) {\n  struct pollfd p{fd, POLLIN, 0};\n  return ::poll(&p, 1, -1);\n}\n"
    marked_text = ("int f(int fd) {\n  struct pollfd p{fd, POLLIN, 0};\n"
                   "  // wait-ok: the planted file's own reason\n  return ::poll(&p, 1, -1);\n}\n")
    problems = []
    for place in ["platform/pipe_planted.cpp", "webimage/planted.cpp", "core/summary_planted.cpp",
                  "service/planted.h", "a_new_folder/deeper/planted.cpp"]:
        for text, should_fail in [(bare, True), (marked_text, False)]:
            with tempfile.TemporaryDirectory() as root:
                path = os.path.join(root, place)
                os.makedirs(os.path.dirname(path))
                with open(path, "w") as f:
                    f.write(text)
                run = subprocess.run([sys.executable, os.path.abspath(__file__)], env=dict(os.environ, KT_SOURCE_DIR=root),
                                     capture_output=True, text=True)
                failed = run.returncode != 0 and place + ":" in run.stdout
                if failed != should_fail:
                    problems.append("%s %s: the check %s\n%s" % (
                        place, "bare" if should_fail else "marked", "passed" if should_fail else "failed", run.stdout))
    # Test code is not the programs': a poll in it is not a wait of theirs.
    with tempfile.TemporaryDirectory() as root:
        for place in ["tests/planted.cpp", "core/planted_test.cpp"]:
            os.makedirs(os.path.dirname(os.path.join(root, place)), exist_ok=True)
            with open(os.path.join(root, place), "w") as f:
                f.write(bare)
        if check(root):
            problems.append("test code was read: %s" % check(root))
    if problems:
        print("\n".join(problems))
        return 1
    print("a bare poll planted in any folder fails the check; marked with its reason it passes")
    return 0


def main():
    if "--self-test" in sys.argv:
        return self_test()
    failures = check(SOURCE)
    if failures:
        print("Blocking waits that do not take the calling thread's stop (wait through platform::sync, "
              "or say why not with \"wait-ok:\"):")
        print("\n".join(failures))
        return 1
    print("every blocking wait of the programs takes the stop or says why it need not")
    return 0


if __name__ == "__main__":
    sys.exit(main())
