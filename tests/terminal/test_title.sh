#!/bin/bash
# The terminal's title and the row below the screen name the host path of
# what the cursor is on: the directory on the main screen, the copy of the
# side worked on on the result screen, the file asked about at the deletion
# prompt (whose row below gives its meaning instead). A host name never
# reaches the terminal as a sequence: every control character and every
# byte that is not UTF-8 shows as U+FFFD.
. "$(dirname "$0")/lib.sh" "$1"

R=$'\uFFFD'
ROOT=$(realpath "$FIXTURE")
FILE=IMG_20190101_123456.jpg
# host name|as the title shows it, in the byte order of the host names
names=(
  "backup|backup"
  $'bad\xff\xfe|bad'"$R$R"
  $'bell\a\x7f|bell'"$R$R"
  $'c1\xc2\x9b31m|c1'"$R"'31m'
  $'esc\e]2;evil\a|esc'"$R]2;evil$R"
  $'st\e\\x|st'"$R"'\x'
  "写真|写真"
)
expected=()
for entry in "${names[@]}"; do
  mkdir "$FIXTURE/${entry%%|*}"
  expected+=("C: $ROOT/${entry#*|}")
done
echo "the same picture" >"$FIXTURE/写真/$FILE"
echo "the same picture" >"$FIXTURE/backup/$FILE"

title() { tm display -p -t "$SESSION" '#{pane_title}'; }
title_is() { [ "$(title)" = "$1" ]; }
title_is_not() { [ "$(title)" != "$1" ]; }

# The row below the screen shows the title's text, in its cells.
expect_caption_row() {
  local want
  want=$(title)
  wait_until "the title '$want' on row 26" shows 1 26 "$want"
}

# move_to KEY TITLE: KEY until the cursor is on the directory of that title.
move_to() {
  local k before
  for ((k = 0; k < ${#names[@]}; k++)); do
    title_is "$2" && return 0
    before=$(title)
    press "$1" "the cursor to move from '$before'" title_is_not "$before"
  done
  title_is "$2" || fail "no directory has the title '$2'"
}

# marked_shown COLUMN: a line of the pane at COLUMN is marked (red, or
# magenta under the cursor).
marked_shown() {
  local row
  for ((row = 4; row <= 18; row++)); do
    colours_are "$1" "$row" 1 - 41 || colours_are "$1" "$row" 1 - 45 && return 0
  done
  return 1
}

ROWS=26 start_futago
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
wait_until "the root in the title" title_is "C: $ROOT"
expect_caption_row

# Every directory, in name order.
seen=()
for ((k = 0; k < ${#names[@]}; k++)); do
  before=$(title)
  press Down "the cursor to move from '$before'" title_is_not "$before"
  seen+=("$(title)")
  expect_caption_row
done
[ "$(printf '%s\n' "${seen[@]}")" = "$(printf '%s\n' "${expected[@]}")" ] ||
  fail "titles: $(printf '[%s] ' "${seen[@]}"), expected $(printf '[%s] ' "${expected[@]}")"
echo "ok: the main screen's directories"

# 写真 against backup: the source copy, then the target copy, then the
# file asked about.
move_to Up "C: $ROOT"
move_to Down "C: $ROOT/写真"
press Space "写真 marked" marked_shown 5
press Tab "the target pane's root" title_is "C: $ROOT"
move_to Down "C: $ROOT/backup"
press Space "backup marked" marked_shown 43
press Tab "the source pane's frame active" colours_are 3 3 1 36 -
press G "the result screen with the source copy" title_is "C: $ROOT/写真/$FILE"
expect_caption_row
press Right "the target copy" title_is "C: $ROOT/backup/$FILE"
press Space "the copy marked" pane_has "◎"
press D "the deletion prompt" pane_has "このファイルを削除しますか"
title_is "C: $ROOT/backup/$FILE" || fail "the prompt's title is '$(title)'"
# The row below gives the prompt's meaning while it is asked.
wait_until "the prompt's meaning on row 26" shows 1 26 "delete this file? Y yes"
tm send-keys -t "$SESSION" n
wait_until "the result screen again" pane_has "削除実行"
expect_caption_row
tm send-keys -t "$SESSION" Escape
wait_until "the main screen again" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
[ -e "$FIXTURE/backup/$FILE" ] || fail "No deleted the copy"
echo "ok: the result screen and the deletion prompt"
echo PASS
