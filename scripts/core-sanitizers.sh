#!/usr/bin/env bash
# Builds the core library's exit test with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-core-asan/) and runs it: processes that
# leave by exit() while a pipe instance thread sets aquirers up and their
# threads free their slots again. Fails on any report (a use of an object the
# exit handlers destroyed included).
#   scripts/core-sanitizers.sh [repeat]     (the test repeated, default 3)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Build jobs: the machine's cores, or JOBS as `make` takes it.
jobs=${JOBS:-$(nproc)}
repeat=${1:-3}
flags="-fsanitize=address,undefined"
cmake -S "$here" -B "$here/build-core-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$here/build-core-asan" -j"$jobs" --target core_exit_tests
root=$(mktemp -d /tmp/kt-core-san.XXXXXX)
trap 'rm -rf "$root"' EXIT
KELTRANE_ROOT=$root ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  "$here/build-core-asan/bin/core_exit_tests" "--gtest_repeat=$repeat"
echo "no sanitizer report"
