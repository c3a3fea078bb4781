#!/usr/bin/env bash
# Starts the monitoring service in the foreground from a finished build, and
# beside it the console Keltrane when a display is there (DISPLAY or
# WAYLAND_DISPLAY set).
# Without a store of the user's own (and without KELTRANE_ROOT set), it runs
# on a fresh root under the build folder, which gets the default monitoring
# definition (examples/default.ktd) on its first start. Ctrl-C stops it.
set -euo pipefail
build_dir=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$build_dir/bin"
if [[ ! -x "$bin/KeltraneService" ]]; then
  echo "Build finished. There is no program to start yet: the monitoring service (KeltraneService) is not built." >&2
  exit 1
fi
if [[ -z "${KELTRANE_ROOT:-}" && ! -f "${XDG_CONFIG_HOME:-$HOME/.config}/keltrane/user.db" ]]; then
  export KELTRANE_ROOT="$(cd "$build_dir" && pwd)/run-root"
fi
# The build put the scripts, pictures, sounds and demo layout the programs
# look for into their folder, the home folder unless the store names another
# (examples/shipped_files.txt).
# Loads the default definition only into an empty store: one without a
# definition and without actions (a person may keep them at File > New).
if [[ -n "${KELTRANE_ROOT:-}" ]]; then
  mkdir -p "$KELTRANE_ROOT"
  logs="$KELTRANE_ROOT/appdata/Keltrane/Logs"
else
  logs="${XDG_DATA_HOME:-$HOME/.local/share}/Keltrane/Logs"
fi
"$bin/default_layout" load "$here/examples/default.ktd"
# The script test objects, for check and action scripts.
"$bin/ktregsvr" "$bin/libQuorvixObject.so"
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" || ! -x "$bin/Keltrane" ]]; then
  echo "KeltraneService /debug: log files in $logs (Ctrl-C stops it)" >&2
  exec "$bin/KeltraneService" /debug
fi
echo "KeltraneService /debug and the console Keltrane: log files in $logs (Ctrl-C stops both)" >&2
# Ctrl-C stops the console first, then the service, so that the leaving
# service does not hand the aquirer role to a closing console. The console
# left by itself (its window's close, File > Exit), the service runs on until
# Ctrl-C.
# The traps only send signals and leave every wait to the script's own flow:
# bash can block for good in a `wait` run by a trap that interrupted another
# `wait`, when the child it names ended just then (the console closed a
# moment before Ctrl-C), and the service would never be told to stop.
# Waits until the child $1 has ended: a signal that comes meanwhile makes
# `wait` return early, so it is repeated while the child still runs.
wait_for_end() {
  local rc
  while kill -0 "$1" 2>/dev/null; do
    wait "$1" && return 0 || rc=$?
    # 127: no child of ours (reaped, its number taken by another process).
    [[ $rc -ne 127 ]] || return 0
  done
}
# Set before the programs start: a Ctrl-C while they start stops them too.
stopping=0
service=
console=
trap 'stopping=1; if [[ -n $console ]]; then kill -TERM "$console" 2>/dev/null || true; fi' INT TERM
# Each in a process group of its own, so Ctrl-C reaches only this script,
# which stops them one after the other.
set -m
# The console starts once the service says it is up (its line in the log):
# the program that joins first runs the aquirers, and that is the service,
# which polls on while consoles come and go. A service that ends first, or
# says nothing within a minute, lets the console start all the same.
up_line='ServiceExecutionThread: Service is up and running.'
up_count() { cat "$logs"/log*.txt 2>/dev/null | grep -cF "$up_line" || true; }
up_before=$(up_count)
"$bin/KeltraneService" /debug &
service=$!
for ((i = 0; i < 600 && stopping == 0; i++)); do
  kill -0 "$service" 2>/dev/null || break
  (( $(up_count) > up_before )) && break
  sleep 0.1
done
"$bin/Keltrane" &
console=$!
if [[ $stopping == 1 ]]; then kill -TERM "$console" 2>/dev/null || true; fi
wait_for_end "$console"
trap 'kill -TERM "$service" 2>/dev/null || true' INT TERM
if [[ $stopping == 1 ]]; then kill -TERM "$service" 2>/dev/null || true; fi
wait_for_end "$service"
# The service's own exit status (bash keeps it for a child it reaped).
wait "$service"
