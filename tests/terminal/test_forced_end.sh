#!/bin/bash
# A drive of 1025 directories (the root and 1024 below it) ends futago after
# its report, at start-up and at a drive change: Enter gives status 0, the
# terminal is restored and the report is still readable in the shell, its
# rows as wide as on the screen; stderr (kept apart here) has one line that
# names the drive and its host directory.
. "$(dirname "$0")/lib.sh" "$1"

LINE1="ディレクトリ数が最大値（１０２４）を超過しました。"
LINE2="ディレクトリ数を処理可能な数まで減らしてください。"
LINE3="プログラムを強制終了します"

# expect_stderr DRIVE DIR: the one line futago wrote on stderr.
expect_stderr() {
  local want="futago: drive $1 ($(realpath "$2")) has more than 1024 directories; start futago on a smaller directory, or give subdirectories as DIRs"
  [ "$(cat "$WORK/stderr")" = "$want" ] || fail "stderr is '$(cat "$WORK/stderr")', expected '$want'"
}

expect_report() {
  wait_until "the report's first line at (12, 6)" shows 12 6 "$LINE1"
  wait_until "the report's second line at (12, 7)" shows 12 7 "$LINE2"
  wait_until "the report's last line at (27, 8)" shows 27 8 "$LINE3"
  wait_until "the prompt at (32, 9)" shows 32 9 "< Hit Return Key >"
  expect_colours 12 6 50 31 - "the report's first line, red"
  expect_colours 27 8 26 - 41 "the forced-end line, on red"
  # Only Enter leaves the report.
  for key in Escape G Space; do
    tm send-keys -t "$SESSION" "$key"
    sleep 0.3
    pane_has "status=" && fail "$key ended futago while the report waited"
  done
  local live printed
  live=$(pane | sed -n 24p)
  tm send-keys -t "$SESSION" Enter
  expect_status 0
  # The last row printed, right above the shell's status line, is the key
  # strip's row as the screen showed it, up to the corner in column 80.
  printed=$(tm capture-pane -p -S - -t "$SESSION" | grep -B1 '^status=' | head -1)
  [ "$printed" = "$live" ] || fail "the printed row 24 is '$printed', the screen's was '$live'"
  [ "$(text_width "$printed")" = 80 ] && [ "${printed: -1}" = "┘" ] ||
    fail "the printed row 24 is $(text_width "$printed") cells wide: '$printed'"
  alternate_on && fail "the alternate screen is still on"
  [ "$(tm display -p -t "$SESSION" '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden"
  wait_until "the settings after futago" test -s "$WORK/stty.after"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "terminal settings changed: $(cat "$WORK/stty.before") -> $(cat "$WORK/stty.after")"
  tm capture-pane -p -S - -t "$SESSION" | grep -qF marker-before-futago ||
    fail "the shell's text from before futago is gone"
  for line in "$LINE1" "$LINE2" "$LINE3"; do
    pane_has "$line" || fail "'$line' is not readable after the exit"
  done
}

# At start-up.
(cd "$FIXTURE" && mkdir d{0001..1024})
export REDIRECT="2>$WORK/stderr"
start_futago
expect_report
expect_stderr C: "$FIXTURE"
echo "ok: start-up"

# At a drive change: C: with 1024 directories is accepted, L and D with
# 1025 ends futago.
rmdir "$FIXTURE/d1024"
mkdir -p "$WORK/big" && (cd "$WORK/big" && mkdir d{0001..1024})
start_futago "FUTAGO_DRIVE_D=$WORK/big"
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
wait_until "the source tree" shows 5 4 "C:\\"
pane_has "$LINE1" && fail "1024 directories were refused"
press L "the drive dialog" shows 15 14 "│  C: --> ?  │"
tm send-keys -t "$SESSION" D
expect_report
expect_stderr D: "$WORK/big"
echo "ok: drive change"
echo PASS
