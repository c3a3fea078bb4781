#!/usr/bin/env bash
# scripts/install-desktop.sh writes the desktop entry and the MIME types of
# the console's two file types into the user's data folder.
#   install_desktop_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
XDG_DATA_HOME="$data" bash "$1/scripts/install-desktop.sh" "$2" 2>/dev/null
desktop="$data/applications/keltrane.desktop"
mime="$data/mime/packages/keltrane.xml"
grep -qx "Exec=\"$(cd "$2/bin" && pwd)/Keltrane\" %f" "$desktop"
grep -qx "MimeType=application/x-keltrane-document;application/x-keltrane-export;" "$desktop"
grep -q '<glob pattern="\*.ktd" case-sensitive="true"/>' "$mime"
grep -q '<glob pattern="\*.kte" case-sensitive="true"/>' "$mime"
grep -q '<mime-type type="application/x-keltrane-export">' "$mime"
