#!/usr/bin/env bash
# Runs the program that photographs the console's windows for the manual
# (PROGRAM), offscreen (it makes a root of its own), keeping its output in LOG. A
# picture that cannot be taken here is a warning, not a failed build: the
# test suite runs the same program and fails on it.
set -u
program=${1:?usage: take_pictures.sh PROGRAM LOG}
log=${2:?usage: take_pictures.sh PROGRAM LOG}
if ! QT_QPA_PLATFORM=offscreen "$program" > "$log" 2>&1; then
  echo "manual: some pictures of the windows were not taken (see $log)"
fi
exit 0
