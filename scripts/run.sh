#!/usr/bin/env bash
# Starts the system's main program from a finished build.
set -euo pipefail
build_dir=${1:-build}
service="$build_dir/bin/KeltraneService"
if [[ -x "$service" ]]; then
  exec "$service" /debug
fi
echo "Build finished. There is no program to start yet: the monitoring service (KeltraneService) is not built." >&2
