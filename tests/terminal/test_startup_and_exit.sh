#!/bin/bash
# The banner in its cells, then Esc on the main screen: status 0 and the
# terminal as it was.
. "$(dirname "$0")/lib.sh" "$1"

start_futago
wait_for_banner
alternate_on || fail "futago is not on the alternate screen"
shows 4 5 "┌──" || fail "report box top-left corner"
shows 76 5 "─┐" || fail "report box top-right corner"
shows 4 9 "│" || fail "report box left edge"
shows 77 9 "│" || fail "report box right edge"
shows 4 10 "└──" || fail "report box bottom-left corner"
shows 76 10 "─┘" || fail "report box bottom-right corner"
[ "$(tm display -p -t "$SESSION" '#{cursor_flag}')" = 0 ] || fail "the cursor shows on the banner"

wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
pane_has "status=" && fail "futago ended before Esc"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo PASS
