"""A damaged store: the person starts the console, the tray alerter and the
band host from the desktop on a store that was cut short, garbled or emptied,
or on a sound SQLite file of another program where the store belongs. Each
says so in a box that names the file, what is wrong and what to do (to
restore a copy only for a damaged file), writes the same into today's log
file, ends when the box is closed, and leaves every file of the store as it
was, with no -wal or -shm file beside it."""

import glob
import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

# (program, box title, who the box names, what it says it does)
PROGRAMS = [
    ("Keltrane", "Keltrane", "Keltrane", "The console stops"),
    ("Keltrane-Alerter", "Keltrane Alerter", "Keltrane Alerter", "The alerter stops"),
    ("BandrowHost", "Keltrane Band", "The Keltrane band", "The band host stops"),
]
ADVICE = "Restore a copy of the file, or move it aside to start afresh with an empty store."
FOREIGN_ADVICE = ("The file is another program's, not a Keltrane store: move it aside to start afresh with an "
                  "empty store.")


def store_files(s):
    """Every file of the store's folder with its bytes."""
    found = {}
    for path in glob.glob(os.path.join(os.path.dirname(s.user_hive()), "*")):
        with open(path, "rb") as f:
            found[path] = f.read()
    return found


def notes_file():
    """The bytes of another program's SQLite file: one table, notes."""
    folder = tempfile.mkdtemp(prefix="ktnotes-")
    path = os.path.join(folder, "notes.db")
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)")
    db.execute("INSERT INTO notes(body) VALUES('shopping list')")
    db.commit()
    db.close()
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    os.rmdir(folder)
    return data


def damaged_forms(whole):
    """(case, bytes, reason, verb, advice); a reason of None: SQLite names what it finds."""
    garbled = bytes(b ^ 0xA5 ^ i if i < 100 else b for i, b in enumerate(whole))
    return [
        ("garbled", garbled, "file is not a database", "read", ADVICE),
        ("empty", b"", "the file is empty", "read", ADVICE),
        ("cut", whole[:len(whole) // 2], None, "read", ADVICE),
        ("foreign", notes_file(), "the file holds another program's tables (notes)", "use", FOREIGN_ADVICE),
    ]


def journey(s):
    s.prepare_store()
    store = s.user_hive()
    with open(store, "rb") as f:
        whole = f.read()
    failures = []
    for case, data, reason, verb, advice in damaged_forms(whole):
        for program, title, who, outcome in PROGRAMS:
            label = "%s_%s" % (case, program)
            with open(store, "wb") as f:
                f.write(data)
            before = store_files(s)
            lines_before = len(s.log_lines())
            p = s.start(label, program)
            try:
                box = s.wait_window("^%s$" % title, 30)
                text = s.box_text(box)
                s.shot_window(box, "box_" + label)
                expected = ["%s cannot %s its store" % (who, verb), store, outcome + " and leaves the file as it is.",
                            advice]
                if reason:
                    expected.append("(%s)." % reason)
                missing = [e for e in expected if e not in text]
                if missing:
                    raise kj.JourneyError("the box says nothing of %s: %r" % (missing, text))
                if advice != ADVICE and ADVICE in text:
                    raise kj.JourneyError("the box advises to restore a copy of a sound file: %r" % text)
                s.key(box, "Return")
                code = p.wait(15)
                if code != 1:
                    raise kj.JourneyError("ended with exit code %s" % code)
                said = [line for line in s.log_lines()[lines_before:]
                        if line.startswith("Error\tClient\t") and "%s: cannot %s the store %s (" % (program, verb, store)
                        in line and line.endswith(advice)]
                if len(said) != 1:
                    raise kj.JourneyError("today's log holds %d refusal lines: %s" % (len(said), s.log_lines()[lines_before:]))
                if store_files(s) != before:
                    raise kj.JourneyError("the store's files changed: %s" % sorted(store_files(s)))
            except (kj.JourneyError, OSError, Exception) as e:  # noqa: BLE001 - each case reports on its own
                s.shot("failed_" + label)
                failures.append("%s: %s" % (label, e))
                if p.poll() is None:
                    p.kill()
                    p.wait()
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("damaged_store", journey)
