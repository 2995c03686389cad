#!/bin/bash
# With two rows below the screen, the result screen names both copies of
# the pair by their host paths, the one worked on first, and where the pair
# stands in the list at the end of the last row; a path too wide for the
# row is shortened in its middle, so that its file name stays. A search
# that passed the limit of pairs says so there, and in the title, until the
# next key, and so does a directory of more files than a search compares.
. "$(dirname "$0")/lib.sh" "$1"

ROOT=$(realpath "$FIXTURE")
LONG=$(printf 'd%.0s' {1..70})
NAME="a really long file name.txt"
mkdir -p "$FIXTURE/src" "$FIXTURE/$LONG"
# 101 x 101 files of one content: 10,201 pairs.
for ((k = 0; k < 101; k++)); do
  printf 'same' >"$FIXTURE/src/s$(printf %03d $k)"
  [ $k -gt 0 ] && printf 'same' >"$FIXTURE/$LONG/t$(printf %03d $k)"
done
printf 'same' >"$FIXTURE/$LONG/$NAME"

title() { tm display -p -t "$SESSION" '#{pane_title}'; }
title_is() { [ "$(title)" = "$1" ]; }
row() { pane | sed -n "${1}p"; }
# row_is N TEXT: row N shows TEXT, trailing blanks aside.
row_is() { [ "$(row "$1" | sed 's/ *$//')" = "$2" ]; }
row_ends_with() { case "$(row "$1" | sed 's/ *$//')" in *"$2") return 0 ;; esac; return 1; }

LIMIT="futago: 10,000 pairs: the limit; delete copies and press G for more"
ROWS=27 start_futago -- "$FIXTURE/src" "$FIXTURE/$LONG"
wait_until "the main screen" pane_has "Drive変更"
press Space "the source root marked" colours_are 5 4 34 - 45
press Tab "the focus on the target pane" colours_are 43 4 34 - 43
press Space "the target root marked" colours_are 43 4 34 - 45
press Tab "the focus on the source pane" colours_are 3 3 1 36 -
press G "the limit below the screen" row_is 26 "$LIMIT"
wait_until "the limit in the title" title_is "$LIMIT"
row_is 27 "$(printf '%-64s%s' "C: $ROOT/src/s000" "pair 1 of 10,000")" ||
  fail "row 27 is '$(row 27)'"
echo "ok: the limit of pairs"

# Pair 1: s000 and the long name. The next key takes the notice away.
press Right "the target copy first" title_is "D: $ROOT/$LONG/$NAME"
row_ends_with 26 "ddd/$NAME" || fail "row 26 is '$(row 26)'"
case "$(row 26)" in "D: /"*…d*) ;; *) fail "row 26 is not shortened in its middle: '$(row 26)'" ;; esac
row_is 27 "$(printf '%-64s%s' "C: $ROOT/src/s000" "pair 1 of 10,000")" || fail "row 27 is '$(row 27)'"
press Down "the next pair" row_ends_with 27 "pair 2 of 10,000"
row_ends_with 26 "ddd/t001" || fail "row 26 is '$(row 26)'"
row_is 27 "$(printf '%-64s%s' "C: $ROOT/src/s000" "pair 2 of 10,000")" || fail "row 27 is '$(row 27)'"
echo "ok: both copies"
tm send-keys -t "$SESSION" Escape
wait_until "the main screen again" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
pane_has "$LIMIT" || fail "the limit is not on stderr after the end"
echo "ok: the limit on stderr"

# One directory of 2,101 files searched alone: a pair among the first 2,046,
# and a third copy, ZZZ.TXT, that the search never reaches.
mkdir -p "$FIXTURE/big"
for ((k = 0; k < 2098; k++)); do printf '%d' $k >"$FIXTURE/big/f$(printf %04d $k)"; done
for name in a0.txt a1.txt zzz.txt; do printf 'copy' >"$FIXTURE/big/$name"; done
FILES="futago: C: $(realpath "$FIXTURE/big"): 2,101 files, the first 2,046 compared"
ROWS=27 start_futago -- "$FIXTURE/big"
wait_until "the main screen" pane_has "Drive変更"
press Space "the root marked on the source side" colours_are 5 4 34 - 45
press Tab "the focus on the target pane" colours_are 43 4 34 - 43
press Space "the root marked on the target side" colours_are 43 4 34 - 45
press G "the files left out below the screen" row_ends_with 26 "big: 2,101 files, the first 2,046 compared"
wait_until "the files left out in the title" title_is "$FILES"
row_ends_with 27 "pair 1 of 1" || fail "row 27 is '$(row 27)'"
echo "ok: the limit of files"

# The copy's partner goes while the prompt waits: the copy stays, and the
# row below says why while the report is shown.
press Space "the target copy marked" shows 43 11 "◎"
press D "the deletion prompt" pane_has "このファイルを削除しますか"
rm "$FIXTURE/big/a0.txt"
press y "the report" pane_has "このファイルの削除に失敗しました"
row_ends_with 26 "a1.txt: not deleted: its partner is gone since the search" || fail "row 26 is '$(row 26)'"
[ -e "$FIXTURE/big/a1.txt" ] || fail "the copy was deleted"
echo "ok: why a copy is kept"
press Enter "the result screen again" pane_has "D:削除実行"
tm send-keys -t "$SESSION" Escape
wait_until "the main screen again" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
echo PASS
