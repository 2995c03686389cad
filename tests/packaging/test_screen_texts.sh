#!/bin/bash
# Every text the program's screens show has its English meaning: each run
# of non-ASCII characters in a string of the program's sources stands in the
# first column of README's table in "What the screens say", and the man page,
# as a UTF-8 terminal shows it, holds every row of that section's tables.
set -u
SOURCE=${1:?usage: $0 source-dir}
export LC_ALL=C.UTF-8
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v groff >/dev/null || fail "groff is needed to render the man page (apt-get install groff-base)"

# The section's table rows, one per line, cells split by " | ".
section=$(sed -n '/^## What the screens say/,/^## /p' "$SOURCE/README.md" | grep '^| ' | grep -v '^| ---')
[ -n "$section" ] || fail "README has no tables in 'What the screens say'"
texts=$(printf '%s\n' "$section" | awk -F' [|] ' '{ sub(/^[|] /, "", $1); print $1 }')

# Strings of the program (the platform layer talks to Linux, not the screen),
# comment lines left out.
runs=$(find "$SOURCE/src" -name '*.cpp' -not -path '*/platform/*' -exec grep -hv '^ *//' {} + |
  grep -oP '"(?:[^"\\]|\\.)*"' | grep -oP '[^\x00-\x7F]+' | sort -u)
[ -n "$runs" ] || fail "no screen texts found in $SOURCE/src"
missing=0
while IFS= read -r run; do
  if ! printf '%s\n' "$texts" | grep -qF -- "$run"; then
    echo "no meaning in README for: $run" >&2
    missing=1
  fi
done <<<"$runs"
[ "$missing" = 0 ] || fail "screen texts without a meaning"

# The page as man shows it on a UTF-8 terminal, without white space (lines
# break inside Japanese text), hyphens and quotes as typed.
page=$(groff -Tutf8 -man -P-cbou "$SOURCE/man/futago.1" 2>/dev/null |
  sed 's/‐/-/g; s/−/-/g; s/’/'\''/g; s/‘/`/g' | tr -d ' \n\t')
# A row of three cells reads "text (where)" then its meaning; of two, the
# box then its line.
while IFS= read -r line; do
  row=$(printf '%s\n' "$line" | sed 's/^| //; s/ |$//; s/`//g' |
    awk -F' [|] ' '{ if (NF == 3) print $1 "(" $2 ")" $3; else print $1 $2 }' | tr -d ' ')
  case $page in
    *"$row"*) ;;
    *) fail "the man page lacks README's row: $line" ;;
  esac
done < <(printf '%s\n' "$section" | grep -v '^| text | where\|^| box | row below')
echo PASS
