"""The Debian package: cpack makes it from the built tree (nothing is built
again), and its file list is the installed layout under /usr; it declares the
packages it needs, and lintian finds no error in it (a copyright file, a
changelog, a description, a maintainer, manual pages). Where this test runs as root and no keltrane package is
installed, dpkg installs it, its programs run from /usr (the script test
objects registered by no one's step), and dpkg --purge leaves no file of it.

Usage: package_test.py <build folder>"""

import grp
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kt_roots  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])


class Failure(Exception):
    pass


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, timeout=kw.pop("timeout", 600), **kw)
    if r.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout.decode(errors="replace"),
                                                 r.stderr.decode(errors="replace")))
    return r.stdout.decode(errors="replace")


def build_package(out):
    run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    if len(debs) != 1:
        raise Failure("cpack made %s" % debs)
    return os.path.join(out, debs[0])


def check_package(deb):
    listing = run(["dpkg-deb", "-c", deb])
    files = sorted(re.sub(r"^\./", "/", line.split()[-1]) for line in listing.splitlines()
                   if not line.startswith("d"))
    print("The package's files:")
    print("\n".join(files), flush=True)
    for wanted in ("/usr/bin/Keltrane", "/usr/bin/KeltraneService", "/usr/bin/ktscript", "/usr/bin/BandrowHost",
                   "/usr/lib/keltrane/KeltraneLogger", "/usr/lib/keltrane/KeltraneIcmp",
                   "/usr/lib/keltrane/libKeltraneTarget.so",
                   "/usr/lib/keltrane/libQuorvixObject.so", "/usr/share/keltrane/Help/Keltrane.html",
                   "/usr/share/keltrane/ScriptsTargets/JScript/clock_check.js",
                   "/usr/share/applications/keltrane.desktop", "/usr/share/mime/packages/keltrane.xml",
                   "/usr/share/icons/hicolor/scalable/apps/keltrane.svg",
                   "/usr/lib/systemd/user/KeltraneService.service", "/usr/share/doc/keltrane/copyright",
                   "/usr/share/doc/keltrane/changelog.Debian.gz", "/usr/share/man/man1/Keltrane.1.gz",
                   "/usr/share/man/man1/KeltraneService.1.gz", "/usr/share/man/man1/Keltrane-Alerter.1.gz",
                   "/usr/share/man/man8/Remote.8.gz", "/usr/share/man/man1/RemoteConfig.1.gz",
                   "/usr/share/man/man1/ktscript.1.gz", "/usr/share/man/man1/ktregsvr.1.gz",
                   "/usr/share/man/man1/BandrowHost.1.gz"):
        if wanted not in files:
            raise Failure("the package holds no %s" % wanted)
    stray = [f for f in files if not f.startswith("/usr/")]
    if stray:
        raise Failure("the package puts files outside /usr: %s" % stray)
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).strip()
    print("Depends: " + depends, flush=True)
    for package in ("libqt6widgets6", "libsqlite3-0", "libsnmp40", "tango-icon-theme"):
        if not re.search(r"(^|, )%s( |,|$)" % re.escape(package), depends):
            raise Failure("the package does not declare %s: %s" % (package, depends))
    return files


def check_lintian(deb):
    """lintian, as Debian's archive runs it: no error."""
    if not shutil.which("lintian"):
        raise Failure("lintian is not installed (scripts/deps/base.txt names it)")
    r = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True, timeout=600)
    said = (r.stdout + r.stderr).decode(errors="replace")
    print("lintian:\n" + said, flush=True)
    errors = [l for l in said.splitlines() if l.startswith("E:")]
    if errors or r.returncode not in (0, 1):
        raise Failure("lintian (%d) finds errors:\n%s" % (r.returncode, "\n".join(errors) or said))
    print("lintian: no error", flush=True)


def group_exists(name):
    try:
        grp.getgrnam(name)
        return True
    except KeyError:
        return False


def group_exists_gid(gid):
    try:
        grp.getgrgid(gid)
        return True
    except KeyError:
        return False


def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True)
    return r.returncode == 0 and b"installed" in r.stdout and b"not-installed" not in r.stdout


def install_run_remove(deb, files, tmp):
    if os.geteuid() != 0 or not shutil.which("dpkg"):
        print("dpkg -i: needs root, not tried", flush=True)
        return
    if installed("keltrane"):
        print("dpkg -i: a keltrane package is installed here already, not tried", flush=True)
        return
    before = {d for d in ("/usr/lib/keltrane", "/usr/share/keltrane", "/var/lib/keltrane") if os.path.lexists(d)}
    had_group = group_exists("keltrane-icmp")
    run(["dpkg", "-i", deb])
    try:
        # The ICMP helper is given to its group, for no one else to run.
        st = os.stat("/usr/lib/keltrane/KeltraneIcmp")
        group = grp.getgrgid(st.st_gid).gr_name if group_exists_gid(st.st_gid) else str(st.st_gid)
        if group != "keltrane-icmp" or st.st_uid != 0 or stat.S_IMODE(st.st_mode) != 0o750:
            raise Failure("dpkg -i left the ICMP helper %s:%s mode %o, not root:keltrane-icmp mode 750"
                          % (st.st_uid, group, stat.S_IMODE(st.st_mode)))
        print("dpkg -i: the ICMP helper is root:keltrane-icmp, mode 750", flush=True)
        root = os.path.join(tmp, "root")
        os.makedirs(root)
        script = os.path.join(tmp, "disk.js")
        with open(script, "w") as f:
            f.write("var total = {}, free = {};\n"
                    "WScript.Echo(new ActiveXObject('Quorvix.Disk').DiskInfo('/', total, free), total.value > 0);\n")
        env = dict(os.environ, KELTRANE_ROOT=root, HOME=root)
        said = run(["/usr/bin/ktscript", script], env=env, timeout=120).strip()
        if said != "0 True":
            raise Failure("/usr/bin/ktscript said %r" % said)
        print("dpkg -i: /usr/bin/ktscript created Quorvix.Disk without a registration step", flush=True)
    finally:
        run(["dpkg", "--purge", "keltrane"])
    left = [f for f in files if os.path.lexists(f)]
    left += [d for d in ("/usr/lib/keltrane", "/usr/share/keltrane", "/var/lib/keltrane")
             if os.path.lexists(d) and d not in before]
    if not had_group and group_exists("keltrane-icmp"):
        left.append("the group keltrane-icmp")
    if left:
        raise Failure("dpkg --purge left %s" % left)
    print("dpkg --purge: nothing of the package is left", flush=True)


def main():
    tmp = tempfile.mkdtemp(prefix="ktpackage-")
    try:
        deb = build_package(os.path.join(tmp, "out"))
        files = check_package(deb)
        check_lintian(deb)
        install_run_remove(deb, files, tmp)
        return 0
    except Failure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    finally:
        kt_roots.remove_roots(tmp)


if __name__ == "__main__":
    sys.exit(main())
