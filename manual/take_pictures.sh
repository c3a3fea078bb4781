#!/usr/bin/env bash
# Runs the program that photographs the console's windows for the manual
# (PROGRAM), offscreen (it makes a root of its own), keeping its output in LOG. A
# picture that cannot be taken here is a warning, not a failed build: the
# test suite runs the same program and fails on it.
set -u
program=${1:?usage: take_pictures.sh PROGRAM LOG}
log=${2:?usage: take_pictures.sh PROGRAM LOG}
# The console's windows, then the First Run Wizard of a console on an empty
# store (a process of its own).
status=0
QT_QPA_PLATFORM=offscreen "$program" > "$log" 2>&1 || status=1
QT_QPA_PLATFORM=offscreen "$program" --gtest_filter='ManualFirstRun.*' >> "$log" 2>&1 || status=1
if [[ $status -ne 0 ]]; then
  echo "manual: some pictures of the windows were not taken (see $log)"
fi
exit 0
