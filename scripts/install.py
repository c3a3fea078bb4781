#!/usr/bin/env python3
"""`make install`: the build installed into a prefix (cmake --install,
stripped), and a record of what that put in place and which folders it
made, for `make uninstall` (scripts/install_record.py). A second install
into the same prefix adds to the record of the first.

Usage: scripts/install.py <build folder> <prefix>"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_record  # noqa: E402


def lines(path):
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            return [l.rstrip("\n") for l in f if l.strip()]
    except FileNotFoundError:
        return []


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    prefix = install_record.prefix_of(sys.argv[2])
    record = install_record.path_of(build, prefix)
    # The prefix and the folders above it that are not there yet: the
    # install makes them.
    made = []
    at = prefix
    while not os.path.lexists(at) and at != "/":
        made.append(at)
        at = os.path.dirname(at)
    folders, files = [], []
    if os.path.exists(record):
        try:
            folders, files = install_record.read(record, prefix)
        except install_record.NotOurs as e:
            print("install: %s is not a record of make install (%s); it is replaced" % (record, e), file=sys.stderr)
    # The install's own rules write what they made and put in place
    # (packaging/made_folders.cmake.in, packaging/record_files.cmake.in).
    base = record + ".install"
    for suffix in (".folders", ".files"):
        if os.path.exists(base + suffix):
            os.unlink(base + suffix)
    os.makedirs(install_record.folder(build), exist_ok=True)
    env = dict(os.environ, KT_INSTALL_RECORD=base)
    r = subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--strip"], env=env)
    for path in made + lines(base + ".folders"):
        if path not in folders:
            folders.append(path)
    for path in lines(base + ".files"):
        if path not in files:
            files.append(path)
    for suffix in (".folders", ".files"):
        if os.path.exists(base + suffix):
            os.unlink(base + suffix)
    if files or folders:
        install_record.write(record, prefix, folders, files)
        with open(install_record.last_path(build), "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(prefix + "\n")
    if r.returncode != 0:
        print("install: cmake --install failed (%d)" % r.returncode, file=sys.stderr)
        return r.returncode
    return 0


if __name__ == "__main__":
    sys.exit(main())
