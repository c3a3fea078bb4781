#!/usr/bin/env bash
# Builds the network tools' tests with ThreadSanitizer (build-tools-tsan/) and
# with AddressSanitizer and UndefinedBehaviorSanitizer (build-tools-asan/) and
# runs them: echoes taken back by cancel and close, jobs stopped and windows
# closed while their echoes are in flight. Fails on any report. Qt's own
# libraries are not instrumented, so reports from inside them are left out
# (console/tools/tsan_qt.supp). Needs ping sockets or the ICMP helper for the echoes.
#   scripts/tools-sanitizers.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Build jobs: the machine's cores, or JOBS as `make` takes it.
jobs=${JOBS:-$(nproc)}
build() {  # <folder> <flags>
  cmake -S "$here" -B "$here/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    "-DCMAKE_C_FLAGS=$2" "-DCMAKE_CXX_FLAGS=$2 -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$2" "-DCMAKE_SHARED_LINKER_FLAGS=$2" >/dev/null
  cmake --build "$here/$1" -j"$jobs" --target tools_core_tests tools_ui_tests
}
run() {  # <folder>
  local root
  root=$(mktemp -d /tmp/kt-tools-san.XXXXXX)
  for t in tools_core_tests tools_ui_tests; do
    KELTRANE_ROOT=$root QT_QPA_PLATFORM=offscreen "$here/$1/bin/$t"
  done
  rm -rf "$root"
}
build build-tools-tsan -fsanitize=thread
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$here/console/tools/tsan_qt.supp" \
  run build-tools-tsan
build build-tools-asan -fsanitize=address,undefined
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" run build-tools-asan
echo "no sanitizer report"
