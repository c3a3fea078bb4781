"""A second console: the person starts Keltrane again while one runs (from a
menu, a terminal, or because the first is hidden behind other windows or
minimised). The running console comes to the front, restored, with the
focus, and the second start ends without a window of its own. A console
that holds on but does not answer is named in a box."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402


def start_again(s, label):
    """Keltrane started once more; its exit code (it ends by itself)."""
    p = s.start(label, "Keltrane")
    try:
        return p.wait(30)
    except subprocess.TimeoutExpired:
        raise kj.JourneyError("the second Keltrane (%s) did not end within 30 s" % label)


def start_again_with(s, label, args):
    """Keltrane started once more with arguments; its exit code."""
    p = s.start(label, "Keltrane", args)
    try:
        return p.wait(30)
    except subprocess.TimeoutExpired:
        raise kj.JourneyError("the second Keltrane (%s) did not end within 30 s" % label)


def in_front(s, frame):
    """The frame is the top managed window and has the focus."""
    return s.stacking()[-1:] == [frame] and s.active_window() == frame


def journey(s):
    frame = s.start_programs()
    # Another program's window over the console, with the focus, as a person
    # leaves a console behind an editor.
    cover = subprocess.Popen(["xmessage", "-geometry", "1200x980+20+20", "-title", "cover", "Another program's window"],
                             env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(("xmessage", cover))
    other = s.wait_window("^cover$")
    s.activate(other)
    kj.eventually("the other window above the console", lambda: s.stacking()[-1:] == [other], 10)
    s.shot("console_behind_another_window")

    windows = set(s.all_windows())
    if start_again(s, "second-keltrane") != 0:
        raise kj.JourneyError("the second Keltrane ended with a failure: %s" % s.output("second-keltrane"))
    kj.eventually("the console in front with the focus", lambda: in_front(s, frame), 15)
    s.shot("console_brought_to_the_front")
    if set(s.all_windows()) - windows:
        raise kj.JourneyError("the second start left a window: %s" % (set(s.all_windows()) - windows))

    # Minimised: it comes back.
    s.xdo("windowminimize", "--sync", frame)
    kj.eventually("the console minimised", lambda: s.window_state(frame) == "Iconic", 10)
    s.activate(other)
    s.shot("console_minimised")
    if start_again(s, "third-keltrane") != 0:
        raise kj.JourneyError("the third Keltrane ended with a failure: %s" % s.output("third-keltrane"))
    kj.eventually("the console restored", lambda: s.window_state(frame) == "Normal", 15)
    kj.eventually("the console in front with the focus", lambda: in_front(s, frame), 15)
    s.shot("console_restored")

    # Minimised, and started again with a file (as a file manager opens a
    # .ktd): the console is restored and in front before the file's box
    # shows, so the box is over a console the person sees.
    layout = os.path.join(s.out, "handed.ktd")
    s.xdo("windowminimize", "--sync", frame)
    kj.eventually("the console minimised", lambda: s.window_state(frame) == "Iconic", 10)
    s.activate(other)
    before = set(s.all_windows())
    if start_again_with(s, "keltrane-with-file", [layout]) != 0:
        raise kj.JourneyError("the start with a file ended with a failure: %s" % s.output("keltrane-with-file"))
    box = kj.eventually("the box of the handed file",
                        lambda: [w for w in s.all_windows() if w not in before and w != frame], 30)[-1]
    # Read the moment the box is there: the frame is no longer minimised and
    # the console (the box over it) has the focus.
    state = s.window_state(frame)
    if state != "Normal":
        raise kj.JourneyError("the file's box showed while the console was %s" % state)
    kj.eventually("the console's box in front with the focus", lambda: s.active_window() in (box, frame), 15)
    if s.stacking()[-1:] == [other]:
        raise kj.JourneyError("the other program's window is still above the console and its box")
    s.shot_window(box, "box_of_the_handed_file")
    s.shot("console_restored_for_a_file")
    s.key(box, "Escape")
    s.wait_gone(box)

    # A console that holds the lock but does not answer (stopped here): the
    # second start says so in a box, and ends once the box is closed.
    console = s.console_pid()
    os.kill(console, signal.SIGSTOP)
    try:
        p = s.start("unanswered-keltrane", "Keltrane")
        box = kj.eventually("the box of the unanswered start",
                            lambda: [w for w in s.windows("^Keltrane$") if w != frame], 30)[-1]
        text = s.box_text(box)
        s.shot_window(box, "box_console_does_not_answer")
        s.shot("box_console_does_not_answer_screen")
        for words in ("Keltrane is running already for this user, but it does not answer.",
                      "Wait a moment and start Keltrane again, or end the running console and start it anew."):
            if words not in text:
                raise kj.JourneyError("the box does not say %r: %r" % (words, text))
        s.key(box, "Return")
        if p.wait(15) != 0:
            raise kj.JourneyError("the unanswered start ended with exit code %s" % p.returncode)
        # With a file the same: the box names the program and what to do, and
        # that the file was not handed on (never a box titled "MyApp").
        p = s.start("unanswered-keltrane-with-file", "Keltrane", [layout])
        box = kj.eventually("the box of the unanswered start with a file",
                            lambda: [w for w in s.windows("^Keltrane$") if w != frame], 30)[-1]
        text = s.box_text(box)
        s.shot_window(box, "box_console_does_not_answer_file")
        for words in ("Keltrane is running already for this user, but it does not answer. It has not been given "
                      "the file %s." % layout,
                      "Wait a moment and start Keltrane again, or end the running console and start it anew."):
            if words not in text:
                raise kj.JourneyError("the box does not say %r: %r" % (words, text))
        if s.windows("^MyApp$"):
            raise kj.JourneyError("a box titled MyApp showed")
        s.key(box, "Return")
        if p.wait(15) != 0:
            raise kj.JourneyError("the unanswered start with a file ended with exit code %s" % p.returncode)
    finally:
        os.kill(console, signal.SIGCONT)
    # The first console runs on and still answers.
    s.activate(other)
    if start_again(s, "fourth-keltrane") != 0:
        raise kj.JourneyError("the fourth Keltrane ended with a failure")
    kj.eventually("the console in front with the focus", lambda: in_front(s, frame), 15)
    s.stop_programs()


kj.run_journey("second_console", journey)
