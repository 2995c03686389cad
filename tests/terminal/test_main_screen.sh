#!/bin/bash
# The main screen as a user sees it: frame, headers, both trees with their
# connectors, the key guide; the cursor, marks and focus in their colours;
# L to a second drive; Esc restores the terminal.
. "$(dirname "$0")/lib.sh" "$1"

# Made out of order; each tree lists its directories in name order, hidden
# ones left out.
mkdir -p "$FIXTURE/beta" "$FIXTURE/写真" "$FIXTURE/alpha/inner/core" "$FIXTURE/longdirectoryname" \
  "$FIXTURE/.hidden/below"
C_TREE=("C:\\" '├─ALPHA' '│ └─INNER' '│   └─CORE' '├─BETA' '├─LONGDI~1' '└─写真')
DRIVE_D=$WORK/drive-d
mkdir -p "$DRIVE_D/music" "$DRIVE_D/games/saves" "$DRIVE_D/arcade"
D_TREE=("D:\\" '├─ARCADE' '├─GAMES' '│ └─SAVES' '└─MUSIC')

# tree_shown COLUMN LINE...: the pane at COLUMN shows these lines from row
# 4, each padded to the pane's 34 cells, and blank rows below them down to
# row 18; otherwise MISMATCH tells the first row that differs.
tree_shown() {
  local column=$1 row=4 line width got
  shift
  for line in "$@" ""; do
    width=$(text_width "$line")
    printf -v line '%s%*s' "$line" $((34 - width)) ""
    got=$(text_at "$column" "$row" 34)
    if [ "$got" != "$line" ]; then
      MISMATCH="row $row shows '$got', expected '$line'"
      return 1
    fi
    ((row++))
    [ $row -gt 18 ] && return 0
  done
  for (( ; row <= 18; row++)); do
    line=$(text_at "$column" "$row" 34)
    if [ -n "${line// /}" ]; then
      MISMATCH="row $row should be blank, shows '$line'"
      return 1
    fi
  done
}

# expect_tree COLUMN LINE...: the pane at COLUMN comes to list these lines.
expect_tree() {
  local column=$1 deadline=$((SECONDS + DEADLINE_SECONDS))
  shift
  until tree_shown "$column" "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "the tree of $1 in the pane at column $column: $MISMATCH"
    sleep 0.02
  done
}

# line_is COLUMN ROW WHAT FG BG: the 34 cells of a pane line come to have
# those colours.
line_is() { expect_colours "$1" "$2" 34 "$4" "$5" "$3"; }

start_futago "FUTAGO_DRIVE_D=$DRIVE_D"
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
wait_until "the source tree" shows 5 4 "C:\\"

# Frame, headers, key guide.
for cell in "1 1 ┌─" "79 1 ─┐" "1 24 └──" "79 24 ─┘" "1 12 │" "80 12 │" \
  "3 3 ┌─" "39 3 ─┐" "41 3 ┌─" "77 3 ─┐" "3 19 ├─" "39 19 ─┤" "41 19 ├─" "77 19 ─┤" \
  "3 23 └─" "39 23 ─┘" "41 23 └─" "77 23 ─┘" "3 10 │" "40 10 │" "41 21 │" "78 21 │" \
  "4 2          検索元ディレクトリ         " "42 2          検索先ディレクトリ         " \
  "4 24 ↑ ･↓ :移動 ← ･→ :画面切替 SPACE,HOME:選択 L:Drive変更 G:検索実行  ESC:終了" \
  "78 24 ──"; do
  read -r column row _ <<<"$cell"
  text=${cell#* * } # the headers' blanks kept
  shows "$column" "$row" "$text" || fail "cell ($column, $row) should show '$text'"
done
expect_colours 4 2 36 30 42 "the source header, black on green"
expect_colours 42 2 36 30 42 "the target header, black on green"
expect_colours 4 24 1 - 43 "the key name ↑, on yellow"
expect_colours 58 24 1 - 43 "the key name L, on yellow"
expect_colours 3 3 38 36 - "the focused source frame, cyan"
expect_colours 41 3 38 34 - "the target frame, blue"

# Both panes list the same tree; the hidden directory and what is below it
# are left out.
expect_tree 5 "${C_TREE[@]}"
expect_tree 43 "${C_TREE[@]}"
pane_has HIDDEN && fail "a hidden directory is listed"
pane_has BELOW && fail "a directory below a hidden one is listed"

# Source focused, cursor on the root: yellow; other lines white; the target
# pane all blue, without a cursor.
line_is 5 4 "the cursor line" - 43
line_is 5 5 "an unmarked line" 37 49
line_is 43 4 "an unfocused line" 34 49
line_is 43 5 "an unfocused line" 34 49

press Down "the cursor on row 5" colours_are 5 5 34 - 43
line_is 5 4 "the root, no longer under the cursor" 37 49
line_is 5 6 "the line below" 37 49

press Space "a mark on row 5 and the cursor on row 6" colours_are 5 6 34 - 43
line_is 5 5 "the marked line" - 41
line_is 43 5 "the other side's line, not marked there" 34 49

press Up "the cursor on the marked row 5" colours_are 5 5 34 - 45
line_is 5 6 "the line left by the cursor" 37 49

press Tab "the focus on the target pane" colours_are 41 3 38 36 -
expect_colours 3 3 38 34 - "the source frame after Tab, blue"
line_is 43 4 "the target cursor line" - 43
line_is 5 5 "the marked line of the unfocused pane" - 44
line_is 5 4 "an unmarked line of the unfocused pane" 34 49

press Left "the focus back on the source pane" colours_are 3 3 38 36 -
line_is 5 5 "the marked cursor line, as it was left" - 45
line_is 43 4 "the target's unfocused cursor line" 34 49

press Right "the focus on the target pane again" colours_are 41 3 38 36 -

# L over the focused target pane, then D: that pane shows drive D's tree, the
# source pane keeps drive C's with its mark.
press L "the drive dialog over the target pane" shows 53 14 "│  C: --> ?  │"
shows 53 10 "┌────────────┐" || fail "the dialog's top edge"
shows 53 11 "│ Drive 変更 │" || fail "the dialog's title"
shows 53 13 "│ 中止:[ESC] │" || fail "the dialog's cancel hint"
shows 53 15 "└────────────┘" || fail "the dialog's bottom edge"
press D "drive D in the target pane" shows 43 4 "D:\\"
expect_tree 43 "${D_TREE[@]}"
expect_tree 5 "${C_TREE[@]}"
line_is 43 4 "the new drive's cursor on its root" - 43
line_is 5 5 "the source mark, kept" - 44

pane_has "status=" && fail "futago ended before Esc"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo PASS
