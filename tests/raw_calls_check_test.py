"""The check of raw calls (tests/raw_calls_test.py) finds what it is for.

A scratch copy of the programs' sources with a direct fopen of a log path
planted in the logger fails the check, which names the file and the line;
the same copy without the plant passes. A small fixture then holds a table
of cases, each a line in a program's file: found or let pass as the table
says, so that a rule that goes blind (or too wide) fails here."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(HERE)
CHECK = os.path.join(HERE, "raw_calls_test.py")

failures = []


def run(tree):
    env = dict(os.environ, KT_SOURCE_DIR=tree)
    done = subprocess.run([sys.executable, CHECK], env=env, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def expect(ok, what):
    if not ok:
        failures.append(what)


def copy_sources(into):
    """The tree's .cpp and .h files, as they lie."""
    for top in os.listdir(SOURCE):
        if top.startswith(".") or top == "build" or not os.path.isdir(os.path.join(SOURCE, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(SOURCE, top)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in files:
                if name.endswith((".cpp", ".h")):
                    src = os.path.join(folder, name)
                    dst = os.path.join(into, os.path.relpath(src, SOURCE))
                    os.makedirs(os.path.dirname(dst), exist_ok=True)
                    shutil.copyfile(src, dst)


def planted_in_a_copy(scratch):
    tree = os.path.join(scratch, "copy")
    copy_sources(tree)
    code, out = run(tree)
    expect(code == 0, "the copy of the sources as they are fails the check:\n" + out)
    victim = os.path.join(tree, "logger", "daily_log.cpp")
    with open(victim, encoding="latin-1") as f:
        lines = f.read().split("\n")
    plant = ('static void planted() { FILE *f = std::fopen((DailyLogFolder() + "/planted.txt").c_str(), "ab"); '
             'if (f) std::fclose(f); }')
    at = next(i for i, line in enumerate(lines) if line.startswith("namespace ktlog")) + 1
    lines.insert(at, plant)
    with open(victim, "w", encoding="latin-1") as f:
        f.write("\n".join(lines))
    code, out = run(tree)
    expect(code == 1, "a planted fopen of a log path passes the check:\n" + out)
    expect("logger/daily_log.cpp:%d: fopen for writing" % (at + 1) in out,
           "the check does not name the planted line (logger/daily_log.cpp:%d):\n%s" % (at + 1, out))


# (line in a program's file, found?)
CASES = [
    ('FILE *f = std::fopen(path.c_str(), "a");', True),
    ('FILE *f = fopen(path, "w+");', True),
    ('FILE *f = std::fopen(path.c_str(), mode);', True),
    ('FILE *f = std::fopen("/proc/self/mountinfo", "re");', False),
    ('int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);', True),
    ('int fd = open(path.c_str(),\n    O_RDWR | O_CLOEXEC);', True),
    ('int fd = ::openat(dir, name, O_APPEND | O_WRONLY);', True),
    ('int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);', False),
    ('int fd = creat(path, 0600);', True),
    ('::mkdir(path.c_str(), 0700);', True),
    ('mkdirat(dir, "x", 0700);', True),
    ('symlink(a, b);', True),
    ('char t[] = "/tmp/xXXXXXX"; mkstemp(t);', True),
    ('bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);', True),
    ('auto f = std::bind(&X::y, this);', False),
    ('void *h = dlopen(path.c_str(), RTLD_NOW);', True),
    ('void *h = dlopen(platform::held::descriptorPath(fd).c_str(), RTLD_NOW);', False),
    ('sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);', True),
    ('sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);', False),
    ('std::ofstream out(path);', True),
    ('std::ifstream in(path);', False),
    ('QFile file(name); file.open(QIODevice::WriteOnly);', True),
    ('QDir().mkpath(folder);', True),
    ('std::filesystem::create_directories(folder);', True),
    ('FILE *f = std::fopen(path.c_str(), "a");  // walk-ok: a test-only program', False),
    ('// walk-ok: a TCP port, no path\nbind(fd, addr, size);', False),
    ('FILE *f = std::fopen(path.c_str(), "a");  // walk-ok:', True),  # a mark without its reason
    ('// fopen(path, "w") in a comment, /* mkdir(x) */ too', False),
    ('const char *said = "mkdir(x) and fopen(p, \\"w\\")";', False),
    ('HResult open(std::span<Variant> args, Variant &retval);', False),
    ('link_.open();', False),
]


def table(scratch):
    tree = os.path.join(scratch, "fixture")
    for i, (line, found) in enumerate(CASES):
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(os.path.join(tree, "service"))
        os.makedirs(os.path.join(tree, "tests"))
        with open(os.path.join(tree, "service", "case.cpp"), "w") as f:
            f.write("// case %d\nvoid f() {\n%s\n}\n" % (i, line))
        # The same line where the check does not look: a test's own file,
        # the tests' folder and the walk itself.
        for skipped in ("service/case_test.cpp", "tests/case.cpp", "platform/held_folder.cpp"):
            os.makedirs(os.path.dirname(os.path.join(tree, skipped)), exist_ok=True)
            with open(os.path.join(tree, skipped), "w") as f:
                f.write("void g() {\n%s\n}\n" % line)
        code, out = run(tree)
        expect(code == (1 if found else 0), "%r: %s by the check:\n%s" % (line, "missed" if found else "found", out))
        if found:
            expect("service/case.cpp:3:" in out, "%r: not named at service/case.cpp:3:\n%s" % (line, out))
            for skipped in ("case_test.cpp", "tests/case.cpp", "held_folder.cpp"):
                expect(skipped not in out, "%r: found in %s, which the check does not read:\n%s" % (line, skipped, out))


def main():
    with tempfile.TemporaryDirectory() as scratch:
        planted_in_a_copy(scratch)
        table(scratch)
    if failures:
        print("\n\n".join(failures))
        return 1
    print("the check fails on a planted fopen of a log path, naming it, and finds each case of its table as it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
