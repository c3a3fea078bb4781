#!/usr/bin/env python3
"""Removes what the last `make install` (cmake --install) of a build put in
place: the files of its manifest, then the folders it made (recorded by the
install before it put anything in place) once they are empty; and makes the
desktop's caches of the prefix again, as package managers do, removing
them where the prefix holds no file type or desktop entry any more.

Usage: scripts/uninstall.py <build folder> [component]"""

import os
import shutil
import subprocess
import sys


def lines(path):
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            return [l.rstrip("\n") for l in f if l.strip()]
    except FileNotFoundError:
        return []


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


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    component = sys.argv[2] if len(sys.argv) > 2 else ""
    suffix = "_" + component if component else ""
    manifest = os.path.join(build, "install_manifest%s.txt" % suffix)
    record = os.path.join(build, "install_made_folders%s.txt" % suffix)
    files = lines(manifest)
    made = lines(record)
    if not files:
        print("uninstall: no %s, nothing to remove" % manifest)
        return 0
    for path in files:
        if os.path.lexists(path) and not os.path.isdir(path):
            os.unlink(path)
    shares = set()
    for path in files:
        for tail in ("/mime/packages/keltrane.xml", "/applications/keltrane.desktop"):
            if path.endswith(tail):
                shares.add(path[:-len(tail)])
    for share in shares:
        refresh_caches(share)
    # The folders below a made folder were made too; each goes when empty,
    # the deepest first.
    made = [os.path.normpath(m) for m in made]
    def was_made(folder):
        return any(folder == m or folder.startswith(m + "/") for m in made)
    folders = set()
    for path in files:
        folder = os.path.dirname(os.path.normpath(path))
        while folder != "/" and was_made(folder):
            folders.add(folder)
            folder = os.path.dirname(folder)
    for folder in sorted(folders, key=lambda f: f.count("/"), reverse=True):
        try:
            os.rmdir(folder)
        except OSError:
            pass  # not empty: something else lives there now
    os.unlink(manifest)
    if os.path.exists(record):
        os.unlink(record)
    print("uninstall: removed %d files" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
