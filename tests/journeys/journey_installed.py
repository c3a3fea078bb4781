"""Installed: the build installed into a prefix of the session's own
(`cmake --install`), and the programs started from there as the desktop entry
starts them, on a fresh root, with no registration step. The console shows
the default workspace "This computer", Help > Help Manual opens the installed
manual, and the band host shows its strip; the log is written by the
installed log writer."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kj  # noqa: E402

BUILD = os.path.dirname(kj.BIN)


def journey(s):
    prefix = os.path.join(s.tmp, "prefix")
    # One component: the build's install_manifest.txt stays a person's.
    r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--strip", "--component", "Unspecified"],
                       capture_output=True, timeout=600)
    if r.returncode != 0:
        raise kj.JourneyError("cmake --install: %s" % r.stderr.decode(errors="replace"))
    # The default definition in the store (the build's loader; the installed
    # programs only read the store), whose HomePath is the installed default
    # (the data folder), so that its check script is named there and not in
    # the build.
    kj.store_with_home(s.root, os.path.join(s.root, "appdata/Keltrane") + "/")
    s.sh([os.path.join(kj.BIN, "default_layout"), "load", os.path.join(prefix, "share/keltrane/Demo/Demo.ktd")])
    # From here on every program is the installed one.
    kj.BIN = os.path.join(prefix, "bin")
    s.start("KeltraneService", "KeltraneService", ["/debug"])
    with open(os.path.join(prefix, "share/applications/keltrane.desktop")) as f:
        entry = f.read()
    if not re.search(r'^Exec="%s/Keltrane" %%f$' % re.escape(kj.BIN), entry, re.M):
        raise kj.JourneyError("the desktop entry starts no installed console:\n" + entry)
    only = os.path.join(s.tmp, "path")
    os.makedirs(only)
    os.symlink("/usr/bin/xdg-open", os.path.join(only, "xdg-open"))
    frame = s.start_console(env=dict(s.env, PATH=only))
    kj.eventually("the workspace tab", lambda: "This computer" in s.texts("^Keltrane$"), 60)
    s.shot("installed_console")
    logger = os.path.join(prefix, "lib/keltrane/KeltraneLogger")
    s.wait_log(r"Target 'Clock check' on host 'localhost' status changed from '\w+' to '(OK|Warning|Critical)'", 90)
    if not any(kj.alive(int(p)) for p in os.listdir("/proc") if p.isdigit() and exe(p) == logger):
        raise kj.JourneyError("no log writer runs from " + logger)

    before = set(s.all_windows())
    s.key(frame, "alt+h", "Return")
    viewer = kj.eventually("the manual in a window",
                           lambda: [w for w in s.windows("^Getting started - Keltrane$") if w not in before], 30)[-1]
    s.shot_window(viewer, "installed_manual")
    s.close_window(viewer)
    s.wait_gone(viewer)

    band = s.start("BandrowHost", "BandrowHost", ["--size", "200x30"])
    kj.eventually("the band's ready", lambda: "ready" in s.output("BandrowHost"), 60)
    s.shot("installed_band")
    if band.poll() is not None:
        raise kj.JourneyError("the band host ended: %s" % s.output("BandrowHost"))
    if "not registered" in s.output("BandrowHost"):
        raise kj.JourneyError(s.output("BandrowHost"))


def exe(pid):
    try:
        return os.readlink("/proc/%s/exe" % pid)
    except OSError:
        return ""


kj.run_journey("installed", journey, accessible=True)
