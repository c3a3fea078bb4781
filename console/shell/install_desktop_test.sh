#!/usr/bin/env bash
# scripts/install-desktop.sh writes the desktop entry and the MIME types of
# the console's two file types into the user's data folder, under names of
# its own: the entry and the file types `make install PREFIX=~/.local`
# wrote there stay as they were.
#   install_desktop_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/applications" "$data/mime/packages"
echo "make install's entry" > "$data/applications/keltrane.desktop"
echo "make install's file types" > "$data/mime/packages/keltrane.xml"
XDG_DATA_HOME="$data" bash "$1/scripts/install-desktop.sh" "$2" 2>/dev/null
desktop="$data/applications/keltrane-build.desktop"
mime="$data/mime/packages/keltrane-build.xml"
grep -qx "Exec=\"$(cd "$2/bin" && pwd)/Keltrane\" %f" "$desktop"
grep -qx "MimeType=application/x-keltrane-document;application/x-keltrane-export;" "$desktop"
grep -q '<glob pattern="\*.ktd" case-sensitive="true"/>' "$mime"
grep -q '<glob pattern="\*.kte" case-sensitive="true"/>' "$mime"
grep -q '<mime-type type="application/x-keltrane-export">' "$mime"
grep -qx "make install's entry" "$data/applications/keltrane.desktop"
grep -qx "make install's file types" "$data/mime/packages/keltrane.xml"
