#!/usr/bin/env bash
# Registers the console's file types with the desktop for this user: layout
# files (.ktd) and workspace export files (.kte) open in the console Keltrane.
# Writes an XDG desktop entry and a shared-mime-info package under
# ${XDG_DATA_HOME:-~/.local/share} and refreshes the desktop's caches when
# their tools are installed. Their names (keltrane-build.*) are not those
# `make install` writes (keltrane.*), so `make install PREFIX=~/.local` and
# `make uninstall` leave them alone, and this script leaves theirs.
#   scripts/install-desktop.sh [build-folder]
set -euo pipefail
build_dir=${1:-build}
program="$(cd "$build_dir/bin" && pwd)/Keltrane"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications" "$data/mime/packages"
cat > "$data/mime/packages/keltrane-build.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-keltrane-document">
    <comment>Keltrane Document</comment>
    <glob pattern="*.ktd" case-sensitive="true"/>
  </mime-type>
  <mime-type type="application/x-keltrane-export">
    <comment>Keltrane Workspace Export</comment>
    <glob pattern="*.kte" case-sensitive="true"/>
  </mime-type>
</mime-info>
XML
cat > "$data/applications/keltrane-build.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Keltrane
Comment=Network and host monitoring console
Exec="$program" %f
Terminal=false
Categories=Network;Monitor;
MimeType=application/x-keltrane-document;application/x-keltrane-export;
DESKTOP
if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime" >/dev/null 2>&1 || true; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" >/dev/null 2>&1 || true; fi
echo "Keltrane: .ktd and .kte files open in $program" >&2
