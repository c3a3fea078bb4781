"""The check of texts put into one-line fields (tests/field_text_test.py)
finds what it is for: in a scratch tree, raw writes into line edits (a
local, a member of the file's own header declared in a list, a container's
element, a combo box's line, a class of the programs that derives from
QLineEdit, an editable combo box, a field made with its text, a field
found by name) fail it, named by file and line; a marked line, a write in
a comment or a string, a label's setText (also one of the same name as
another class's field), a combo box that is not editable, a test's own file
and the helpers' own file pass; and the tree as it lies passes."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(HERE)
CHECK = os.path.join(HERE, "field_text_test.py")


def run(tree):
    env = dict(os.environ, KT_SOURCE_DIR=tree)
    done = subprocess.run([sys.executable, CHECK], env=env, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


failures = []
code, out = run(SOURCE)
if code != 0:
    failures.append("the tree as it lies fails the check:\n" + out)

# (file, text, the lines the check names)
CASES = [
    ("console/a.cpp", 'void f(QWidget *w) {\n  auto *e = new QLineEdit(w);\n  e->setText(t);\n}\n', [3]),
    ("console/b.h", 'class B {\n  QLabel *title_;\n  QLineEdit *name_, *path_;\n};\n', []),
    ("console/b.cpp", 'void B::f() {\n  title_->setText(t);\n  path_->setText(t);\n}\n', [3]),
    ("console/c.cpp", 'void f(QComboBox *box) {\n  box->setEditText(t);\n  box->lineEdit()->insert(t);\n}\n', [2, 3]),
    ("console/d.h", 'class Field : public QLineEdit {\n  void f() { setText(t); }\n};\n'
                    'class Wider : public Field {};\n', [2]),
    ("console/e.cpp", 'void E::f() {\n  Wider *w = make();\n  w->setText(t);\n}\n', [3]),
    ("console/g.cpp", 'void f() {\n  host_->setEditable(true);\n  kind_->setCurrentText("Yes");\n'
                      '  host_->setCurrentText(t);\n  host_->setCurrentIndex(-1);\n  host_->setCurrentIndex(at);\n'
                      '  kind_->setCurrentIndex(at);\n}\n', [4, 6]),
    ("console/h.cpp", 'void f() {\n  auto *e = new QLineEdit("1", this);\n  auto *k = new QLineEdit(this);\n'
                      '  auto *m = new QLineEdit(text(s));\n}\n', [2, 4]),
    ("console/i.cpp", 'std::array<QLineEdit *, 3> edits_;\nvoid f() {\n  edits_[1]->setText(t);\n'
                      '  w->findChild<QLineEdit *>("x")->setText(t);\n  auto *line = box_->lineEdit();\n'
                      '  line->insert(t);\n}\n', [3, 4, 6]),
    ("console/j.cpp", 'void f(QLineEdit *e) {\n  // field-ok: the person\'s own paste, its caret kept\n'
                      '  e->setText(t);\n  e->setText(t);  // field-ok: typed by the person\n}\n', []),
    ("console/k.cpp", 'void f(QLineEdit *e) {\n  // e->setText(t) would show the end\n'
                      '  const char *s = "e->setText(t)";\n  /* e->insert(t); */\n  mySetText(e);\n'
                      '  e->setTextMargins(1, 1, 1, 1);\n}\n', []),
    ("console/l.cpp", 'class One {\n  QLineEdit *warning_;\n  void f() { warning_->setText("2"); }\n};\n'
                      'class Two {\n  void g() { warning_->setText(t); }\n  QLabel *warning_;\n};\n', [3]),
    ("console/m_test.cpp", 'void f(QLineEdit *e) { e->setText(t); }\n', []),
    ("platform/ui_text_room.cpp", 'void SetFieldText(QLineEdit *edit, const QString &text) {\n'
                                  '  edit->setText(text);\n}\n', []),
]
with tempfile.TemporaryDirectory() as tree:
    for name, text, _ in CASES:
        os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    code, out = run(tree)
    if code == 0:
        failures.append("planted writes passed the check:\n" + out)
    named = {line.split(": ")[0] for line in out.splitlines() if ": " in line and "/" in line.split(": ")[0]}
    for name, text, lines in CASES:
        want = {"%s:%d" % (name, n) for n in lines}
        got = {n for n in named if n.startswith(name + ":")}
        if want != got:
            failures.append("%s: named %s, wanted %s\n%s\n%s" % (name, sorted(got), sorted(want), text, out))

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("the check finds %d planted writes and passes the others" % sum(len(c[2]) for c in CASES))
