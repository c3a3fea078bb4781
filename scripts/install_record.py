"""The record `make install` keeps of what it put in place, one for each
prefix, in the build folder's install-records/ (scripts/install.py writes
it, scripts/uninstall.py reads it). It is kept apart from cmake's own
install_manifest.txt, which every `cmake --install` of the build and cpack
write over, so that `make uninstall` only ever removes what `make install`
wrote into that prefix.

A record is text: the header line, "prefix <path>", then "folder <path>"
for each folder the install made (the prefix and folders above it
included, when it made them) and "file <path>" for each file it put in
place. "last" in the same folder names the prefix of the last install."""

import hashlib
import os

HEADER = "# Keltrane make install record (scripts/install.py): what it put in place"


class NotOurs(Exception):
    """A record `make install` did not write."""


def folder(build):
    return os.path.join(build, "install-records")


def prefix_of(text):
    return os.path.abspath(os.path.expanduser(text))


def path_of(build, prefix):
    name = hashlib.sha256(prefix.encode(errors="surrogateescape")).hexdigest()[:16]
    return os.path.join(folder(build), name + ".txt")


def last_path(build):
    return os.path.join(folder(build), "last")


def within(path, top):
    return path == top or path.startswith(top.rstrip("/") + "/")


def read(path, prefix):
    """(folders, files) of the record at `path` for `prefix`; NotOurs when
    it is not a record of `make install` for that prefix, or names a file
    outside it or a folder that is neither in it nor above it."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != HEADER:
        raise NotOurs("it does not start with the line make install writes")
    if len(lines) < 2 or lines[1] != "prefix " + prefix:
        raise NotOurs("it is not the record of the prefix %s" % prefix)
    folders, files = [], []
    for line in lines[2:]:
        kind, _, path = line.partition(" ")
        if kind == "file":
            if not os.path.isabs(path) or not within(os.path.normpath(path), prefix) or path == prefix:
                raise NotOurs("it names a file outside the prefix: %s" % path)
            files.append(path)
        elif kind == "folder":
            path = os.path.normpath(path)
            if not os.path.isabs(path) or not (within(path, prefix) or within(prefix, path)):
                raise NotOurs("it names a folder neither in the prefix nor above it: %s" % path)
            folders.append(path)
        else:
            raise NotOurs("make install writes no line %r" % line)
    return folders, files


def write(path, prefix, folders, files):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = [HEADER, "prefix " + prefix]
    text += ["folder " + f for f in folders] + ["file " + f for f in files]
    new = path + ".new"
    with open(new, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(text) + "\n")
    os.replace(new, path)
