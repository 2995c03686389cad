#!/bin/bash
# The man page renders without a warning, has the sections a user looks
# for, and names the version the program reports.
set -u
SOURCE=${1:?usage: $0 source-dir path/to/futago}
FUTAGO=${2:?usage: $0 source-dir path/to/futago}
PAGE=$SOURCE/man/futago.1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v groff >/dev/null || fail "groff is needed to check the man page (apt-get install groff-base)"
warnings=$(groff -ww -z -man "$PAGE" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "THE TERMINAL" "SCREEN TEXTS" ENVIRONMENT LIMITS "EXIT STATUS" FILES SAFETY; do
  grep -qx "\.SH \"\?$section\"\?" "$PAGE" || fail "no section $section"
done
version=$("$FUTAGO" --version) || fail "futago --version failed"
head -1 "$PAGE" | grep -qF "\"$version\"" || fail "the page's title line does not name $version: $(head -1 "$PAGE")"
echo PASS
