#!/bin/bash
# Ctrl-Z gives the shell its terminal back; on resuming, futago takes it
# again and repaints.
. "$(dirname "$0")/lib.sh" "$1"

start_futago
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
pid=$(futago_pid)
tty=$(tm display -p -t "$SESSION" '#{pane_tty}')
tm send-keys -t "$SESSION" C-z
wait_until "the normal screen while stopped" pane_has marker-before-futago
alternate_on && fail "the alternate screen is still on while stopped"
[ "$(stty -g -F "$tty")" = "$(cat "$WORK/stty.before")" ] ||
  fail "the terminal settings are not restored while stopped"

kill -s CONT "$pid"
wait_until "the main screen after resuming" pane_has "Drive変更"
alternate_on || fail "not on the alternate screen after resuming"
[ "$(stty -g -F "$tty")" != "$(cat "$WORK/stty.before")" ] || fail "raw mode is not back"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo PASS
