#!/bin/bash
# While a box is shown, the row below the screen gives its meaning in
# English (the title keeps the host path), and the host path again once the
# box is gone; not on a terminal of 25 rows, which has no row below, nor
# when the locale for messages is Japanese. After a drive of too many
# directories ends futago, stderr names the drive and its host directory.
. "$(dirname "$0")/lib.sh" "$1"

ROOT=$(realpath "$FIXTURE")
make_copy_pair
title() { tm display -p -t "$SESSION" '#{pane_title}'; }
title_is() { [ "$(title)" = "$1" ]; }
row_below_is() { [ "$(pane | sed -n 26p | sed 's/ *$//')" = "$1" ]; }

REPORT="no source directory is marked (left pane); press Enter"
REPORT_LINE="検索元ディレクトリが選択されていません。"
report_gone() { ! shows 21 7 "$REPORT_LINE"; }

# The report closed, then futago ended with Esc.
close_report_and_quit() {
  press Enter "the report to close" report_gone
  tm send-keys -t "$SESSION" Escape
  expect_status 0
}

# press_box KEY TEXT WHAT: KEY opens a box whose meaning shows below.
press_box() {
  press "$1" "$3's meaning on row 26" row_below_is "$2"
  title_is "C: $ROOT" || fail "$3: the title is '$(title)'"
}

ROWS=27 start_futago
wait_until "the main screen" pane_has "Drive変更"
wait_until "the root on row 26" row_below_is "C: $ROOT"
press_box G "$REPORT" "the report"
tm send-keys -t "$SESSION" Space
sleep 0.3
row_below_is "$REPORT" || fail "a dropped key took the report's meaning away"
press Enter "the host path after the report" row_below_is "C: $ROOT"
press_box H "help: Space mark, Home mark all, L drive, G search, Esc quit; Enter closes" "the help box"
press Enter "the host path after help" row_below_is "C: $ROOT"
press_box L "change drive: type its letter, or Esc to keep this one" "the drive dialog"
press Escape "the host path after the dialog" row_below_is "C: $ROOT"
to_deletion_prompt
wait_until "the prompt's meaning" row_below_is \
  "delete this file? Y yes, N no (keep it), A this and every marked one, Q stop"
press y "the question's meaning" row_below_is "no pairs are left; search again? Y yes, N no"
press n "the main screen again" pane_has "Drive変更"
wait_until "the host path after the question" row_below_is "C: $ROOT/s/t"
tm send-keys -t "$SESSION" Escape
expect_status 0
echo "ok: 80x27, C.UTF-8"

# 25 rows: the screen alone, the title as ever.
start_futago
wait_until "the main screen" pane_has "Drive変更"
press G "the report" shows 21 7 "$REPORT_LINE"
wait_until "the title" title_is "C: $ROOT"
pane_has "press Enter" && fail "the meaning shows on a 25-row terminal"
close_report_and_quit
echo "ok: 80x25"

# The forced end: the report's meaning, then the line on stderr after the
# screen left in the shell.
mkdir -p "$WORK/big" && (cd "$WORK/big" && mkdir d{0001..1024})
ROWS=27 start_futago -- "$WORK/big"
wait_until "the report's meaning" row_below_is "the drive has more than 1024 directories; Enter ends futago"
tm send-keys -t "$SESSION" Enter
expect_status 0
line="futago: drive C: ($(realpath "$WORK/big")) has more than 1024 directories; start futago on a smaller directory, or give subdirectories as DIRs"
tm capture-pane -p -J -S - -t "$SESSION" | grep -B1 '^status=' | head -1 | grep -qxF -- "$line" ||
  fail "the line before the status is not '$line'"
echo "ok: the forced end"

# Japanese: the host path stays below the screen, whichever variable says
# so; the language of LC_MESSAGES counts, not the character set's.
LOCALES=$WORK/locale
mkdir -p "$LOCALES"
if ! command -v localedef >/dev/null || ! localedef -i ja_JP -f UTF-8 "$LOCALES/ja_JP.UTF-8" >/dev/null 2>&1; then
  echo "SKIP: cannot make the ja_JP.UTF-8 locale (the locales package is needed)"
  exit 77
fi
for settings in "LC_ALL=ja_JP.UTF-8" "LC_ALL= LANG=C.UTF-8 LC_MESSAGES=ja_JP.UTF-8" "LC_ALL= LANG=ja_JP.UTF-8"; do
  # shellcheck disable=SC2086 # one word per setting
  ROWS=27 start_futago "LOCPATH=$LOCALES:/usr/lib/locale" $settings
  wait_until "$settings: the main screen" pane_has "Drive変更"
  press G "$settings: the report" shows 21 7 "$REPORT_LINE"
  sleep 0.3
  row_below_is "C: $ROOT" || fail "$settings: row 26 shows '$(pane | sed -n 26p)'"
  close_report_and_quit
  echo "ok: $settings"
done
echo PASS
