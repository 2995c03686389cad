#!/bin/bash
# The locale's character set: in a Shift_JIS locale the screen's own bytes
# reach the terminal, in an EUC-JP locale their EUC-JP form, the frame from
# the DEC line-drawing set in both; a Latin-1 locale is refused with status
# 1 before the terminal is touched. The locales are made for the test
# (skipped where the locale sources are not installed).
. "$(dirname "$0")/lib.sh" "$1"

LOCALES=$WORK/locale
make_locale() {  # NAME INPUT CHARMAP
  # localedef warns that Shift_JIS is not ASCII-compatible; the locale is made.
  localedef -i "$2" -f "$3" "$LOCALES/$1" >/dev/null 2>&1
  [ -e "$LOCALES/$1/LC_CTYPE" ]
}
mkdir -p "$LOCALES"
if ! command -v localedef >/dev/null || ! make_locale ja_JP.SJIS ja_JP SHIFT_JIS ||
  ! make_locale ja_JP.eucJP ja_JP EUC-JP || ! make_locale en_US.ISO-8859-1 en_US ISO-8859-1; then
  echo "SKIP: cannot make the locales (the locales package is needed)"
  exit 77
fi

start_futago "LOCPATH=$LOCALES" LC_ALL=en_US.ISO-8859-1
expect_status 1
pane_has "futago: needs a UTF-8, Shift_JIS or EUC-JP locale (LC_ALL=en_US.ISO-8859-1)" ||
  fail "Latin-1: no refusal"
expect_restored
echo "ok: Latin-1 refused"

# The text the terminal was sent, without its escape sequences and blanks.
sent_text() {
  LC_ALL=C sed 's/\x1b\[[0-9;?>]*[A-Za-z]//g; s/\x1b[()][0B]//g; s/\x1b\][^\x1b]*\x1b\\//g' "$WORK/raw" | tr -d ' \n'
}
sent_has() { sent_text | LC_ALL=C grep -qF -- "$1"; }

# locale|iconv name
for case in "ja_JP.SJIS|CP932" "ja_JP.eucJP|EUC-JP-MS"; do
  IFS='|' read -r locale charset <<<"$case"
  in_charset() { printf '%s' "$1" | iconv -f UTF-8 -t "$charset"; }
  rm -f "$WORK/raw"
  GATE=1 start_futago "LOCPATH=$LOCALES" "LC_ALL=$locale"
  tm pipe-pane -o -t "$SESSION" "cat >> $(printf %q "$WORK/raw")"
  touch "$WORK/gate"
  wait_until "$locale: the banner" sent_has "$(in_charset "起動中です。しばらくお待ちください。")"
  wait_until "$locale: the key guide" sent_has "$(in_charset "↑･↓:移動←･→:画面切替")"
  LC_ALL=C grep -qF $'\e(0lq' "$WORK/raw" || fail "$locale: the frame's corner is not drawn with line drawing"
  LC_ALL=C grep -qF $'\xe2\x94' "$WORK/raw" && fail "$locale: UTF-8 line glyphs were sent"
  tm send-keys -t "$SESSION" Escape
  expect_status 0
  expect_restored
  echo "ok: $locale"
done
echo PASS
