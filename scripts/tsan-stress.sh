#!/usr/bin/env bash
# Builds the service's web-model stress run with ThreadSanitizer in
# build-tsan/ (or KT_TSAN_BUILD) and runs it: reloads, start-plan reads and
# action levels on this process's threads while a second process sends alarm
# notifications and item-dirty signals over the app pipe. Fails on any
# ThreadSanitizer report. Needs what `make test` installs; ccache is used
# when it is there.
#   scripts/tsan-stress.sh [messages]     (default 20000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Build jobs: the machine's cores (2 where nproc is missing), or JOBS as
# `make` takes it.
jobs=${JOBS:-$(command -v nproc >/dev/null 2>&1 && nproc || echo 2)}
build=${KT_TSAN_BUILD:-$here/build-tsan}
messages=${1:-20000}
launcher=ccache
command -v ccache >/dev/null 2>&1 || launcher=""
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j"$jobs" --target service_model_stress
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/bin/service_model_stress" "$messages"
