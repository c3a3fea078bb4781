#!/usr/bin/env bash
# The README says what the build and the suite are: its list of `ctest -L`
# labels is the suite's own (`ctest --print-labels` in BUILD_FOLDER), and its
# picture of the console is the one the build took from the running console
# (the manual's main-frame.png, written beside the README's text). Prints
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

# Whether two pictures show the same console: the same bytes, or the same size
# with at most 5 % of the pixels changed (the live graphs and the clock differ
# from run to run; the picture test rewrites the source copy beyond 3 %).
same_picture() {
  cmp -s "$1" "$2" && return 0
  command -v compare > /dev/null || return 1
  local size1 size2 changed
  size1=$(identify -format '%w %h' "$1" 2> /dev/null) || return 1
  size2=$(identify -format '%w %h' "$2" 2> /dev/null) || return 1
  [[ "$size1" == "$size2" ]] || return 1
  changed=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1) || true
  [[ "$changed" =~ ^[0-9]+$ ]] || return 1
  read -r w h <<< "$size1"
  (( changed * 100 <= w * h * 5 ))
}

# The picture.
picture=$(grep -o '!\[[^]]*\](\([^)]*\))' "$readme" | head -1 | sed 's/.*](\(.*\))/\1/')
if [[ "$picture" != "manual/console.png" ]]; then
  echo "README: its picture is '$picture', not manual/console.png, which the build writes"
  status=1
elif ! same_picture "$source/$picture" "$build/bin/Help/images/main-frame.png"; then
  echo "README: $picture is not the picture the build took of the console ($build/bin/Help/images/main-frame.png)"
  status=1
fi
[[ $status -eq 0 ]] && echo "README: $(wc -w <<< "$suite") labels, the picture is the build's"
exit $status
