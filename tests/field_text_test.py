"""A one-line field given a text by the program shows the start of it.

A line edit given a text puts its cursor after the last character and
scrolls its view there: a text longer than the field shows its end ("onal
test text" of "Additional test text"), and a hidden secret its last
bullets. platform::ui::SetFieldText (platform/ui_text_room.h) puts a text
into a field with its start in view, and leaves the cursor of a field the
person is typing in where it is when the text is the same;
SetComboEditText does so for an editable combo box's line.

This reads every source file of the programs (the same files as the check
of raw calls, tests/raw_calls_test.py) and fails on a raw write of a text
into a line edit elsewhere, unless the line (or a comment line just above
it) says why with "field-ok: <why>":
  - setText( or insert( on a name declared in the file or in its own
    header (same folder, same stem) as a pointer to (each name of a list),
    a reference to, a container of pointers to, or an object of QLineEdit
    or of a class of the programs that derives from it (found in every
    program source); on a name set from `new` of such a class, from a
    findChild or qobject_cast to it, from a lineEdit(), or from one of the
    names above; on a member or an accessor of that type that any program
    header declares, reached through -> or .; on lineEdit()->, or
    findChild<QLineEdit *>(...)->. Where the class around the call
    declares the name as another type, the call is that type's;
  - setText( or insert( called bare (or through this->) inside a class
    that derives from QLineEdit, in its body or in a function defined as
    Class::name;
  - a QLineEdit made with its text (new QLineEdit(text, parent));
  - setEditText( on anything;
  - setCurrentText( or setCurrentIndex( (but of -1, which empties the
    line) on a combo box the file (or any program source, for a
    member reached through -> or .) makes editable with setEditable(...)
    not false, or of a class of the programs that makes itself editable.
It cannot see a line edit reached through another function's return
value, a local or member declared only in a header other than the file's
own and used bare, a combo box made editable elsewhere and reached by
another name, a combo box's line filled through addItem or the person's
choice in its list, nor a spin box's own line.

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
raw.MARK = re.compile(r"field-ok:\s*\S+.*\S")

# The one place the raw writes live.
HOME = {"platform/ui_text_room.cpp"}

CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{")
WRITE = r"(?:setText|insert)\s*\("


_READ = {}


def read(path):
    if path not in _READ:
        with open(path, encoding="latin-1") as f:
            _READ[path] = raw.strip_comments(f.read(), strings_too=True)
    return _READ[path]


def derived_types(sources, base):
    """`base` and every class of the programs that derives from it (or from
    such a class), by their bases' names."""
    heads = []
    for path, _ in sources:
        for m in CLASS_HEAD.finditer(read(path)):
            bases = set(re.findall(r"(\w+)\s*(?:,|$)", re.sub(r"<[^<>]*>", "", m.group(2)).strip()))
            heads.append((m.group(1), bases))
    types = {base}
    grown = True
    while grown:
        grown = False
        for name, bases in heads:
            if name not in types and bases & types:
                types.add(name)
                grown = True
    return types


def matching_brace(code, at):
    depth = 0
    for i in range(at, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(code)


def bodies(code, type_name):
    """Spans of the class body of `type_name` and of its functions defined
    outside it (Class::name(...) ... {...})."""
    spans = []
    for m in re.finditer(r"\b(?:class|struct)\s+%s\b[^;{]*\{" % re.escape(type_name), code):
        spans.append((m.end() - 1, matching_brace(code, m.end() - 1)))
    for m in re.finditer(r"\b%s::~?\w+\s*\(" % re.escape(type_name), code):
        paren = m.end() - 1
        close = paren + len(raw.arguments(code, paren)) + 1
        tail = re.match(r"[^;{}()]*(?:\([^;{}]*\)[^;{}]*)*\{", code[close + 1:])
        if tail:
            brace = close + 1 + tail.end() - 1
            spans.append((brace, matching_brace(code, brace)))
    return spans


EDITABLE = re.compile(r"(?<![\w.>:])(?:this\s*->\s*)?setEditable\s*\(\s*(?!false\s*\))")


def self_editable(sources, combos):
    """Combo box classes of the programs that make themselves editable."""
    found = set()
    for path, _ in sources:
        code = read(path)
        for name in combos:
            for start, end in bodies(code, name):
                if EDITABLE.search(code[start:end]):
                    found.add(name)
    return found


def type_alt(types):
    return r"(?:\w+::)*(?:%s)\b" % "|".join(sorted((re.escape(t) for t in types), key=len, reverse=True))


def declared(code, types):
    """Names declared in `code` as `types` (pointers, references, objects,
    containers of pointers; each name of a declaration list), and functions
    returning a pointer to one."""
    t = type_alt(types)
    names, functions = set(), set()
    for m in re.finditer(r"\b%s\s*(?:const\s*)?[*&]\s*(?:const\s+)?(\w+)" % t, code):
        if re.match(r"\s*\(", code[m.end():]):
            functions.add(m.group(1))
            continue
        names.add(m.group(1))
        rest = code[m.end():]
        while True:
            more = re.match(r"\s*(?:=[^,;(){}]*|\{[^{}]*\})?\s*,\s*[*&]\s*(\w+)", rest)
            if not more:
                break
            names.add(more.group(1))
            rest = rest[more.end():]
    for pattern in [
            r"\b%s\s*(?:const\s*)?\*\s*(?:,[^<>;]*)?>\s*(\w+)" % t,        # vector<QLineEdit *> edits
            r"\b%s\s+(\w+)\s*[;{=]" % t,                                      # QLineEdit edit;
    ]:
        names.update(re.findall(pattern, code))
    # A name set from a new line edit, unless it is declared as another
    # type (one class's label and another's field of the same name).
    others = {m.group(2) for m in re.finditer(r"\b([A-Z]\w*)\s*\*\s*(\w+)\s*[;,=)]", code)
              if m.group(1) not in types and m.group(1) not in ("auto",)}
    for pattern in [
            r"\b(\w+)\s*=\s*(?:new\s+%s|\w*findChild<\s*%s\s*\*\s*>|qobject_cast<\s*%s\s*\*\s*>)" % (t, t, t),
            r"\b(\w+)\s*\(\s*new\s+%s" % t,                                  # member(new QLineEdit)
    ]:
        names.update(n for n in re.findall(pattern, code) if n not in others or n in names)
    names.update(re.findall(r"\b(\w+)\s*=\s*(?:\w+\s*(?:->|\.)\s*)*lineEdit\s*\(\s*\)", code))
    return names - {"const", "override", "return", "new", "auto", "this"}, functions


def aliases(code, names, members):
    """Names set from one of `names`, or from one of `members` reached
    through another object (QComboBox *box = controls_->Host;)."""
    found = set()
    if names:
        alt = "|".join(re.escape(n) for n in sorted(names, key=len, reverse=True))
        found |= set(re.findall(r"\b(\w+)\s*=\s*(?:\w+\s*(?:->|\.)\s*)*(?:%s)\s*;" % alt, code))
    if members:
        alt = "|".join(re.escape(n) for n in sorted(members, key=len, reverse=True))
        found |= set(re.findall(r"\b(\w+)\s*=\s*(?:\w+\s*(?:->|\.)\s*)+(?:%s)\s*;" % alt, code))
    return found


RECV = r"(?:\s*\(\s*\))?(?:\[[^\]\n]*\])?\s*(?:->|\.)\s*"


class Known:
    """What every program source declares: the line edit types, the combo
    box types that make themselves editable, and the members and accessors
    of line edits and editable combo boxes seen through another object."""

    def __init__(self, sources):
        self.edit_types = derived_types(sources, "QLineEdit")
        self.combo_types = derived_types(sources, "QComboBox")
        self.editable_types = self_editable(sources, self.combo_types - {"QComboBox"})
        self.members, self.combo_members = set(), set()
        for path, _ in sources:
            code = read(path)
            names, functions = declared(code, self.edit_types)
            self.members |= functions
            if path.endswith((".h", ".hpp")):
                self.members |= names
            self.combo_members |= set(re.findall(r"\b(\w+)\s*(?:->|\.)\s*" + EDITABLE.pattern[len(r"(?<![\w.>:])"):],
                                                 code))
            if self.editable_types:
                self.combo_members |= declared(code, self.editable_types)[0]


def given_text(args):
    """Whether the arguments of a line edit's constructor give it a text:
    two of them (the text, the parent), or one that is a string or made by
    a call (a parent is a name)."""
    depth, parts = 0, [""]
    for ch in args:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append("")
        else:
            parts[-1] += ch
    if len(parts) > 1:
        return True
    one = parts[0].strip()
    return '"' in one or bool(re.match(r"(?:\w+::)*\w+\s*\(|QString\b", one))


def findings(path, known):
    bare = read(path)
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    code_lines = bare.split("\n")
    scope = bare
    header = os.path.splitext(path)[0] + ".h"
    if header != path and os.path.exists(header):
        scope += "\n" + read(header)
    edits, functions = declared(scope, known.edit_types)
    edits |= functions
    combos = set(re.findall(r"\b(\w+)\s*(?:->|\.)\s*" + EDITABLE.pattern[len(r"(?<![\w.>:])"):], scope))
    if known.editable_types:
        combos |= declared(scope, known.editable_types)[0]
    edits |= aliases(scope, edits, known.members)
    combos |= aliases(scope, combos, known.combo_members)

    classes = [(m.group(1), m.end() - 1, matching_brace(scope, m.end() - 1))
               for m in re.finditer(r"\b(?:class|struct)\s+(\w+)\b[^;{()]*\{", scope)]

    def own_class(at):
        """The body of the class the code at `at` (in this file) belongs to:
        the innermost class around it, or the class of the function
        defined as Class::name around it."""
        inside = [(end - start, start, end) for _, start, end in classes if start < at < end]
        if inside:
            return min(inside)[1:]
        for name, start, end in classes:
            for fs, fe in bodies(bare, name):
                if fs < at < fe and (fs, fe) != (start, end):
                    return start, end
        return None

    def kind_in_class(name, at, types):
        """True or False where the class around `at` declares `name` (as
        one of `types` or as another type), None where it does not."""
        body = own_class(at)
        if body is None:
            return None
        text = scope[body[0]:body[1]]
        mine, _ = declared(text, types)
        if name in mine:
            return True
        if re.search(r"\b[A-Z]\w*\s*\*\s*(?:\w+\s*,\s*\*\s*)*%s\s*[;,=]" % re.escape(name), text):
            return False
        return None

    def calls(own, members, what, types=None):
        found = []
        if own:
            alt = "|".join(re.escape(n) for n in sorted(own, key=len, reverse=True))
            for m in re.finditer(r"(?<![\w.>:])(%s)%s%s" % (alt, RECV, what), bare):
                if types is not None and kind_in_class(m.group(1), m.start(), types) is False:
                    continue
                found.append(m.start())
        if members:
            alt = "|".join(re.escape(n) for n in sorted(members, key=len, reverse=True))
            found += [m.start() for m in re.finditer(r"(?:->|\.)\s*(?:%s)%s%s" % (alt, RECV, what), bare)]
        return found

    hits = calls(edits, known.members, WRITE, known.edit_types)
    hits += calls(combos, known.combo_members, r"setCurrentText\s*\(")
    hits += calls(combos, known.combo_members, r"setCurrentIndex\s*\((?!\s*-1\s*\))")
    hits += [m.start() for m in re.finditer(r"\blineEdit\s*\(\s*\)\s*->\s*" + WRITE, bare)]
    hits += [m.start() for m in re.finditer(r"\bfindChild<\s*QLineEdit\s*\*\s*>\s*\([^;]*?\)\s*->\s*" + WRITE, bare)]
    hits += [m.start() for m in re.finditer(r"(?<![\w])setEditText\s*\(", bare)]
    code = raw.strip_comments(open(path, encoding="latin-1").read())
    for m in re.finditer(r"\bnew\s+QLineEdit\s*\(", bare):
        if given_text(raw.arguments(code, m.end() - 1)):
            hits.append(m.start())
    for type_name in known.edit_types - {"QLineEdit"}:
        for start, end in bodies(bare, type_name):
            for m in re.finditer(r"(?<![\w.>:])(?:this\s*->\s*)?" + WRITE, bare[start:end]):
                hits.append(start + m.start())
    for type_name in known.editable_types:
        for start, end in bodies(bare, type_name):
            for m in re.finditer(r"(?<![\w.>:])(?:this\s*->\s*)?setCurrentText\s*\(", bare[start:end]):
                hits.append(start + m.start())
    found = set()
    for at in hits:
        number = bare.count("\n", 0, at) + 1
        if code_lines[number - 1].lstrip().startswith("#"):
            continue
        if not raw.marked(lines, number):
            found.add((number, lines[number - 1].strip()))
    return sorted(found)


def main():
    source = os.environ.get("KT_SOURCE_DIR") or os.path.dirname(HERE)
    raw.SOURCE = source
    sources = list(raw.program_sources())
    if not sources:
        print("no source file of the programs found under %s" % source)
        return 1
    known = Known(sources)
    failures = []
    for path, relative in sources:
        if relative in HOME:
            continue
        for number, text in findings(path, known):
            failures.append("%s:%d: %s" % (relative, number, text))
    if failures:
        print("Texts put into a one-line field that then shows their end (put them through "
              "platform::ui::SetFieldText, SetComboEditText or SetComboIndex, or say why not with \"field-ok: <why>\"):")
        print("\n".join(failures))
        return 1
    print("%d source files read: every text the programs put into a one-line field shows its start" % len(sources))
    return 0


if __name__ == "__main__":
    sys.exit(main())
