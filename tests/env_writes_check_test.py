"""The check of environment changes (tests/env_writes_test.py) finds what it
is for: in a scratch tree, an unmarked setenv in a program's file fails it,
named by file and line; a marked one, a call in a comment or a string, a
test's own file and a name that only ends in "setenv" pass; and the tree as
it lies passes."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(HERE)
CHECK = os.path.join(HERE, "env_writes_test.py")


def run(tree):
    env = dict(os.environ, KT_SOURCE_DIR=tree)
    done = subprocess.run([sys.executable, CHECK], env=env, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


failures = []
code, out = run(SOURCE)
if code != 0:
    failures.append("the tree as it lies fails the check:\n" + out)

# (file, text, whether the check names it)
CASES = [
    ("core/a.cpp", 'void f() { setenv("MIBS", "", 0); }\n', True),
    ("core/b.cpp", 'void f() {\n  unsetenv("X");\n}\n', True),
    ("platform/c.cpp", 'void f() { ::putenv(text); }\n', True),
    ("platform/d.cpp", 'void f() { clearenv(); }\n', True),
    ("core/e.cpp", 'void f() { std::setenv("A", "b", 1); }\n', True),
    ("core/f.cpp", '// env-ok: at the start, before the first thread\nvoid f() { setenv("A", "b", 1); }\n', False),
    ("core/g.cpp", 'void f() { setenv("A", "b", 1); }  // env-ok: in main before any thread\n', False),
    ("core/h.cpp", '// setenv("A", "b", 1) is not called here\nconst char *t = "setenv(";\n', False),
    ("core/i_test.cpp", 'void f() { setenv("A", "b", 1); }\n', False),
    ("core/j.cpp", 'void f() { my_setenv("A"); obj.setenv("A"); }\n', False),
]
with tempfile.TemporaryDirectory() as tree:
    for name, text, _ in CASES:
        os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    code, out = run(tree)
    if code == 0:
        failures.append("planted calls passed the check:\n" + out)
    for name, text, named in CASES:
        hit = (name + ":") in out
        if hit != named:
            failures.append("%s %s: %s\n%s" % (name, "not named" if named else "named", text.strip(), out))
    if "core/b.cpp:2:" not in out:
        failures.append("the line of a call is not named:\n" + out)

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("the check finds %d planted changes and passes %d others" % (sum(c[2] for c in CASES),
                                                                   sum(not c[2] for c in CASES)))
