"""Every file, folder, socket or library a program keeps, makes or loads is
opened through the folder walk (platform/held_folder.{h,cpp}): it walks the
path from "/" one folder at a time on descriptors, and refuses a link, a
folder or file of another user, or one others may write, with what to do.

This reads every source file of the programs (every .cpp and .h of the
source tree but the tests', benchmarks' and fuzzers' own folders and the
files only tests build) and fails on a raw call that opens or makes a path
by name outside the walk's own implementation: writing or making a file
(fopen for writing, open/openat/creat with a writing or making flag, a C++
or Qt file stream), making a folder, fifo, link or temporary file, binding
a socket, loading a library by name, opening an SQLite store by name. A
line may keep such a call when it (or a comment line just above it) says
why with "walk-ok: <why>" (a socket bound to a port, a test-only program,
a library the walk opened already): keep those few and true.

Reading by name is not in the table: what the programs run or load is read
through the walk (held::readFile, held::openFileForReading), and what they
read of their own lies in folders the walk checked at their start.

Run with KT_SOURCE_DIR naming the tree to read (the test of this check
gives it a scratch tree)."""

import os
import re
import sys

SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The walk itself: the one place its raw calls live.
WALK = {"platform/held_folder.cpp"}
# Folders of the tests, benchmarks and fuzzers, and the build's own.
NOT_PROGRAMS = {"tests", "bench", "fuzz", "build", "cmake", "packaging", "manual", "images", "scripts"}
# Files only tests build, by their names, and the script objects' tests'
# own servers and helpers.
TEST_ONLY = re.compile(r"(_test\.(cpp|h)|_test_[a-z_]+\.h|_testing\.h)$|^fake_[a-z_]+\.h$")
TEST_HELPERS = {"testobjects/loopback_servers.h", "testobjects/test_support.h"}

CALL = r"(?:^|(?<=[^\w.>:])|(?<=[^:]::)|(?<=\bstd::))"
WRITING_FLAGS = re.compile(r"\bO_(CREAT|WRONLY|RDWR|TRUNC|APPEND|TMPFILE)\b")

# (name, pattern, whether a found call is banned given its arguments' text)
RULES = [
    ("fopen for writing", re.compile(CALL + r"(fopen|fopen64|freopen)\s*\("),
     lambda args: not re.match(r'\s*[^,]*,\s*"[r][be]*"\s*$', args)),
    ("open for writing or making", re.compile(CALL + r"(open|open64|openat|openat64|__open)\s*\("),
     lambda args: bool(WRITING_FLAGS.search(args))),
    ("creat", re.compile(CALL + r"creat\s*\("), lambda args: True),
    ("a folder, fifo, node or link made by name",
     re.compile(CALL + r"(mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|symlink|symlinkat|link|linkat)\s*\("),
     lambda args: True),
    ("a temporary file or folder made by name", re.compile(CALL + r"(mkstemp|mkostemp|mkstemps|mkdtemp|tmpfile)\s*\("),
     lambda args: True),
    ("bind", re.compile(r"(?:^|(?<=[^\w.>:])|(?<=[^\w]::))bind\s*\("), lambda args: True),
    ("a library loaded by name", re.compile(CALL + r"(dlopen|dlmopen)\s*\("),
     lambda args: "descriptorPath(" not in args),
    ("an SQLite store opened by name", re.compile(CALL + r"(sqlite3_open|sqlite3_open_v2|sqlite3_open16)\s*\("),
     lambda args: "SQLITE_OPEN_READONLY" not in args),
    ("shm_open", re.compile(CALL + r"shm_open\s*\("), lambda args: True),
]
# Types and members whose use opens or makes by name.
TOKENS = [
    ("a C++ file stream for writing", re.compile(r"\b(std::)?(ofstream|fstream|basic_ofstream|basic_fstream)\b")),
    ("a Qt file", re.compile(r"\b(QFile|QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile)\b")),
    ("a Qt folder made", re.compile(r"\.\s*(mkpath|mkdir)\s*\(")),
    ("a folder, link or copy made through std::filesystem",
     re.compile(r"\b(create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|"
                r"copy_file)\s*\(")),
]
MARK = re.compile(r"walk-ok:\s*\S+.*\S")


TOKEN = re.compile(r'R"([^(\s]*)\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments(text, strings_too=False):
    """The text with comments blanked (line breaks kept), and the insides
    of strings too when asked (the calls are looked for there), each at its
    place."""
    def blank(m):
        t = m.group(0)
        if t.startswith("//") or t.startswith("/*"):
            return "".join(ch if ch == "\n" else " " for ch in t)
        if strings_too:
            return t[0] + "".join(ch if ch == "\n" else " " for ch in t[1:-1]) + t[-1]
        return t
    return TOKEN.sub(blank, text)


def arguments(code, at):
    """The text between the parenthesis that opens at `at` and its match."""
    depth, i = 0, at
    while i < len(code):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return code[at + 1:i]
        elif code[i] in "\"'":
            q, i = code[i], i + 1
            while i < len(code) and code[i] != q:
                i += 2 if code[i] == "\\" else 1
        i += 1
    return code[at + 1:]


def marked(lines, number):
    """Whether line `number` (1-based), or a comment line just above it, says
    why with its mark."""
    if MARK.search(lines[number - 1]):
        return True
    above = number - 2
    while above >= 0 and lines[above].strip().startswith("//"):
        if MARK.search(lines[above]):
            return True
        above -= 1
    return False


def findings(path):
    with open(path, encoding="latin-1") as f:
        text = f.read()
    code = strip_comments(text)
    bare = strip_comments(text, strings_too=True)
    lines = text.split("\n")
    code_lines = bare.split("\n")
    found = []
    # Calls: matched in the whole text so that their arguments may run on.
    for what, pattern, banned in RULES:
        for m in pattern.finditer(bare):
            paren = code.index("(", m.end() - 1)
            if not banned(arguments(code, paren)):
                continue
            number = bare.count("\n", 0, m.start()) + 1
            if code_lines[number - 1].lstrip().startswith("#"):
                continue
            if not marked(lines, number):
                found.append((number, what, lines[number - 1].strip()))
    for number, line in enumerate(code_lines, 1):
        if line.lstrip().startswith("#"):
            continue
        for what, pattern in TOKENS:
            if pattern.search(line) and not marked(lines, number):
                found.append((number, what, lines[number - 1].strip()))
    return sorted(set(found))


def program_sources():
    for top in sorted(os.listdir(SOURCE)):
        if top.startswith(".") or top in NOT_PROGRAMS or not os.path.isdir(os.path.join(SOURCE, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(SOURCE, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".cc", ".hpp")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, SOURCE).replace(os.sep, "/")
                if relative in WALK or relative in TEST_HELPERS or TEST_ONLY.search(name):
                    continue
                yield path, relative


def main():
    failures, read = [], 0
    for path, relative in program_sources():
        read += 1
        for number, what, text in findings(path):
            failures.append("%s:%d: %s: %s" % (relative, number, what, text))
    if read == 0:
        print("no source file of the programs found under %s" % SOURCE)
        return 1
    if failures:
        print("Raw calls that open or make a path by name outside the folder walk (platform/held_folder.h: open it "
              "through the walk, or say why not with \"walk-ok: <why>\"):")
        print("\n".join(failures))
        return 1
    print("%d source files read: every file, folder, socket and library is opened or made through the folder walk"
          % read)
    return 0


if __name__ == "__main__":
    sys.exit(main())
