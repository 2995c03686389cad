#!/bin/bash
# make install DESTDIR=... PREFIX=/usr puts the program and its man page
# under DESTDIR, as packagers expect, and nothing else.
set -u
SOURCE=${1:?usage: $0 source-dir build-dir}
BUILD=${2:?usage: $0 source-dir build-dir}
DEST=$(mktemp -d "${TMPDIR:-/tmp}/futago-install.XXXXXX")
trap 'rm -rf "$DEST"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

make -s -C "$SOURCE" install BUILD="$BUILD" JOBS=1 DESTDIR="$DEST" PREFIX=/usr >"$DEST.log" 2>&1 ||
  fail "make install failed: $(cat "$DEST.log")"
rm -f "$DEST.log"
[ "$(cd "$DEST" && find . -type f | sort)" = "$(printf '%s\n' ./usr/bin/futago ./usr/share/man/man1/futago.1)" ] ||
  fail "installed: $(cd "$DEST" && find . -type f)"
"$DEST/usr/bin/futago" --version | grep -q "^futago " || fail "the installed futago does not run"
cmp -s "$SOURCE/man/futago.1" "$DEST/usr/share/man/man1/futago.1" || fail "the installed man page differs"
echo PASS
