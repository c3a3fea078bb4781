"""No log writer: the store's HomePath names a folder without the programs
(a copy of the store from another machine, a moved installation). The
service and the console start, nothing can be logged, and each says so once,
with the folder it looked in: the console in a box, both on their standard
error, and the line reaches today's log file."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

WORDS = ("Cannot start the log writer: there is no program KeltraneLogger in %s, the folder HomePath "
         "(SOFTWARE\\Keltrane\\App) names. Nothing is logged until HomePath names the folder of the installed "
         "programs.")


def journey(s):
    s.prepare_store()
    folder = os.path.join(s.tmp, "elsewhere") + "/"
    os.makedirs(folder)
    s.write_string("SOFTWARE\\Keltrane\\App", "HomePath", folder)
    s.start("KeltraneService", "KeltraneService", ["/debug"])
    frame = s.start_console()
    said = WORDS % folder
    box = kj.eventually("the console's box", lambda: [w for w in s.windows("^Keltrane$") if w != frame], 60)[-1]
    text = s.box_text(box)
    s.shot_window(box, "box_no_log_writer")
    s.shot("box_no_log_writer_screen")
    if said not in text:
        raise kj.JourneyError("the box does not say %r: %r" % (said, text))
    s.key(box, "Return")
    s.wait_gone(box)
    # Once: the console goes on logging (and failing) without another word.
    time.sleep(15)
    extra = [w for w in s.windows("^Keltrane$") if w != frame]
    if extra:
        s.shot("box_again")
        raise kj.JourneyError("the console said it again")
    for program in ("Keltrane", "KeltraneService"):
        lines = [line for line in s.output(program).splitlines() if line == "%s: %s" % (program, said)]
        if len(lines) != 1:
            raise kj.JourneyError("%s said it %d times on stderr: %s" % (program, len(lines), s.output(program)))
        logged = [line for line in s.log_lines() if line.endswith("\t%s: %s" % (program, said))]
        if len(logged) != 1:
            raise kj.JourneyError("today's log holds %s's line %d times: %s" % (program, len(logged), s.log_lines()))
    if not re.search(r"\S", s.output("Keltrane")):
        raise kj.JourneyError("the console said nothing on stderr")


kj.run_journey("no_log_writer", journey)
