#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quiet and quick
# when all of them are present; runs apt-get update only when one is missing.
set -euo pipefail

# One package a line in scripts/deps/*.txt, one file per area of the build;
# other lists (scripts/deps/fuzz/*.txt) are given as arguments, which install
# those packages as well.
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t packages < <(cat "$here"/deps/*.txt "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
