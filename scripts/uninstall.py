#!/usr/bin/env python3
"""`make uninstall`: removes what `make install` (scripts/install.py) put
into a prefix, by its record of that prefix (scripts/install_record.py):
the files it put in place, then the folders it made once they are empty
(the prefix, and the folders above it, included when the install made
them); and makes the desktop's caches of the prefix again, as package
managers do, removing them where the prefix holds no file type or desktop
entry any more. Without a prefix, the last install's.

A record make install did not write is refused, and so is cmake's own
install_manifest.txt (cpack and every cmake --install write it): nothing is
removed then, and the exit status is 1.

Usage: scripts/uninstall.py <build folder> [prefix]"""

import glob
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_record  # noqa: E402


def refresh_caches(share):
    """The MIME database and the desktop entries' cache of `share`, made again
    from what is left; gone where nothing is left to describe."""
    mime = os.path.join(share, "mime")
    packages = os.path.join(mime, "packages")
    if os.path.isdir(mime):
        if os.path.isdir(packages) and os.listdir(packages):
            if shutil.which("update-mime-database"):
                subprocess.run(["update-mime-database", mime], check=False)
        else:
            # Only the database the install's refresh made: no package of
            # file types is left to describe.
            for entry in os.listdir(mime):
                path = os.path.join(mime, entry)
                if entry == "packages":
                    continue
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path, ignore_errors=True)
                else:
                    os.unlink(path)
    applications = os.path.join(share, "applications")
    if os.path.isdir(applications):
        entries = [e for e in os.listdir(applications) if e.endswith(".desktop")]
        cache = os.path.join(applications, "mimeinfo.cache")
        if entries:
            if shutil.which("update-desktop-database"):
                subprocess.run(["update-desktop-database", applications], check=False)
        elif os.path.exists(cache):
            os.unlink(cache)


def refuse(why):
    print("uninstall: %s: nothing removed" % why, file=sys.stderr)
    return 1


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if len(sys.argv) > 2:
        prefix = install_record.prefix_of(sys.argv[2])
    else:
        try:
            with open(install_record.last_path(build), encoding="utf-8", errors="surrogateescape") as f:
                prefix = f.read().rstrip("\n")
        except FileNotFoundError:
            prefix = None
    record = install_record.path_of(build, prefix) if prefix else None
    if record is None or not os.path.exists(record):
        cmakes = sorted(glob.glob(os.path.join(build, "install_manifest*.txt")))
        if cmakes:
            return refuse("make install recorded no install %sin %s; %s is cmake's own (cpack and every "
                          "cmake --install write it) and is not used" %
                          ("into %s " % prefix if prefix else "", install_record.folder(build), cmakes[0]))
        if prefix and len(sys.argv) > 2:
            return refuse("make install recorded no install into %s" % prefix)
        print("uninstall: make install recorded no install in %s: nothing to remove" % build)
        return 0
    try:
        made, files = install_record.read(record, prefix)
    except install_record.NotOurs as e:
        return refuse("%s was not written by make install (%s)" % (record, e))
    removed = gone = 0
    for path in files:
        if os.path.lexists(path) and not os.path.isdir(path):
            os.unlink(path)
            removed += 1
        else:
            gone += 1
    shares = set()
    for path in files:
        for tail in ("/mime/packages/keltrane.xml", "/applications/keltrane.desktop"):
            if path.endswith(tail):
                shares.add(path[:-len(tail)])
    for share in shares:
        refresh_caches(share)
    # The folders below a made folder were made too; each goes when empty,
    # the deepest first, up to the prefix and the folders above it that the
    # install made.
    made = [os.path.normpath(m) for m in made]
    def was_made(folder):
        return any(folder == m or folder.startswith(m + "/") for m in made)
    folders = set(made)
    for path in files:
        folder = os.path.dirname(os.path.normpath(path))
        while folder != "/" and was_made(folder):
            folders.add(folder)
            folder = os.path.dirname(folder)
    for folder in sorted(folders, key=lambda f: f.count("/"), reverse=True):
        try:
            os.rmdir(folder)
        except OSError:
            pass  # not empty: something else lives there now, or gone already
    os.unlink(record)
    last = install_record.last_path(build)
    try:
        with open(last, encoding="utf-8", errors="surrogateescape") as f:
            if f.read().rstrip("\n") == prefix:
                os.unlink(last)
    except FileNotFoundError:
        pass
    print("uninstall: removed %d files from %s%s" % (removed, prefix,
                                                     " (%d it listed were gone already)" % gone if gone else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
