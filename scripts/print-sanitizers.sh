#!/usr/bin/env bash
# Builds the console's printed-page tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-print-asan/) and runs them: every print
# kind of a picture or a log list printed and previewed, the preview drawing
# its kept pages again after the printing routines returned. Fails on any
# report. Qt's own libraries are not instrumented.
#   scripts/print-sanitizers.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Build jobs: the machine's cores, or JOBS as `make` takes it.
jobs=${JOBS:-$(nproc)}
flags="-fsanitize=address,undefined"
cmake -S "$here" -B "$here/build-print-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$here/build-print-asan" -j"$jobs" --target shell_print_tests
root=$(mktemp -d /tmp/kt-print-san.XXXXXX)
trap 'rm -rf "$root"' EXIT
KELTRANE_ROOT=$root QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" "$here/build-print-asan/bin/shell_print_tests"
echo "no sanitizer report"
