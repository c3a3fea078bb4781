"""A second configure of a build changes no compile or link line.

`make install` and `make package` configure the build again before they
build (the Makefile's `configure` step); whatever the first configure wrote
must come out the same, or the build that follows recompiles and relinks
under the programs a person runs from it. The project is configured twice
in a folder of its own, as `make` does it, and every compile command and
every link line of the two is compared.

Usage: configure_again_test.py <source folder>"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.realpath(sys.argv[1])


def configure(build):
    r = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-DKELTRANE_WERROR=ON"],
                       capture_output=True, timeout=600)
    if r.returncode != 0:
        print((r.stdout + r.stderr).decode(errors="replace"))
        raise SystemExit("FAILED: the configure ended with %d" % r.returncode)


def lines(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        compiles = {e["file"] + " " + e["command"].split(" -o ")[1].split()[0]: e["command"] for e in json.load(f)}
    links = {}
    with open(os.path.join(build, "build.ninja")) as f:
        edge = None
        for line in f:
            m = re.match(r"build (\S+): \S*LINKER\S*", line)
            if m:
                edge = m.group(1)
            elif edge and re.match(r"  (LINK_FLAGS|LINK_LIBRARIES|LINK_PATH) = ", line):
                links[edge + line.split("=")[0]] = line.strip()
            elif not line.startswith("  "):
                edge = None
    return compiles, links


def main():
    tmp = tempfile.mkdtemp(prefix="kt-configure-")
    try:
        build = os.path.join(tmp, "build")
        configure(build)
        first = lines(build)
        configure(build)
        second = lines(build)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    changed = []
    for kind, a, b in (("compile", first[0], second[0]), ("link", first[1], second[1])):
        for key in sorted(set(a) | set(b)):
            if a.get(key) != b.get(key):
                changed.append("%s of %s:\n  first:  %s\n  second: %s" % (kind, key, a.get(key), b.get(key)))
    if changed:
        print("FAILED: the second configure changed %d lines, so the next build redoes them:" % len(changed))
        print("\n".join(changed[:10]))
        return 1
    print("the second configure gives the same %d compile and %d link lines" % (len(first[0]), len(first[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
