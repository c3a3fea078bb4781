#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan in
# build-fuzz/ and runs them: the layout and export file reader (layout),
# the passive-agent protocol (passive), the DNS object's answer reading (dns),
# the web pipe's request reader (web_request) and request handlers (web_dispatch),
# and the others listed in fuzz/README.md.
#   scripts/fuzz.sh [runs]     (default 1000000 executions each; extra libFuzzer flags after it)
#   FUZZ_TARGETS=passive scripts/fuzz.sh 2000000     (only the named targets)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Build jobs: the machine's cores, or JOBS as `make` takes it.
jobs=${JOBS:-$(nproc)}
runs=${1:-1000000}
shift || true
targets=${FUZZ_TARGETS:-layout passive dns web_request web_dispatch alerter store agent agent_modules summary logger pipes}
"$here/scripts/install-deps.sh" "$here"/scripts/deps/fuzz/*.txt
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKELTRANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for t in $targets; do
  cmake --build "$here/build-fuzz" -j"$jobs" --target "${t}_fuzz" "${t}_seeds"
  corpus="$here/build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  "$here/build-fuzz/bin/${t}_seeds" --write "$corpus"
  # Servers whose threads still end a connection as the next input starts,
  # and still read when the run ends: the leak checks after each input and
  # at the end would take their buffers in flight for leaks.
  extra=()
  leaks=1
  case $t in logger|pipes) extra=(-detect_leaks=0) leaks=0 ;; esac
  ASAN_OPTIONS="detect_leaks=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    "$here/build-fuzz/bin/${t}_fuzz" -runs="$runs" -max_len=65536 "${extra[@]}" "$@" "$corpus"
done
# Reached only when every fuzzer ended without a crash, leak or sanitizer
# report (each one's failure ends the script above).
echo "no report"
