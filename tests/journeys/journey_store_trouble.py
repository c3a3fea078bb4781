"""A sound store that cannot be written: the person starts the console, the
tray alerter and the band host from the desktop while the store's folder is
mounted read-only, and again while its disk is full. Each says so in a box
that names the file, the cause and what to do about that cause (not to
restore a copy: the file is sound), ends when the box is closed, and leaves
the store as it was.

The folder is a small tmpfs of the journey's own mount namespace (root makes
it with `unshare -m`); elsewhere the journey is skipped with the reason."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

# (program, box title, who the box names, what it says it does)
PROGRAMS = [
    ("Keltrane", "Keltrane", "Keltrane", "The console stops"),
    ("Keltrane-Alerter", "Keltrane Alerter", "Keltrane Alerter", "The alerter stops"),
    ("BandrowHost", "Keltrane Band", "The Keltrane band", "The band host stops"),
]
DAMAGED_ADVICE = "Restore a copy of the file"


def enter_private_mounts():
    """Runs the journey again in a mount namespace of its own, so that its
    mounts are seen by it and its programs only."""
    if os.environ.get("KT_JOURNEY_MOUNTNS") == "1":
        return
    if os.geteuid() != 0:
        kj.skip("not root: no mount namespace of its own for the store's folder")
    env = dict(os.environ, KT_JOURNEY_MOUNTNS="1")
    try:
        tried = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, timeout=30)
        why = tried.stderr.decode(errors="replace").strip() if tried.returncode != 0 else None
    except (OSError, subprocess.TimeoutExpired) as e:
        why = str(e)
    if why is not None:
        kj.skip("this machine makes no mount namespace (unshare -m: %s)" % (why or "failed"))
    sys.exit(subprocess.run(["unshare", "-m", "--propagation", "private", "--", sys.executable] + sys.argv,
                            env=env).returncode)


def fill(folder):
    """Fills the disk of `folder` until not a byte more fits; the file."""
    path = os.path.join(folder, "filler")
    with open(path, "wb", buffering=0) as f:
        for size in (65536, 4096, 1):
            try:
                while True:
                    f.write(b"f" * size)
            except OSError:
                pass
    return path


def refusals(s, case, reason, advice):
    store = s.user_hive()
    with open(store, "rb") as f:
        before = f.read()
    failures = []
    for program, title, who, outcome in PROGRAMS:
        label = "%s_%s" % (case, program)
        p = s.start(label, program)
        try:
            box = s.wait_window("^%s$" % title, 30)
            text = s.box_text(box)
            s.shot_window(box, "box_" + label)
            expected = ["%s cannot write its store" % who, store, "(%s)." % reason,
                        outcome + " and leaves the file as it is.", advice]
            missing = [e for e in expected if e not in text]
            if missing:
                raise kj.JourneyError("the box says nothing of %s: %r" % (missing, text))
            if DAMAGED_ADVICE in text:
                raise kj.JourneyError("the box advises to restore a copy of a sound file: %r" % text)
            s.key(box, "Return")
            code = p.wait(15)
            if code != 1:
                raise kj.JourneyError("ended with exit code %s" % code)
            with open(store, "rb") as f:
                if f.read() != before:
                    raise kj.JourneyError("the store changed")
        except (kj.JourneyError, OSError, Exception) as e:  # noqa: BLE001 - each case reports on its own
            s.shot("failed_" + label)
            failures.append("%s: %s" % (label, e))
            if p.poll() is None:
                p.kill()
                p.wait()
    return failures


def journey(s):
    folder = os.path.dirname(s.user_hive())
    os.makedirs(folder, mode=0o700, exist_ok=True)
    s.sh(["mount", "-t", "tmpfs", "-o", "size=8m,mode=700", "tmpfs", folder])
    try:
        s.prepare_store()
        failures = []
        # Read-only: the folder bound over itself without the right to write.
        s.sh(["mount", "--bind", folder, folder])
        s.sh(["mount", "-o", "remount,bind,ro", folder])
        failures += refusals(s, "readonly", "Read-only file system",
                             "The file is sound: give this user the right to write the folder %s (or mount it "
                             "read-write), then start again." % folder)
        s.sh(["umount", folder])
        # Full: not a byte more fits on its disk.
        filler = fill(folder)
        failures += refusals(s, "full", "No space left on device",
                             "The file is sound: free some space on the disk that holds %s, then start again."
                             % folder)
        os.remove(filler)
        if failures:
            raise kj.JourneyError("\n".join(failures))
    finally:
        subprocess.run(["umount", "-l", folder], capture_output=True)


enter_private_mounts()
kj.run_journey("store_trouble", journey)
