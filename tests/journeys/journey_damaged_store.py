"""A damaged store: the person starts the console, the tray alerter and the
band host from the desktop on a store that was cut short, garbled or emptied.
Each says so in a box that names the file, what is wrong and what to do,
writes the same into today's log file, ends when the box is closed, and
leaves every file of the store as it was."""

import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

# (program, box title, who the box names, what it says it does)
PROGRAMS = [
    ("Keltrane", "Keltrane", "Keltrane", "The console stops"),
    ("Keltrane-Alerter", "Keltrane Alerter", "Keltrane Alerter", "The alerter stops"),
    ("BandrowHost", "Keltrane Band", "The Keltrane band", "The band host stops"),
]
ADVICE = "Restore a copy of the file, or move it aside to start afresh with an empty store."


def store_files(s):
    """Every file of the store's folder with its bytes."""
    found = {}
    for path in glob.glob(os.path.join(os.path.dirname(s.user_hive()), "*")):
        with open(path, "rb") as f:
            found[path] = f.read()
    return found


def damaged_forms(whole):
    garbled = bytes(b ^ 0xA5 ^ i if i < 100 else b for i, b in enumerate(whole))
    return [
        ("garbled", garbled, "file is not a database"),
        ("empty", b"", "the file is empty"),
        ("cut", whole[:len(whole) // 2], None),  # SQLite names what it finds
    ]


def journey(s):
    s.prepare_store()
    store = s.user_hive()
    with open(store, "rb") as f:
        whole = f.read()
    failures = []
    for case, data, reason in damaged_forms(whole):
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
                expected = ["%s cannot read its store" % who, store, outcome + " and leaves the file as it is.", ADVICE]
                if reason:
                    expected.append("(%s)." % reason)
                missing = [e for e in expected if e not in text]
                if missing:
                    raise kj.JourneyError("the box says nothing of %s: %r" % (missing, text))
                s.key(box, "Return")
                code = p.wait(15)
                if code != 1:
                    raise kj.JourneyError("ended with exit code %s" % code)
                said = [line for line in s.log_lines()[lines_before:]
                        if line.startswith("Error\tClient\t") and "%s: cannot read the store %s (" % (program, store)
                        in line and line.endswith(ADVICE)]
                if len(said) != 1:
                    raise kj.JourneyError("today's log holds %d refusal lines: %s" % (len(said), s.log_lines()[lines_before:]))
                if store_files(s) != before:
                    raise kj.JourneyError("the store's files changed")
            except (kj.JourneyError, OSError, Exception) as e:  # noqa: BLE001 - each case reports on its own
                s.shot("failed_" + label)
                failures.append("%s: %s" % (label, e))
                if p.poll() is None:
                    p.kill()
                    p.wait()
    if failures:
        raise kj.JourneyError("\n".join(failures))


kj.run_journey("damaged_store", journey)
