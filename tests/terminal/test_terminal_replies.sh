#!/bin/bash
# Replies a terminal sends by itself (a title report, a capability answer,
# an APC string, their 8-bit forms) reach futago while the deletion prompt
# waits: none of them answers it, and N afterwards keeps the copy.
. "$(dirname "$0")/lib.sh" "$1"

make_copy_pair

# send_bytes PRINTF-FORMAT: those bytes into the pane's input, unchanged.
send_bytes() {
  local hex
  # shellcheck disable=SC2059 # the format is the bytes
  hex=$(printf "$1" | od -An -v -tx1)
  # shellcheck disable=SC2086 # one argument per byte
  tm send-keys -t "$SESSION" -H $hex
}


start_futago
wait_until "the main screen" shows 5 4 "C:\\"
to_deletion_prompt

send_bytes '\033]0;y\007'          # a title report
send_bytes '\033P1+r6a\033\\'      # an XTGETTCAP answer
send_bytes '\033_ya\033\\'         # APC
send_bytes '\235''0;y\234'          # 8-bit OSC and ST
send_bytes '\302\220''1+r6a\302\234' # 8-bit DCS, UTF-8 encoded
sleep 0.5
[ -e "$FIXTURE/s/t/a2.txt" ] || fail "a terminal reply answered the prompt: the copy is gone"
prompt_shown || fail "a terminal reply answered the prompt: it is gone"

press N "the prompt gone after N" eval '! prompt_shown'
[ -e "$FIXTURE/s/t/a2.txt" ] || fail "the copy is gone after N"
[ -e "$FIXTURE/s/a.txt" ] || fail "the source copy is gone"

press Escape "the main screen" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
echo PASS
