#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan in
# build-fuzz/ and runs the layout and export file reader.
#   scripts/fuzz.sh [runs]     (default 1000000 executions; extra libFuzzer flags after it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1000000}
shift || true
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKELTRANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build-fuzz" -j4 --target layout_fuzz layout_seeds
corpus="$here/build-fuzz/corpus/layout"
mkdir -p "$corpus"
"$here/build-fuzz/bin/layout_seeds" --write "$corpus"
"$here/build-fuzz/bin/layout_fuzz" -runs="$runs" -max_len=65536 "$@" "$corpus"
