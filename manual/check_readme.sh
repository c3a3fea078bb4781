#!/usr/bin/env bash
# The README says what the build and the suite are: its list of `ctest -L`
# labels is the suite's own (`ctest --print-labels` in BUILD_FOLDER), and its
# picture of the console is the one the build took last from the running
# console: byte for byte the manual's Help/images/main-frame.png (both are
# written at once, so any changed pixel is a stale picture). Prints
# each difference; exit code 1 when any.
set -euo pipefail
build=${1:?usage: check_readme.sh BUILD_FOLDER SOURCE_FOLDER}
source=${2:?usage: check_readme.sh BUILD_FOLDER SOURCE_FOLDER}
readme="$source/README.md"
status=0

# The labels: the backticked words of the sentence that begins "`ctest -L
# <label>`" up to "journeys".
listed=$(tr '\n' ' ' < "$readme" | grep -o '`ctest -L <label>`[^)]*(labels: [^)]*' |
  grep -o '`[a-z]*`' | tr -d '`' | sort -u)
suite=$(cd "$build" && ctest --print-labels | sed -n 's/^  \([a-z][a-z]*\)$/\1/p' | sort -u)
if [[ -z "$listed" || -z "$suite" ]]; then
  echo "README: no label list found (or the suite has no labels)"
  status=1
fi
for label in $suite; do
  grep -qx "$label" <<< "$listed" || { echo "README: the label $label is missing from its list"; status=1; }
done
for label in $listed; do
  grep -qx "$label" <<< "$suite" || { echo "README: the label $label is no label of the suite"; status=1; }
done

# The picture.
picture=$(grep -o '!\[[^]]*\](\([^)]*\))' "$readme" | head -1 | sed 's/.*](\(.*\))/\1/')
if [[ "$picture" != "manual/images/main-frame.png" ]]; then
  echo "README: its picture is '$picture', not manual/images/main-frame.png, which the build writes"
  status=1
elif ! cmp -s "$source/$picture" "$build/bin/Help/images/main-frame.png"; then
  echo "README: $picture is not the picture the build took of the console ($build/bin/Help/images/main-frame.png)"
  status=1
fi
# Kept out of the checkout: a picture committed there goes stale.
if git -C "$source" rev-parse --git-dir > /dev/null 2>&1 &&
   [[ -n "$(git -C "$source" ls-files -- manual/images "$picture")" ]]; then
  echo "README: $picture is committed; the build makes it"
  status=1
fi
[[ $status -eq 0 ]] && echo "README: $(wc -w <<< "$suite") labels, the picture is the build's"
exit $status
