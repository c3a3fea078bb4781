"""The runtime folders of the roots tests make (platform/paths.h): each root
has one on memory-backed storage ($XDG_RUNTIME_DIR, /dev/shm, $TMPDIR or
/tmp), named kt-<h> or kt-<uid>-<h>, whose link "root" names the root and
whose file "in-use" every program of the root holds a shared lock on while
it runs. A test that removes its roots removes their runtime folders with
them, once no program holds them; the programs themselves only sweep the
folders of gone roots when they make a new one."""

import fcntl
import os
import re
import shutil
import time

NAME = re.compile(r"^kt-(?:\d+-)?[0-9a-f]{16}$")


def bases(env=None):
    """The folders runtime folders are made in, for this process's
    environment and `env` (a test's programs may run with another)."""
    found = []
    for e in (os.environ, env or {}):
        for folder in (e.get("XDG_RUNTIME_DIR"), e.get("TMPDIR")):
            if folder and folder not in found:
                found.append(folder)
    for folder in ("/dev/shm", "/tmp"):
        if folder not in found:
            found.append(folder)
    return found


def runtime_folders(env=None, uid=None):
    """(folder, root it names, when its link was made) of every runtime
    folder of this user (or of `uid`, or of every user for "any") in
    `bases(env)`."""
    uid = os.geteuid() if uid is None else uid
    for base in bases(env):
        try:
            names = os.listdir(base)
        except OSError:
            continue
        for name in names:
            if not NAME.match(name):
                continue
            folder = os.path.join(base, name)
            link = os.path.join(folder, "root")
            try:
                st = os.lstat(folder)
                if not os.path.isdir(folder) or os.path.islink(folder) or (uid != "any" and st.st_uid != uid):
                    continue
                yield folder, os.readlink(link), os.lstat(link).st_mtime
            except OSError:
                continue


def remove_if_unused(folder):
    """Removes `folder` when no program holds it (its "in-use" file locked
    exclusively at once, as the programs' own sweep does). True when gone."""
    try:
        fd = os.open(os.path.join(folder, "in-use"), os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return not os.path.lexists(folder)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        return False
    else:
        shutil.rmtree(folder, ignore_errors=True)
        return True
    finally:
        os.close(fd)


def within(path, tree):
    path = os.path.normpath(path)
    tree = os.path.normpath(tree)
    return path == tree or path.startswith(tree + "/")


def remove_roots(tree, env=None, wait_s=30, uid=None):
    """Removes the folder `tree`, which holds a test's roots (or is one),
    and the runtime folders of the roots in it (of the user `uid` when the
    programs ran as another), waiting up to `wait_s` for programs that
    still hold one to end. The folders still held then are returned (left
    in place)."""
    folders = [f for f, root, _ in runtime_folders(env, uid) if within(root, tree)]
    shutil.rmtree(tree, ignore_errors=True)
    deadline = time.monotonic() + wait_s
    while True:
        folders = [f for f in folders if not remove_if_unused(f)]
        if not folders or time.monotonic() > deadline:
            return folders
        time.sleep(0.1)


def remove_gone_since(since):
    """The runtime folders of roots that are gone, made at or after `since`
    (seconds since the epoch) and held by no program, removed; their paths
    are returned. Run as root, the folders of the other users the tests ran
    programs as (a root's cases as uid 65534) are among them."""
    removed = []
    for folder, root, made in runtime_folders(uid="any" if os.geteuid() == 0 else None):
        if made >= since and not os.path.lexists(root) and remove_if_unused(folder):
            removed.append(folder)
    return removed
