#!/bin/bash
# Started with expanded memory off or too small: the message right after
# the please-wait text, status 255, and the screen's text still readable in
# the shell after the terminal is restored.
. "$(dirname "$0")/lib.sh" "$1"

cases=(
  "0 ＥＭＳメモリが利用できません。"
  "64 ＥＭＳメモリが足りません"
)
for case in "${cases[@]}"; do
  read -r kib message <<<"$case"
  start_futago FUTAGO_EMS_KB="$kib"
  expect_status 255
  expect_restored
  # The message runs on past column 80 into row 10: read the rows joined.
  pane | tr -d '\n' | grep -qF "起動中です。しばらくお待ちください。$message" ||
    fail "FUTAGO_EMS_KB=$kib: '$message' not after the please-wait text"
  pane | grep -qF "┌──" || fail "FUTAGO_EMS_KB=$kib: the report box is not left on the screen"
  echo "ok: FUTAGO_EMS_KB=$kib"
done
echo PASS
