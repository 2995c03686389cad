#!/bin/bash
# A window smaller than 80x24 shows the size needed; the screen comes back
# when it is large enough again, 80x24 included.
. "$(dirname "$0")/lib.sh" "$1"

start_futago
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
tm resize-window -t "$SESSION" -x 60 -y 20
wait_until "the size message" pane_has "futago needs a terminal of at least 80x24 (now 60x20)"
pane_has "Drive変更" && fail "the screen still shows under the size message"
tm resize-window -t "$SESSION" -x 80 -y 24
wait_until "the main screen at 80x24" pane_has "Drive変更"
shows 1 24 "└" || fail "the frame's bottom-left corner is not on row 24 at 80x24"
shows 1 1 "┌" || fail "the frame's top-left corner is not on row 1 at 80x24"
tm resize-window -t "$SESSION" -x 80 -y 25
wait_until "the main screen at 80x25" shows 1 24 "└"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo PASS
