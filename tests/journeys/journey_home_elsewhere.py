"""Home elsewhere: the store's HomePath names a folder that holds none of the
programs' files (the operator moved their own files, as the manual says
they may; a copy of the store from another machine). The programs' own
files are found beside the programs: the service and the console start and
log through the log writer, no one says a log writer is missing, the default
definition's check script (a shipped one) runs, and nothing is copied into
the operator's folder."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402


def journey(s):
    s.prepare_store()
    folder = os.path.join(s.tmp, "elsewhere") + "/"
    os.makedirs(folder)
    s.write_string("SOFTWARE\\Keltrane\\App", "HomePath", folder)
    s.start("KeltraneService", "KeltraneService", ["/debug"])
    frame = s.start_console()
    s.wait_log(r"Target 'Clock check' on host 'localhost' status changed from '\w+' to '(OK|Warning|Critical)'", 90)
    time.sleep(5)
    boxes = [w for w in s.windows("^Keltrane$") if w != frame]
    if boxes:
        s.shot("box")
        raise kj.JourneyError("the console shows a box: %r" % s.box_text(boxes[-1]))
    s.shot("console_home_elsewhere")
    for program in ("Keltrane", "KeltraneService"):
        if "Cannot start the log writer" in s.output(program):
            raise kj.JourneyError("%s says: %s" % (program, s.output(program)))
    missing = [line for line in s.log_lines() if "Cannot start the log writer" in line or "Script Prime Error" in line]
    if missing:
        raise kj.JourneyError("the log says: %s" % missing)
    if os.listdir(folder):
        raise kj.JourneyError("the operator's folder got files: %s" % os.listdir(folder))


kj.run_journey("home_elsewhere", journey)
