#!/usr/bin/env bash
# Builds the service's web-model stress run with ThreadSanitizer in
# build-tsan/ and runs it: reloads, start-plan reads and action levels on
# this process's threads while a second process sends alarm notifications
# and item-dirty signals over the app pipe. Fails on any ThreadSanitizer
# report.
#   scripts/tsan-stress.sh [messages]     (default 20000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
messages=${1:-20000}
cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$here/build-tsan" -j4 --target service_model_stress
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$here/build-tsan/bin/service_model_stress" "$messages"
