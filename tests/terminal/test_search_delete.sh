#!/bin/bash
# A search and deletions end to end: mark a source and a target directory,
# G, the result screen's pair lines, then Yes, No and All at the deletion
# prompt, checked on the disk; Esc back to the main screen as it was.
. "$(dirname "$0")/lib.sh" "$1"

SRC=$FIXTURE/src
DST=$FIXTURE/dst
mkdir -p "$SRC" "$DST"
printf 'alpha contents\n' >"$SRC/a.txt"
yes bravo | head -c 300 >"$SRC/b.bin"
cp "$SRC/a.txt" "$DST/a_copy.txt"
cp "$SRC/a.txt" "$DST/a2.txt"
cp "$SRC/b.bin" "$DST/b_copy.bin"
cp "$SRC/b.bin" "$DST/second copy of b.bin"
printf 'alpha contentz\n' >"$DST/c.txt" # a's size, not a's contents
chmod a-w "$DST/b_copy.bin"
READ_ONLY=b_copy.bin
cp -p "$SRC/a.txt" "$SRC/b.bin" "$WORK/"

dos_name() {
  case $1 in
    "second copy of b.bin") echo "SECOND~1.BIN" ;;
    *) echo "${1^^}" ;;
  esac
}

# The pairs as futago must list them: by source file, then target file,
# each in name order; each "source|target" by host name.
PAIRS=("a.txt|a2.txt" "a.txt|a_copy.txt" "b.bin|b_copy.bin" "b.bin|second copy of b.bin")

# pair_line HOST [marked]: the pair line of a copy as its 34 cells show it;
# a pair's size is its source file's.
pair_line() {
  local line size p
  for p in "${PAIRS[@]}"; do
    [ "${p%|*}" = "$1" ] || [ "${p#*|}" = "$1" ] && size=$(stat -c %s "$SRC/${p%|*}")
  done
  printf -v line '  %-14s [%10s Byte]' "$(dos_name "$1")" "$size"
  [ "${2:-}" = marked ] && line="◎ ${line:2}"
  printf '%s' "$line"
}

# expect_pairs: the result list shows PAIRS, each target copy marked when
# its host name is in MARKED, and blank rows below.
expect_pairs() {
  local i row s t want
  for ((i = 0; i < 12; i++)); do
    row=$((11 + i))
    if ((i < ${#PAIRS[@]})); then
      s=${PAIRS[i]%|*} t=${PAIRS[i]#*|}
      want=$(pair_line "$s")
      wait_until "pair $i's source line '$want' on row $row" shows 5 "$row" "$want"
      [[ " ${MARKED[*]} " == *" $t "* ]] && want=$(pair_line "$t" marked) || want=$(pair_line "$t")
      wait_until "pair $i's target line '$want' on row $row" shows 43 "$row" "$want"
    else
      wait_until "a blank row $row in the result list" shows 5 "$row" "$(printf '%34s' "")"
      wait_until "a blank row $row in the result list" shows 43 "$row" "$(printf '%34s' "")"
    fi
  done
}

# forget_pair HOST: the pair of that target copy leaves PAIRS.
forget_pair() {
  local -a rest=()
  local p
  for p in "${PAIRS[@]}"; do [ "${p#*|}" = "$1" ] || rest+=("$p"); done
  PAIRS=("${rest[@]}")
}

# pair_of HOST: the index of the pair of that target copy.
pair_of() {
  local i
  for ((i = 0; i < ${#PAIRS[@]}; i++)); do [ "${PAIRS[i]#*|}" = "$1" ] && echo "$i" && return; done
  fail "no pair for $1"
}

# The cursor row of a pane, followed as the keys move it.
CURSOR=0

# main_cursor_to INDEX COLUMN: Down in the focused main pane at COLUMN until
# the cursor is on list index INDEX.
main_cursor_to() {
  while ((CURSOR < $1)); do
    ((CURSOR++))
    press Down "the cursor on row $((4 + CURSOR))" colours_are "$2" $((4 + CURSOR)) 34 - 43
  done
}

# result_cursor_to INDEX: Down or Up in the target list until the cursor is
# on pair INDEX; the copy may be marked (magenta) or not (yellow).
result_cursor_to() {
  while ((CURSOR != $1)); do
    if ((CURSOR < $1)); then
      ((CURSOR++))
      press Down "the result cursor on row $((11 + CURSOR))" cursor_on_row $((11 + CURSOR))
    else
      ((CURSOR--))
      press Up "the result cursor on row $((11 + CURSOR))" cursor_on_row $((11 + CURSOR))
    fi
  done
}
cursor_on_row() { colours_are 43 "$1" 34 - 43 || colours_are 43 "$1" 34 - 45; }

# mark_copy HOST: Space on that copy's pair; the cursor steps down.
mark_copy() {
  local index
  index=$(pair_of "$1")
  result_cursor_to "$index"
  press Space "$1 marked (◎)" shows 43 $((11 + index)) "$(pair_line "$1" marked)"
  ((CURSOR < ${#PAIRS[@]} - 1)) && ((CURSOR++))
  MARKED+=("$1")
}

# expect_prompt HOST: the deletion prompt for a copy in the target directory.
expect_prompt() {
  local name
  name=$(printf '%-12s' "$(dos_name "$1")")
  wait_until "the deletion prompt" shows 7 9 "このファイルを削除しますか？( [Y]:Yes  [N]:No  [A]:All  [Q]:Quit )"
  wait_until "the prompt's directory C:\\DST\\ at column 36" shows 36 6 'C:\DST\'
  wait_until "the prompt's name '$name' at column 34" shows 34 7 "$name"
}

prompt_gone() { ! shows 7 9 "このファイル"; }

start_futago
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
wait_until "the source tree" shows 5 4 "C:\\"

# The two directories' places in both lists, below the root: dst, src.
# Space leaves the cursor on the last directory, SRC, which then shows
# magenta.
DST_INDEX=1 SRC_INDEX=2
mark_colour() { (($1 == SRC_INDEX)) && echo 45 || echo 41; }

main_cursor_to "$SRC_INDEX" 5
press Space "SRC marked" colours_are 5 $((4 + SRC_INDEX)) 34 - "$(mark_colour "$SRC_INDEX")"
press Tab "the focus on the target pane" colours_are 43 4 34 - 43
CURSOR=0
main_cursor_to "$DST_INDEX" 43
press Space "DST marked" colours_are 43 $((4 + DST_INDEX)) 34 - "$(mark_colour "$DST_INDEX")"
expect_colours 5 $((4 + SRC_INDEX)) 34 - 44 "SRC, marked in the unfocused pane"
sleep 0.3
before=$(tm capture-pane -p -e -t "$SESSION")

press G "the result screen" shows 4 2 "        検索元側重複ファイル        "
shows 42 2 "        検索先側重複ファイル        " || fail "the target header of the result screen"
wait_until "the result key guide" shows 4 24 "↑ ･↓ :移動 ← ･→ :画面切替 SPACE,HOME:選択 G:再検索    D:削除実行  ESC:戻る"
shows 3 10 "├─" || fail "the result frames' divider on row 10"
MARKED=()
expect_pairs
# Above the lists, each side's directories with the pair's one on cyan.
expect_colours 5 $((4 + SRC_INDEX)) 34 - 46 "SRC in the source directory window"
expect_colours 43 $((4 + DST_INDEX)) 34 - 46 "DST in the target directory window"
expect_colours 5 4 34 34 49 "the root in the source directory window"
# The focus comes from the main screen: the target list, cursor on pair 0.
expect_colours 43 11 34 - 43 "the target cursor line"
expect_colours 43 12 34 37 49 "the next target line"
expect_colours 5 11 34 34 49 "the unfocused source line"
press Left "the source list focused" colours_are 5 11 34 - 43
expect_colours 43 11 34 34 49 "the target line once the source list has the focus"
press Right "the target list focused again" colours_are 43 11 34 - 43
CURSOR=0

# Yes: one copy, not the read-only one, is deleted; its partner stays.
for p in "${PAIRS[@]}"; do [ "${p#*|}" = "$READ_ONLY" ] || { yes_copy=${p#*|} yes_partner=${p%|*}; break; }; done
mark_copy "$yes_copy"
press D "the first deletion prompt" true
expect_prompt "$yes_copy"
press Y "$yes_copy gone from the disk" test ! -e "$DST/$yes_copy"
wait_until "the prompt box gone" prompt_gone
cmp -s "$SRC/$yes_partner" "$WORK/$yes_partner" || fail "the partner $yes_partner is gone or changed"
forget_pair "$yes_copy"
MARKED=()
CURSOR=0
expect_pairs

# No: the copy stays on the disk and stays marked.
for p in "${PAIRS[@]}"; do [ "${p#*|}" = "$READ_ONLY" ] || { no_copy=${p#*|}; break; }; done
mark_copy "$no_copy"
press D "the prompt for $no_copy" true
expect_prompt "$no_copy"
press N "the prompt box gone after No" prompt_gone
[ -e "$DST/$no_copy" ] || fail "$no_copy was deleted after No"
CURSOR=0
expect_pairs

# All: the first prompt answered A deletes every marked copy, the read-only
# one included, with no further question. The copy kept above is unmarked
# first.
result_cursor_to "$(pair_of "$no_copy")"
press Space "$no_copy unmarked" shows 43 $((11 + $(pair_of "$no_copy"))) "$(pair_line "$no_copy")"
((CURSOR < ${#PAIRS[@]} - 1)) && ((CURSOR++))
MARKED=()
all_copies=()
for p in "${PAIRS[@]}"; do [ "${p#*|}" = "$no_copy" ] || all_copies+=("${p#*|}"); done
[[ " ${all_copies[*]} " == *" $READ_ONLY "* ]] || fail "the read-only copy is not among those left"
for c in "${all_copies[@]}"; do mark_copy "$c"; done
press D "the prompt for ${all_copies[0]}" true
expect_prompt "${all_copies[0]}"
all_gone() { for c in "${all_copies[@]}"; do [ ! -e "$DST/$c" ] || return 1; done; }
press A "every marked copy gone from the disk" all_gone
wait_until "the prompt box gone after All" prompt_gone
for c in "${all_copies[@]}"; do forget_pair "$c"; done
MARKED=()
expect_pairs
[ "$(ls "$DST" | sort | tr '\n' ' ')" = "$(printf '%s\n' c.txt "$no_copy" | sort | tr '\n' ' ')" ] ||
  fail "the target directory should hold c.txt and $no_copy, holds: $(ls "$DST" | tr '\n' ' ')"
for f in a.txt b.bin; do cmp -s "$SRC/$f" "$WORK/$f" || fail "the source file $f is gone or changed"; done

# Esc: the main screen exactly as before G, marks, cursors and focus.
press Escape "the main screen" pane_has "Drive変更"
deadline=$((SECONDS + DEADLINE_SECONDS))
until [ "$(tm capture-pane -p -e -t "$SESSION")" = "$before" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    diff <(echo "$before") <(echo "$(tm capture-pane -p -e -t "$SESSION")") | cat -v >&2
    fail "the main screen is not as it was before G (difference above, before <, after >)"
  fi
  sleep 0.02
done
expect_colours 43 $((4 + DST_INDEX)) 34 - "$(mark_colour "$DST_INDEX")" "DST, still marked in the focused pane"
expect_colours 5 $((4 + SRC_INDEX)) 34 - 44 "SRC, still marked in the unfocused pane"

pane_has "status=" && fail "futago ended before the second Esc"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo PASS
