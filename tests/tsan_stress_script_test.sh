#!/usr/bin/env bash
# scripts/tsan-stress.sh on a machine with and without ccache: it sets ccache
# as the compiler launcher only when ccache is there (a fresh machine after
# `make test`'s own set-up has none). cmake and the stress program are
# stand-ins that record what they were asked.
#   tsan_stress_script_test.sh <source folder>
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/kttsanXXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
ln -s "$(command -v dirname)" "$work/bin/dirname"
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/bash
echo "cmake $*" >>"$KT_TSAN_BUILD.args"
if [[ $1 == --build ]]; then
  /bin/mkdir -p "$2/bin"
  printf '#!/bin/bash\necho "stress $*" >>"%s.args"\n' "$KT_TSAN_BUILD" >"$2/bin/service_model_stress"
  /bin/chmod +x "$2/bin/service_model_stress"
fi
FAKE
chmod +x "$work/bin/cmake"

fail=0
for with in no yes; do
  export KT_TSAN_BUILD="$work/build-$with"
  if [[ $with == yes ]]; then printf '#!/bin/bash\n' >"$work/bin/ccache" && chmod +x "$work/bin/ccache"; fi
  if ! PATH="$work/bin" /bin/bash "$src/scripts/tsan-stress.sh" 5; then
    echo "FAIL: the script failed (ccache: $with)"; fail=1; continue
  fi
  args=$(cat "$KT_TSAN_BUILD.args")
  grep -q -- "-fsanitize=thread" <<<"$args" || { echo "FAIL: no ThreadSanitizer flags: $args"; fail=1; }
  grep -q "^stress 5$" <<<"$args" || { echo "FAIL: the stress run was not started: $args"; fail=1; }
  if [[ $with == no ]] && grep -q "LAUNCHER=ccache" <<<"$args"; then
    echo "FAIL: ccache named as the launcher where there is none: $args"; fail=1
  fi
  if [[ $with == yes ]] && ! grep -q "CXX_COMPILER_LAUNCHER=ccache" <<<"$args"; then
    echo "FAIL: ccache not used where it is there: $args"; fail=1
  fi
done
exit $fail
