#!/usr/bin/env bash
# Builds the New Workspace wizard's scan and route discovery tests with
# ThreadSanitizer (build-wizard-tsan/) and with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-wizard-asan/) and runs them: the scan
# pool's bound, a scan cancelled while every worker is blocked in a probe,
# and a route discovery cancelled between hops. Fails on any report.
#   scripts/wizard-sanitizers.sh [repeat]     (each run repeated, default 20)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
repeat=${1:-20}
jobs=${KT_JOBS:-${JOBS:-$(nproc)}}  # the machine's cores unless told
tests=(newws_scan_tests newws_core_tests)
filter='HostScan.*:RouteDiscovery.*:RouteLevels.*'
build() {  # <folder> <flags>
  cmake -S "$here" -B "$here/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    "-DCMAKE_C_FLAGS=$2" "-DCMAKE_CXX_FLAGS=$2 -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$2" "-DCMAKE_SHARED_LINKER_FLAGS=$2" >/dev/null
  cmake --build "$here/$1" -j"$jobs" --target "${tests[@]}"
}
run() {  # <folder>
  local root
  root=$(mktemp -d /tmp/kt-wizard-san.XXXXXX)
  for t in "${tests[@]}"; do
    KELTRANE_ROOT=$root "$here/$1/bin/$t" "--gtest_filter=$filter" "--gtest_repeat=$repeat" --gtest_brief=1
  done
  rm -rf "$root"
}
build build-wizard-tsan -fsanitize=thread
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" run build-wizard-tsan
build build-wizard-asan -fsanitize=address,undefined
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" run build-wizard-asan
echo "no sanitizer report"
