#!/usr/bin/env bash
# Builds the chart control's tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-chart-asan/) and runs them: degenerate
# inputs of every chart type (no series, one value, equal limits, step 0, one
# tick, a total of 0, the ends of int, empty areas) drawn and printed. Fails
# on any report. Leak checks are off: fontconfig keeps its font cache for the
# life of the process.
#   scripts/chart-sanitizers.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Build jobs: the machine's cores, or JOBS as `make` takes it.
jobs=${JOBS:-$(nproc)}
dir=${KT_CHART_SAN_DIR:-build-chart-asan}  # the build folder, under the source folder
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here" -B "$here/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$here/$dir" -j"$jobs" --target chart_tests
root=$(mktemp -d /tmp/kt-chart-san.XXXXXX)
KELTRANE_ROOT=$root ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  "$here/$dir/bin/chart_tests"
rm -rf "$root"
echo "no sanitizer report"
