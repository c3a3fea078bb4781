"""The installed tree: `make install` into a temporary prefix, then the
programs run from there on a fresh root, as a person who installed them runs
them. No installed file names the build folder; the service polls the
default definition (its check script the shipped one) and logs through the
installed log writer, also after HomePath moved as the manual says;
ktscript runs the shipped web image example, whose object is registered by
no one's step; the band host starts; a program given a file capability still
finds its libraries; "KeltraneService /install" writes a user unit naming
the installed program that systemd reads and can enable, and "/uninstall"
removes it, leaving a run of "/debug" alone. Then `make install` into a home
prefix (~/.local): the unit where the user manager reads it, the file types
known at once; `make uninstall` leaves each prefix as it was.

Usage: install_test.py <build folder> <source folder>"""

import glob
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kt_roots  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class Failure(Exception):
    pass


def eventually(what, probe, timeout):
    deadline = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            raise Failure("%s did not come within %d s" % (what, timeout))
        time.sleep(0.2)


# What `make install` records in the build folder for `make uninstall`, and
# cmake's own manifest: a person's own, kept aside while the test installs
# and put back after.
RECORDS = ("install-records", "install_manifest.txt")


def make(target, env=None, check=True, **variables):
    """`make <target>` of the source folder for this build, without building
    (-o build: the build is there). What it said; with check=False, its exit
    status and what it said."""
    args = ["make", "-C", SOURCE, "-o", "build", target, "BUILD_DIR=" + BUILD]
    args += ["%s=%s" % kv for kv in variables.items()]
    r = subprocess.run(args, capture_output=True, timeout=600, env=env)
    said = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
    if not check:
        return r.returncode, said
    if r.returncode != 0:
        raise Failure("make %s failed:\n%s" % (target, said))
    return said


def tree(folder):
    """Every file and folder below `folder`, relative to it."""
    found = set()
    for at, folders, files in os.walk(folder):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(at, name), folder))
    return found


def install(prefix, env=None):
    """The build installed into `prefix` as `make install` does it."""
    make("install", env=env, PREFIX=prefix)


def installed_files(prefix):
    found = []
    for folder, _, files in os.walk(prefix):
        found += [os.path.join(folder, f) for f in files]
    return found


def processes_of(program):
    """Pids of the processes that run the file `program`."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def log_lines(root):
    lines = []
    for path in sorted(glob.glob(os.path.join(root, "appdata/Keltrane/Logs/log*.txt"))):
        with open(path, "rb") as f:
            lines += f.read().decode("latin-1").splitlines()
    return lines


def store_with_home(root, home):
    """The user's store of a root as the installed programs leave it after
    their first start: HomePath under App names `home` (the data folder)."""
    folder = os.path.join(root, "config")
    os.makedirs(folder, exist_ok=True)
    db = sqlite3.connect(os.path.join(folder, "user.db"))
    try:
        db.executescript(
            "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
            " path TEXT NOT NULL COLLATE NOCASE UNIQUE);"
            "CREATE INDEX keys_parent ON keys(parent);"
            "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
            " data BLOB NOT NULL, PRIMARY KEY(key, name));")
        for row in ((1, 0, "", ""), (2, 1, "SOFTWARE", "SOFTWARE"), (3, 2, "Keltrane", "SOFTWARE\\Keltrane"),
                    (4, 3, "App", "SOFTWARE\\Keltrane\\App")):
            db.execute("INSERT INTO keys VALUES(?, ?, ?, ?)", row)
        db.execute("INSERT INTO vals VALUES(4, 'HomePath', 1, ?)", (home.encode() + b"\0",))
        db.commit()
    finally:
        db.close()


def check_layout(prefix):
    """Every file where the desktop, systemd and the programs look, and no
    installed file that names the build folder."""
    for path in ("bin/Keltrane", "bin/KeltraneService", "bin/ktscript", "bin/BandrowHost", "bin/ktregsvr",
                 "lib/keltrane/KeltraneLogger", "lib/keltrane/KeltraneIcmp", "lib/keltrane/libKeltraneTarget.so",
                 "lib/keltrane/libBandrow.so", "lib/keltrane/libLumerantV2.so", "lib/keltrane/libQuorvixObject.so",
                 "share/keltrane/Help/Keltrane.html", "share/keltrane/Bitmaps/Workstation.bmp",
                 "share/keltrane/Web/AlarmSounds/Critical/Siren.wav",
                 "share/keltrane/ScriptsTargets/JScript/clock_check.js", "share/keltrane/Demo/Demo.ktd",
                 "share/keltrane/examples/webimage_page.js", "share/applications/keltrane.desktop",
                 "share/icons/hicolor/scalable/apps/keltrane.svg", "share/mime/packages/keltrane.xml",
                 "share/systemd/user/KeltraneService.service"):
        if not os.path.isfile(os.path.join(prefix, path)):
            raise Failure("the install put no %s" % path)
    named = []
    needle = BUILD.encode()
    for path in installed_files(prefix):
        with open(path, "rb") as f:
            if needle in f.read():
                named.append(os.path.relpath(path, prefix))
    if named:
        raise Failure("installed files name the build folder %s: %s" % (BUILD, named))
    with open(os.path.join(prefix, "share/applications/keltrane.desktop")) as f:
        entry = f.read()
    if 'Exec="%s/bin/Keltrane" %%f' % prefix not in entry:
        raise Failure("the desktop entry does not start the installed console:\n" + entry)
    with open(os.path.join(prefix, "share/systemd/user/KeltraneService.service")) as f:
        unit = f.read()
    if 'ExecStart="%s/bin/KeltraneService"' % prefix not in unit:
        raise Failure("the packaged unit does not start the installed service:\n" + unit)
    check_unit(os.path.join(prefix, "share/systemd/user/KeltraneService.service"))
    # The run path: relative to the program, then the library folder's
    # absolute path for programs run in secure mode.
    r = subprocess.run(["readelf", "-d", os.path.join(prefix, "bin/Keltrane")], capture_output=True, check=True)
    runpath = re.search(r"R(?:UN)?PATH\)\s+Library r(?:un)?path: \[([^]]*)\]", r.stdout.decode())
    if not runpath or runpath.group(1).split(":") != ["$ORIGIN", "$ORIGIN/../lib/keltrane",
                                                      prefix + "/lib/keltrane"]:
        raise Failure("the console's run path: %s" % (runpath.group(1) if runpath else "none"))
    # The ICMP helper, the one program given a right, finds nothing through
    # a run path and needs only the system's C and C++ libraries.
    r = subprocess.run(["readelf", "-d", os.path.join(prefix, "lib/keltrane/KeltraneIcmp")], capture_output=True,
                       check=True)
    dynamic = r.stdout.decode()
    if re.search(r"R(?:UN)?PATH", dynamic):
        raise Failure("the ICMP helper has a run path:\n" + dynamic)
    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]*)\]", dynamic))
    if not needed or not needed <= {"libc.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6"}:
        raise Failure("the ICMP helper loads %s" % sorted(needed))


def check_unit(unit, env=None):
    """The unit can be enabled (its [Install] section) and systemd reads it
    (systemd-analyze verify: the syntax, and that ExecStart names a program
    that is there)."""
    with open(unit) as f:
        text = f.read()
    if not re.search(r"^\[Install\]\nWantedBy=default\.target$", text, re.M):
        raise Failure("%s cannot be enabled (no [Install] section):\n%s" % (unit, text))
    if not shutil.which("systemd-analyze"):
        print("systemd-analyze: not installed, not tried", flush=True)
        return
    r = subprocess.run(["systemd-analyze", "verify", unit], env=env, capture_output=True, timeout=60)
    said = (r.stdout + r.stderr).decode(errors="replace")
    if r.returncode != 0:
        raise Failure("systemd-analyze verify %s: %s" % (unit, said))
    print("systemd-analyze verify: %s is sound" % unit, flush=True)
    enable_offline(unit)


def enable_offline(unit):
    """systemctl enables the unit: no user manager runs here, so it is
    enabled for every user in a root of its own (--root --global), the same
    reading of [Install] that `systemctl --user enable` makes."""
    if not shutil.which("systemctl"):
        print("systemctl: not installed, enable not tried", flush=True)
        return
    with tempfile.TemporaryDirectory() as root:
        units = os.path.join(root, "usr/lib/systemd/user")
        os.makedirs(units)
        shutil.copy(unit, units)
        name = os.path.basename(unit)
        r = subprocess.run(["systemctl", "--root=" + root, "--global", "enable", name],
                           capture_output=True, timeout=60)
        said = (r.stdout + r.stderr).decode(errors="replace")
        link = os.path.join(root, "etc/systemd/user/default.target.wants", name)
        if r.returncode != 0 or not os.path.islink(link):
            raise Failure("systemctl enable %s: %s" % (name, said))
    print("systemctl enable: %s is enabled by default.target" % name, flush=True)


def check_file_types(share):
    """The MIME database of `share` knows the console's file types right
    after the install: no update-mime-database by hand."""
    if not shutil.which("update-mime-database"):
        print("file types: update-mime-database is not installed, not tried", flush=True)
        return
    try:
        with open(os.path.join(share, "mime/globs2")) as f:
            globs = f.read()
    except FileNotFoundError:
        raise Failure("the install made no MIME database in %s/mime" % share)
    for line in ("application/x-keltrane-document:*.ktd", "application/x-keltrane-export:*.kte"):
        if line not in globs:
            raise Failure("the MIME database of %s lacks %s" % (share, line))
    print("file types: %s/mime knows *.ktd and *.kte" % share, flush=True)


def environment(tmp):
    root = os.path.join(tmp, "root")
    home = os.path.join(tmp, "home")
    os.makedirs(root, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, KELTRANE_ROOT=root, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), QT_QPA_PLATFORM="offscreen")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env, root


def run_programs(prefix, tmp):
    env, root = environment(tmp)
    bin_ = os.path.join(prefix, "bin")
    logger = os.path.join(prefix, "lib/keltrane/KeltraneLogger")
    # The default definition, as `make run` loads it (the build's loader:
    # the installed programs have none), into a store whose HomePath is the
    # installed default (the data folder), so that its check script is named
    # there and not in the build.
    store_with_home(root, os.path.join(root, "appdata/Keltrane") + "/")
    subprocess.run([os.path.join(BUILD, "bin/default_layout"), "load",
                    os.path.join(prefix, "share/keltrane/Demo/Demo.ktd")], env=env, check=True, timeout=60)
    out = open(os.path.join(tmp, "service.log"), "wb")
    service = subprocess.Popen([os.path.join(bin_, "KeltraneService"), "/debug"], env=env, stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        # The check script is the shipped one: the home folder (the user's
        # data folder) holds none.
        line = eventually("the clock check's status", lambda: [
            l for l in log_lines(root)
            if re.search(r"Target 'Clock check' on host 'localhost' status changed from '\w+' to "
                         r"'(OK|Warning|Critical)'", l)], 90)
        print("service: " + line[0], flush=True)
        if not processes_of(logger):
            raise Failure("no log writer runs from %s" % logger)
        refused = [l for l in log_lines(root) if "Script Prime Error" in l or "Cannot start the log writer" in l]
        if refused:
            raise Failure("the service says: %s" % refused)
        home = os.path.join(env["XDG_DATA_HOME"], "Keltrane")
        if os.path.exists(os.path.join(home, "ScriptsTargets")):
            raise Failure("the home folder got the shipped scripts")

        # The web image example from the shipped files, with no ktregsvr step,
        # once the service serves its web pipe.
        eventually("the service's start", lambda: [
            l for l in log_lines(root) if "ServiceExecutionThread: Service is up and running." in l], 90)
        example = os.path.join(prefix, "share/keltrane/examples/webimage_page.js")
        r = subprocess.run([os.path.join(bin_, "ktscript"), example], env=env, capture_output=True, timeout=120)
        said = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
        print("ktscript: " + said.strip().replace("\n", " | ")[:400], flush=True)
        pictures = re.findall(r"^workspace (\S+\.png)$", said, re.M)
        pages = os.path.join(root, "machine/web-images/pages")
        if r.returncode != 0 or not pictures or not os.path.isfile(os.path.join(pages, pictures[0])):
            raise Failure("ktscript webimage_page.js (%d) drew no workspace:\n%s" % (r.returncode, said))

        # The band host, on a root where no one registered its module.
        said = os.path.join(tmp, "band.log")
        with open(said, "wb") as out:
            band = subprocess.Popen([os.path.join(bin_, "BandrowHost"), "--size", "160x24"], env=env, stdout=out,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            def band_said():
                with open(said, "rb") as f:
                    return f.read().decode(errors="replace")
            def ready_or_ended():
                return "ready" in band_said().splitlines() or band.poll() is not None
            try:
                eventually("the band host's ready", ready_or_ended, 60)
            except Failure:
                pass
            if "ready" not in band_said().splitlines():
                raise Failure("the band host did not start: %s" % band_said())
            band.send_signal(signal.SIGTERM)
            band.wait(timeout=60)
            if band.returncode != 0 or "closed=0" not in band_said():
                raise Failure("the band host ended with %d: %s" % (band.returncode, band_said()))
            print("band host: " + band_said().strip().replace("\n", " | "), flush=True)
        finally:
            if band.poll() is None:
                band.kill()
                band.wait()
    finally:
        service.send_signal(signal.SIGINT)
        try:
            service.wait(timeout=60)
        except subprocess.TimeoutExpired:
            service.kill()
            service.wait()
        out.close()
        for pid in processes_of(logger):
            os.kill(pid, signal.SIGTERM)


def moved_home(prefix, tmp):
    """The demo loaded under the default home folder, then HomePath moved to
    another folder as the manual's actions page says (the store's value set
    with sqlite3, nothing of the programs' copied): every target of the demo
    still polls, its check script found among the shipped files though the
    store names it under the earlier home."""
    env, root = environment(os.path.join(tmp, "moved"))
    logger = os.path.join(prefix, "lib/keltrane/KeltraneLogger")
    store_with_home(root, os.path.join(root, "appdata/Keltrane") + "/")
    subprocess.run([os.path.join(BUILD, "bin/default_layout"), "load",
                    os.path.join(prefix, "share/keltrane/Demo/Demo.ktd")], env=env, check=True, timeout=60)
    moved = os.path.join(tmp, "moved", "srv-keltrane") + "/"
    for folder in ("ScriptsActions/JScript", "ScriptsTargets/JScript"):
        os.makedirs(os.path.join(moved, folder))
    db = sqlite3.connect(os.path.join(root, "config/user.db"))
    try:
        db.execute("UPDATE vals SET data = CAST(? || char(0) AS BLOB) WHERE name = 'HomePath' AND key = "
                   "(SELECT id FROM keys WHERE path = 'SOFTWARE\\Keltrane\\App')", (moved,))
        db.commit()
    finally:
        db.close()
    out = open(os.path.join(tmp, "service.log"), "wb")
    service = subprocess.Popen([os.path.join(prefix, "bin/KeltraneService"), "/debug"], env=env, stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        for target in ("Clock check", "Processor load", "snmpd answers"):
            line = eventually("the status of '%s' after HomePath moved" % target, lambda: [
                l for l in log_lines(root)
                if re.search(r"Target '%s' on host '[^']*' status changed from '\w+' to '(?!Starting'|Stopped')\w+'"
                             % target, l)], 90)
            print("moved home: " + line[0], flush=True)
        refused = [l for l in log_lines(root) if "Script Prime Error" in l or "failed:" in l]
        if refused:
            raise Failure("after HomePath moved, the service says: %s" % refused)
    finally:
        service.send_signal(signal.SIGINT)
        try:
            service.wait(timeout=60)
        except subprocess.TimeoutExpired:
            service.kill()
            service.wait()
        out.close()
        for pid in processes_of(logger):
            os.kill(pid, signal.SIGTERM)


def home_prefix(tmp):
    """`make install PREFIX=~/.local` (the README's first example) into a home
    that holds another program's files already: the unit lands where the user
    manager reads user units, the file types are known at once, and `make
    uninstall` leaves the home as it was."""
    home = os.path.join(tmp, "person")
    share = os.path.join(home, ".local/share")
    os.makedirs(os.path.join(share, "mime/packages"))
    os.makedirs(os.path.join(home, ".local/bin"))
    with open(os.path.join(home, ".local/bin/theirs"), "w") as f:
        f.write("another program's\n")
    with open(os.path.join(share, "mime/packages/theirs.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">'
                '<mime-type type="application/x-theirs"><glob pattern="*.theirs"/></mime-type></mime-info>\n')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=share, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    if shutil.which("update-mime-database"):
        subprocess.run(["update-mime-database", os.path.join(share, "mime")], env=env, check=True, timeout=120)
    # The build's console registered for the file types by its own script:
    # make install and make uninstall leave its entry and file types alone.
    subprocess.run(["bash", os.path.join(SOURCE, "scripts/install-desktop.sh"), BUILD], env=env, check=True,
                   capture_output=True, timeout=120)
    theirs = {}
    for path in ("applications/keltrane-build.desktop", "mime/packages/keltrane-build.xml"):
        with open(os.path.join(share, path), "rb") as f:
            theirs[path] = f.read()
    before = tree(home)
    prefix = os.path.join(home, ".local")
    install(prefix, env)
    named = [os.path.relpath(p, prefix) for p in installed_files(prefix)
             if os.path.relpath(p, home) not in before and BUILD.encode() in open(p, "rb").read()]
    if named:
        raise Failure("installed files name the build folder %s: %s" % (BUILD, named))
    # Where systemd reads user units: $XDG_DATA_HOME/systemd/user.
    unit = os.path.join(share, "systemd/user/KeltraneService.service")
    if not os.path.isfile(unit):
        raise Failure("make install PREFIX=~/.local put no unit in %s" % os.path.dirname(unit))
    check_unit(unit)
    check_file_types(share)
    for path, text in theirs.items():
        with open(os.path.join(share, path), "rb") as f:
            if f.read() != text:
                raise Failure("make install changed %s of scripts/install-desktop.sh" % path)
    make("uninstall", env=env)
    after = tree(home)
    if after != before:
        raise Failure("make uninstall left %s and took %s" % (sorted(after - before), sorted(before - after)))
    for path, text in theirs.items():
        with open(os.path.join(share, path), "rb") as f:
            if f.read() != text:
                raise Failure("make uninstall changed %s of scripts/install-desktop.sh" % path)
    print("home prefix: make uninstall left %s as it was, the build's own desktop entry included" % home,
          flush=True)


def refused_records(tmp):
    """`make uninstall` removes nothing by a list it did not write: cmake's
    own install_manifest.txt (cpack writes it, listing /usr files), a record
    without make install's first line, a record naming a file outside its
    prefix. Each is refused, said, with a non-zero exit; the file it names
    stays."""
    kept = os.path.join(tmp, "kept")
    os.makedirs(kept)
    victim = os.path.join(kept, "victim")
    with open(victim, "w") as f:
        f.write("not make install's\n")
    prefix = os.path.join(tmp, "refused-prefix")
    records = os.path.join(BUILD, "install-records")
    sys.path.insert(0, os.path.join(SOURCE, "scripts"))
    import install_record
    record = install_record.path_of(BUILD, prefix)

    def cmake_manifest():
        with open(os.path.join(BUILD, "install_manifest.txt"), "w") as f:
            f.write(victim + "\n")

    def written_by_another():
        os.makedirs(records, exist_ok=True)
        with open(record, "w") as f:
            f.write("prefix %s\nfile %s\n" % (prefix, victim))

    def outside_its_prefix():
        os.makedirs(records, exist_ok=True)
        with open(record, "w") as f:
            f.write("%s\nprefix %s\nfile %s/../kept/victim\n" % (install_record.HEADER, prefix, prefix))

    for name, arrange, variables in (("cmake's install_manifest.txt", cmake_manifest, {}),
                                     ("a record make install did not write", written_by_another,
                                      {"PREFIX": prefix}),
                                     ("a record naming a file outside its prefix", outside_its_prefix,
                                      {"PREFIX": prefix})):
        shutil.rmtree(records, ignore_errors=True)
        for leftover in glob.glob(os.path.join(BUILD, "install_manifest*.txt")):
            os.unlink(leftover)
        arrange()
        rc, said = make("uninstall", check=False, **variables)
        if rc == 0 or "nothing removed" not in said or not os.path.exists(victim):
            raise Failure("make uninstall by %s (%d, %s): %s" %
                          (name, rc, "the file stays" if os.path.exists(victim) else "the file is gone", said))
        print("refused: %s: %s" % (name, [l for l in said.splitlines() if l.startswith("uninstall:")]), flush=True)
    shutil.rmtree(records, ignore_errors=True)
    for leftover in glob.glob(os.path.join(BUILD, "install_manifest*.txt")):
        os.unlink(leftover)


def check_service_unit(prefix, tmp):
    """/install writes a unit that starts the installed program and can be
    enabled; /uninstall removes it and leaves a run of /debug alone."""
    env, root = environment(os.path.join(tmp, "unit"))
    program = os.path.join(prefix, "bin/KeltraneService")
    logger = os.path.join(prefix, "lib/keltrane/KeltraneLogger")
    out = open(os.path.join(tmp, "debug.log"), "wb")
    debug = subprocess.Popen([program, "/debug"], env=env, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
    try:
        eventually("the /debug run's start", lambda: [
            l for l in log_lines(root) if "ServiceExecutionThread: Service is up and running." in l], 90)
        subprocess.run([program, "/install"], env=env, check=True, timeout=60)
        unit = os.path.join(root, "systemd/user/KeltraneService.service")
        with open(unit) as f:
            text = f.read()
        if 'ExecStart="%s"' % program not in text:
            raise Failure("/install wrote a unit that does not start %s:\n%s" % (program, text))
        check_unit(unit, env)
        subprocess.run([program, "/uninstall"], env=env, check=True, timeout=60)
        if os.path.exists(unit):
            raise Failure("/uninstall left %s" % unit)
        time.sleep(1)
        if debug.poll() is not None:
            raise Failure("/uninstall ended the run of KeltraneService /debug (%d)" % debug.returncode)
        print("service unit: /install wrote an enableable unit; /uninstall left /debug running", flush=True)
    finally:
        if debug.poll() is None:
            debug.send_signal(signal.SIGINT)
            try:
                debug.wait(timeout=60)
            except subprocess.TimeoutExpired:
                debug.kill()
                debug.wait()
        out.close()
        for pid in processes_of(logger):
            os.kill(pid, signal.SIGTERM)


def check_capability(prefix, tmp):
    """ktscript given CAP_NET_RAW (secure mode: $ORIGIN is ignored) run by
    another user still finds its libraries."""
    if os.geteuid() != 0 or not shutil.which("setcap") or not shutil.which("setpriv"):
        print("capability: needs root, setcap and setpriv, not tried", flush=True)
        return
    program = os.path.join(prefix, "bin/ktscript")
    if subprocess.run(["setcap", "cap_net_raw+ep", program], capture_output=True).returncode != 0:
        print("capability: setcap does not work here, not tried", flush=True)
        return
    status = subprocess.run(NOBODY + ["/bin/sh", "-c", "exec \"$0\" /proc/self/status", "cat"], capture_output=True)
    script = os.path.join(tmp, "hello.js")
    with open(script, "w") as f:
        f.write("WScript.Echo('hello');\n")
    os.chmod(tmp, 0o755)
    os.chmod(script, 0o644)
    root = tempfile.mkdtemp(prefix="ktcaproot-")
    os.chmod(root, 0o777)
    r = subprocess.run(NOBODY + ["env", "KELTRANE_ROOT=" + root, "HOME=" + root, program, script],
                       capture_output=True, timeout=60, cwd="/")
    kt_roots.remove_roots(root, uid=65534)
    said = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
    if r.returncode != 0 or said.strip() != "hello":
        raise Failure("ktscript with CAP_NET_RAW, run by uid 65534 (%d): %s\n%s" %
                      (r.returncode, said, status.stdout.decode(errors="replace")))
    print("capability: ktscript with CAP_NET_RAW runs from the prefix", flush=True)


def main():
    tmp = tempfile.mkdtemp(prefix="ktinstall-")
    os.chmod(tmp, 0o755)
    failed = False
    # A prefix the install makes, with the folder above it.
    prefix = os.path.join(tmp, "made", "prefix")
    aside = os.path.join(tmp, "aside")
    os.makedirs(aside)
    for name in RECORDS:
        if os.path.lexists(os.path.join(BUILD, name)):
            shutil.move(os.path.join(BUILD, name), os.path.join(aside, name))
    try:
        install(prefix)
        check_layout(prefix)
        print("layout: %d files, none names %s" % (len(installed_files(prefix)), BUILD), flush=True)
        check_file_types(os.path.join(prefix, "share"))
        run_programs(prefix, tmp)
        moved_home(prefix, tmp)
        check_service_unit(prefix, tmp)
        check_capability(prefix, tmp)
        make("uninstall")
        if os.path.lexists(os.path.dirname(prefix)):
            raise Failure("make uninstall left %s" % sorted(tree(os.path.dirname(prefix))))
        print("make uninstall: %s, which the install made, is gone again" % os.path.dirname(prefix), flush=True)
        home_prefix(tmp)
        refused_records(tmp)
        return 0
    except Failure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        log = os.path.join(tmp, "service.log")
        if os.path.exists(log):
            with open(log, "rb") as f:
                sys.stderr.write(f.read().decode(errors="replace")[-3000:])
        failed = True
        return 1
    finally:
        for name in RECORDS:
            path = os.path.join(BUILD, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            elif os.path.lexists(path):
                os.unlink(path)
            if os.path.lexists(os.path.join(aside, name)):
                shutil.move(os.path.join(aside, name), path)
        # The roots go with their runtime folders, once the log writers
        # told to end have ended.
        held = kt_roots.remove_roots(tmp)
        if held and not failed:
            print("FAILED: the runtime folders %s of removed roots are still held" % held, file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
