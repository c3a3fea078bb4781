#!/usr/bin/env bash
# Every link and image of the built manual (HELP_FOLDER/*.html) names a file
# that exists: pages, screenshots and anchors within the pages; every page is
# reached from the start page by following links; no text of a page was
# dropped as raw HTML, and no table was left as "| a | b |" text. With
# SOURCE_FOLDER (the Markdown pages' folder), every picture a Markdown page
# shows exists beside it too, as a reader of the source tree sees it.
# Addresses of other sites are left alone. Prints each broken link and each
# page not reached; exit code 1 when any.
set -euo pipefail
help=${1:?usage: check_links.sh HELP_FOLDER [SOURCE_FOLDER]}
source=${2:-}
[[ -f "$help/Keltrane.html" ]] || { echo "no start page $help/Keltrane.html"; exit 1; }
broken=0
checked=0
for page in "$help"/*.html; do
  while IFS= read -r ref; do
    [[ -z "$ref" ]] && continue
    case "$ref" in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${ref%%#*}
    anchor=""
    [[ "$ref" == *"#"* ]] && anchor=${ref#*#}
    target="$page"
    [[ -n "$file" ]] && target="$help/$file"
    checked=$((checked + 1))
    if [[ ! -f "$target" ]]; then
      echo "$(basename "$page"): $ref: no such file"
      broken=$((broken + 1))
    elif [[ -n "$anchor" ]] && ! grep -q "id=\"$anchor\"" "$target"; then
      echo "$(basename "$page"): $ref: no such anchor"
      broken=$((broken + 1))
    fi
  done < <(grep -o -E '(href|src)="[^"]*"' "$page" | sed -E 's/^(href|src)="([^"]*)"$/\2/')
done
# No text of the pages was dropped as raw HTML ("<All>", "<n>" are texts).
dropped=0
for page in "$help"/*.html; do
  if grep -q "raw HTML omitted" "$page"; then
    echo "$(basename "$page"): text in angle brackets was dropped"
    dropped=$((dropped + 1))
  fi
done
# Tables are tables: a paragraph or line that begins with "|" is a table the
# renderer did not know.
for page in "$help"/*.html; do
  if grep -q -E '^(<p>)?\|.*\|' "$page"; then
    echo "$(basename "$page"): a table shows as text: $(grep -m1 -E '^(<p>)?\|.*\|' "$page")"
    dropped=$((dropped + 1))
  fi
done
# The Markdown pages' pictures, from the source folder.
if [[ -n "$source" ]]; then
  for md in "$source"/*.md; do
    while IFS= read -r ref; do
      checked=$((checked + 1))
      if [[ ! -f "$source/$ref" ]]; then
        echo "$(basename "$md"): $ref: no such picture in the source folder"
        broken=$((broken + 1))
      fi
    done < <(grep -o -E '!\[[^]]*\]\([^)]*\)' "$md" | sed -E 's/^.*\]\(([^)]*)\)$/\1/')
  done
fi
# The pages reached from the start page.
declare -A reached=([Keltrane.html]=1)
queue=(Keltrane.html)
while [[ ${#queue[@]} -gt 0 ]]; do
  page=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r ref; do
    file=${ref%%#*}
    [[ "$file" == *.html && -f "$help/$file" && -z "${reached[$file]:-}" ]] || continue
    reached[$file]=1
    queue+=("$file")
  done < <(grep -o -E 'href="[^"]*"' "$help/$page" | sed -E 's/^href="([^"]*)"$/\1/')
done
unreached=0
for page in "$help"/*.html; do
  if [[ -z "${reached[$(basename "$page")]:-}" ]]; then
    echo "$(basename "$page"): not reached from the start page"
    unreached=$((unreached + 1))
  fi
done
echo "$checked links checked, $broken broken, ${#reached[@]} pages reached, $unreached not reached"
[[ $broken -eq 0 && $unreached -eq 0 && $dropped -eq 0 && $checked -gt 0 ]]
