#!/bin/bash
# A window smaller than 80x24 shows the size needed; the screen comes back
# when it is large enough again, 80x24 included. Keys typed while it is too
# small act on nothing: Esc does not end futago, Y does not answer the
# deletion prompt.
. "$(dirname "$0")/lib.sh" "$1"

make_copy_pair


# key_while_small KEY: KEY typed into a 60x20 window, then the window back
# at 80x25.
key_while_small() {
  tm resize-window -t "$SESSION" -x 60 -y 20
  wait_until "the size message" pane_has "futago needs a terminal of at least 80x24 (now 60x20)"
  tm send-keys -t "$SESSION" "$1"
  sleep 0.5
  tm resize-window -t "$SESSION" -x 80 -y 25
}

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

key_while_small Escape
wait_until "the main screen back at 80x25" pane_has "Drive変更"
pane_has "status=" && fail "Esc typed in a too small window ended futago"

to_deletion_prompt
key_while_small y
wait_until "the deletion prompt back at 80x25" prompt_shown
[ -e "$FIXTURE/s/t/a2.txt" ] || fail "Y typed in a too small window deleted the copy"

press N "the prompt gone after N" eval '! prompt_shown'
[ -e "$FIXTURE/s/t/a2.txt" ] || fail "the copy is gone after N"
press Escape "the main screen" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo PASS
