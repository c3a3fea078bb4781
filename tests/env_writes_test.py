"""The process environment is changed only where no other thread of the
program can read it: at a program's start, before its first thread.

glibc's setenv, putenv, unsetenv and clearenv change the environment array
in place or move it (a variable added moves the array and frees the one it
leaves), while getenv reads it without a lock; and every path under the root
is found through getenv, on every thread. A change made while threads run
makes another thread's getenv read freed memory: a test program died so,
in getenv under paths::root, while the SNMP library's start added a variable.

This reads every source file of the programs (the same files as the check
of raw calls, tests/raw_calls_test.py) and fails on a call that changes the
environment, unless the line (or a comment line just above it) says why it
runs where no other thread does, with "env-ok: <why>".

Run with KT_SOURCE_DIR naming the tree to read (the test of this check
gives it a scratch tree)."""

import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("raw_calls", os.path.join(HERE, "raw_calls_test.py"))
raw = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(raw)

CHANGES = re.compile(raw.CALL + r"(setenv|putenv|unsetenv|clearenv)\s*\(")
raw.MARK = re.compile(r"env-ok:\s*\S+.*\S")


def findings(path):
    with open(path, encoding="latin-1") as f:
        text = f.read()
    bare = raw.strip_comments(text, strings_too=True)
    lines = text.split("\n")
    code_lines = bare.split("\n")
    found = []
    for m in CHANGES.finditer(bare):
        number = bare.count("\n", 0, m.start()) + 1
        if code_lines[number - 1].lstrip().startswith("#"):
            continue
        if not raw.marked(lines, number):
            found.append((number, lines[number - 1].strip()))
    return found


def main():
    source = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(HERE)
    raw.SOURCE = source
    failures, read = [], 0
    for path, relative in raw.program_sources():
        read += 1
        for number, text in findings(path):
            failures.append("%s:%d: %s" % (relative, number, text))
    if read == 0:
        print("no source file of the programs found under %s" % source)
        return 1
    if failures:
        print("Changes of the process environment where other threads may read it (change it only at the program's "
              "start, before its first thread, and say so with \"env-ok: <why>\"; elsewhere pass what a callee needs "
              "another way):")
        print("\n".join(failures))
        return 1
    print("%d source files read: the environment is changed only at a program's start" % read)
    return 0


if __name__ == "__main__":
    sys.exit(main())
