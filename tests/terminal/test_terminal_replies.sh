#!/bin/bash
# Replies a terminal sends by itself (a title report, a capability answer,
# an APC string, mode reports, their 8-bit forms, one whose ESC comes on its
# own) and a paste reach futago while the deletion prompt waits: none of
# them answers it, and N afterwards keeps the copy.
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
send_bytes '\233?2004;2$y'          # a mode report, 8-bit CSI
send_bytes '\302\233?1;2$y'         # ... UTF-8 encoded
send_bytes '\233A'                  # 8-bit CSI and SS3 with a letter
send_bytes '\217A'
send_bytes '\033'                   # a colour report whose ESC comes alone
sleep 0.1
send_bytes ']11;rgb:aaaa/aaaa/aaaa\033\\'
tm set-buffer -b pasted 'yes please'  # a paste, bracketed as futago asks
tm paste-buffer -p -d -b pasted -t "$SESSION"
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
