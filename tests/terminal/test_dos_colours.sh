#!/bin/bash
# The DOS colours in each kind of terminal: no cell of the screen, nor of
# the row below it, keeps the terminal's own default colours, and the
# console's colours come as the VGA ones (8 colours, the 256-colour palette,
# 24 bits).
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$FIXTURE/photos" "$FIXTURE/music"

# every_cell_painted ROW...: no cell of those rows has the terminal's
# default text or background colour; otherwise MISMATCH tells the first.
every_cell_painted() {
  local row c
  for row in "$@"; do
    row_colours "$row"
    for ((c = 1; c <= 80; c++)); do
      if [ "${FG[c]}" = 39 ] || [ "${BG[c]}" = 49 ]; then
        MISMATCH="column $c of row $row is fg ${FG[c]} bg ${BG[c]}"
        return 1
      fi
    done
  done
}

# expect_every_cell_painted NAME ROW...: the same, within the deadline: each
# row is captured on its own, and a capture may come while a paint is still
# reaching the terminal.
expect_every_cell_painted() {
  local name=$1 deadline=$((SECONDS + DEADLINE_SECONDS))
  shift
  until every_cell_painted "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "$name: $MISMATCH"
    sleep 0.02
  done
}

# name|COLORTERM|TERM|light grey text|black background|brown background|cyan text
cases=(
  "8 colours||xterm|37|40|43|36"
  "256 colours||xterm-256color|38;5;248|48;5;16|48;5;130|38;5;37"
  "24 bits|truecolor|xterm|38;2;170;170;170|48;2;0;0;0|48;2;170;85;0|38;2;0;170;170"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name colorterm term grey black brown cyan <<<"$case"
  ROWS=26 start_futago FUTAGO_COLOURS= "COLORTERM=$colorterm" "TERM=$term"
  wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
  wait_until "the start directory below the screen" shows 1 26 "C: $FIXTURE"
  expect_every_cell_painted "$name" $(seq 1 26)
  # The console's default (light grey on black), the cursor bar (its
  # default text on brown) and the active frame (cyan on black).
  expect_colours 2 10 1 "$grey" "$black" "$name: a blank cell"
  expect_colours 1 26 80 "$grey" "$black" "$name: the row below the screen"
  expect_colours 5 4 34 "$grey" "$brown" "$name: the cursor bar"
  expect_colours 3 3 2 "$cyan" "$black" "$name: the active pane's frame"
  tm send-keys -t "$SESSION" Escape
  expect_status 0
  expect_restored
  echo "ok: $name"
done
echo PASS
