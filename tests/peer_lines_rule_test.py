"""Every line a peer can cause passes the one peer gate (platform/peer_lines.h).

The gate sees a line when the thread that writes it carries a peer's scope
(peer_lines::Scope) and writes through the logger (LoggerV2, ClientLog,
LogBatch) or printErr. This reads every source file of the programs and
fails on:
- a file that accepts connections (a socket's accept, a pipe server's
  accept) and never opens a peer's scope, unless it is listed below as one
  that says nothing of its peers, with why;
- in such a file, or any file that opens a peer's scope, a raw write to
  standard error or output (fprintf, fputs, perror, std::cerr, printf),
  which would pass the gate by;
- a call of the gate's admitLine outside the few writers that own a line's
  way out (the logger, the web pipe's log hook, the log writer's refusals);
- another counter of a peer's lines: a class or function that holds lines
  back by an interval of its own (named here by the words such counters are
  written with), outside the gate.
Run with --catch-faults to check that it fails on planted faults."""

import os
import re
import sys
import tempfile

SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FOLDERS = ["alerter", "console", "core", "deskband", "logger", "platform", "remote", "service", "testobjects",
           "webimage"]

# Files that accept connections and say nothing of the peer beyond what the
# gate already bounds, with why.
SAYS_NOTHING = {
    "console/shell/single_instance.cpp": "the user's own second console hands over a path; nothing is logged",
    "logger/log_pipe_server.cpp": "the log writer stores its clients' own lines; a refused peer's line goes "
                                  "through admitLine",
}
GATE_WRITERS = {"core/logger_v2.cpp", "service/web_pipe_server.cpp", "logger/log_pipe_server.cpp",
                "platform/peer_lines.cpp", "platform/peer_lines.h"}
# Counters that are no peer's lines, with why.
OWN_COUNTERS = {
    "core/passive_internal.h": "AcceptFailureReport: the listener's own failed accepts (out of descriptors), "
                               "which name no peer",
    "core/passive_listeners.cpp": "AcceptFailureReport, as above",
}
# The shipped objects' tests' own servers, built into no program.
TEST_HELPERS = {"testobjects/loopback_servers.h", "testobjects/test_support.h"}

ACCEPT = re.compile(r"(?:^|[^\w.>])(?:::)?accept4?\s*\(\s*[\w>.-]+\s*,|\.accept\(\s*&")
RAW_OUT = re.compile(r"\bfprintf\s*\(\s*stderr|\bfputs\s*\([^;]*\bstderr\b|\bperror\s*\(|std::cerr\b|"
                     r"(?:^|[^\w:.>])printf\s*\(")
ADMIT = re.compile(r"\badmitLine\s*\(")
# The words a counter of held-back lines is written with: a report of what
# an interval did not say.
COUNTER = re.compile(r"class\s+\w*(?:RefusalReport|Tally)\b|\bstruct\s+Tally\b|\bnoteEvent\s*\(|"
                     r"more since|\bunsaid_?\b")


def code_lines(path):
    with open(path, encoding="latin-1") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return [line.split("//", 1)[0] for line in text.split("\n")]


def sources(root):
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")) and not name.endswith(("_test.cpp", "_test.h")):
                    yield os.path.join(dirpath, name)


def check(root):
    failures = []
    for path in sources(root):
        rel = os.path.relpath(path, root)
        if rel in TEST_HELPERS:
            continue
        lines = code_lines(path)
        text = "\n".join(lines)
        accepts = any(ACCEPT.search(l) for l in lines)
        scoped = "peer_lines::Scope" in text
        if accepts and not scoped and rel not in SAYS_NOTHING:
            failures.append("%s: accepts connections but opens no peer's scope (peer_lines::Scope)" % rel)
        if accepts or scoped:
            for n, l in enumerate(lines):
                if RAW_OUT.search(l):
                    failures.append("%s:%d: a raw write a peer can cause, past the gate: %s" % (rel, n + 1, l.strip()))
        if rel not in GATE_WRITERS:
            for n, l in enumerate(lines):
                if ADMIT.search(l):
                    failures.append("%s:%d: admitLine outside the gate's writers: %s" % (rel, n + 1, l.strip()))
        if rel != "platform/peer_lines.cpp" and rel not in OWN_COUNTERS:
            for n, l in enumerate(lines):
                if COUNTER.search(l):
                    failures.append("%s:%d: a counter of lines beside the peer gate: %s" % (rel, n + 1, l.strip()))
    return failures


PLANTED = {
    "service/rogue_listener.cpp": "int serve(int fd) {\n  int c = accept4(fd, nullptr, nullptr, 0);\n"
                                  "  fprintf(stderr, \"peer said %d\\n\", c);\n  return c;\n}\n",
    "core/rogue_tally.cpp": "struct Tally { int unsaid = 0; };\n",
    "alerter/rogue_admit.cpp": "bool f(const std::string &t) { return platform::peer_lines::admitLine(true, t, {}); }\n",
}


def catch_faults():
    with tempfile.TemporaryDirectory() as root:
        for rel, text in PLANTED.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        found = "\n".join(check(root))
    missing = [rel for rel in PLANTED if rel not in found]
    if missing:
        print("the check let planted faults through: " + ", ".join(missing))
        print(found)
        return 1
    print("the check fails on every planted fault")
    return 0


def main():
    if "--catch-faults" in sys.argv:
        return catch_faults()
    failures = check(SOURCE)
    if failures:
        print("Lines a peer can cause that may pass the peer gate by (platform/peer_lines.h):")
        print("\n".join(failures))
        return 1
    print("every listener marks its peers' lines, and the peer gate is the only counter of them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
