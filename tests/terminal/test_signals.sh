#!/bin/bash
# Ctrl-C, SIGTERM, SIGHUP and a crash end futago with the shell's status for
# the signal and the terminal as it was.
. "$(dirname "$0")/lib.sh" "$1"

cases=(
  "ctrl-c key C-c 130"
  "SIGTERM signal TERM 143"
  "SIGHUP signal HUP 129"
  "SIGSEGV signal SEGV 139"
)
for case in "${cases[@]}"; do
  read -r name how what status <<<"$case"
  start_futago
  wait_for_banner
  if [ "$how" = key ]; then
    tm send-keys -t "$SESSION" "$what"
  else
    kill -s "$what" "$(futago_pid)"
  fi
  expect_status "$status"
  expect_restored
  echo "ok: $name"
done
echo PASS
