#!/bin/bash
# Three marked copies and "yyy" in one write at the first deletion prompt:
# the first Y answers the prompt on the screen, the others came before the
# next prompt was shown and answer nothing; the next prompt waits.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$FIXTURE/s/t"
printf 'alpha' >"$FIXTURE/s/a.txt"
printf 'bravo!' >"$FIXTURE/s/b.txt"
printf 'charlie!!' >"$FIXTURE/s/c.txt"
printf 'alpha' >"$FIXTURE/s/t/a2.txt"
printf 'bravo!' >"$FIXTURE/s/t/b2.txt"
printf 'charlie!!' >"$FIXTURE/s/t/c2.txt"

start_futago
wait_until "the main screen" shows 5 4 "C:\\"
to_result_screen
press Home "every target copy marked" shows 43 13 "◎ C2.TXT"
press D "the deletion prompt for A2.TXT" eval 'prompt_shown && pane_has A2.TXT'

tm send-keys -t "$SESSION" -H 79 79 79
wait_until "the deletion prompt for B2.TXT" eval 'prompt_shown && pane_has B2.TXT'
sleep 0.5
[ -e "$FIXTURE/s/t/a2.txt" ] && fail "the first Y did not answer the prompt shown"
[ -e "$FIXTURE/s/t/b2.txt" ] || fail "a Y typed before the second prompt was shown answered it"
[ -e "$FIXTURE/s/t/c2.txt" ] || fail "a Y typed before the third prompt was shown answered it"
prompt_shown || fail "the second prompt is gone"

press Q "the prompt gone after Q" eval '! prompt_shown'
[ -e "$FIXTURE/s/t/b2.txt" ] || fail "B2.TXT is gone after Q"
[ -e "$FIXTURE/s/t/c2.txt" ] || fail "C2.TXT is gone after Q"

press Escape "the main screen" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
echo PASS
