#!/bin/bash
# The command line: --help and --version answer even without a terminal;
# an unknown option, too many DIRs or a DIR that is no readable directory
# end with status 2, a bad drive setting with status 1, before the terminal
# is touched. DIRs become C:, D:, ... and futago starts on C:, the target
# pane on D: when there are two.
. "$(dirname "$0")/lib.sh" "$1"

# run_plain [NAME=VALUE...] -- ARG...: futago without a terminal; its status
# in STATUS, its output in $WORK/out and $WORK/err.
run_plain() {
  local assignments=()
  while [ "$1" != "--" ]; do assignments+=("$1"); shift; done
  shift
  STATUS=0
  env ${assignments[@]+"${assignments[@]}"} "$FUTAGO" "$@" </dev/null >"$WORK/out" 2>"$WORK/err" || STATUS=$?
}

mkdir -p "$WORK/left/alpha" "$WORK/right/beta" "$WORK/extra/gamma"
many=()
for ((k = 0; k < 25; k++)); do many+=("$WORK/left"); done

# name|status|stdout's first line|stderr's first line|stderr's lines
cases=(
  "help|0|Usage: futago [DIR...]||0"
  "version|0|futago ||0"
  "unknown|2||futago: unknown option --colour|"
  "too-many|2||futago: at most 24 directories (C: to Z:), 25 given|1"
  "not-a-dir|2||futago: $WORK/missing is not a readable directory|1"
  "bad-drive|1||futago: FUTAGO_DRIVE_D=$WORK/missing is not a readable directory|1"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name status out err err_lines <<<"$case"
  case $name in
    help) run_plain -- --help ;;
    version) run_plain -- --version ;;
    unknown) run_plain -- "$WORK/left" --colour ;;
    too-many) run_plain -- "${many[@]}" ;;
    not-a-dir) run_plain -- "$WORK/left" "$WORK/missing" ;;
    bad-drive) run_plain "FUTAGO_DRIVE_D=$WORK/missing" -- "$WORK/left" ;;
  esac
  [ "$STATUS" = "$status" ] || fail "$name: status $STATUS, expected $status"
  if [ -n "$out" ]; then
    [[ $(head -1 "$WORK/out") == "$out"* ]] || fail "$name: stdout begins '$(head -1 "$WORK/out")'"
  else
    [ -s "$WORK/out" ] && fail "$name: something on stdout: $(cat "$WORK/out")"
  fi
  if [ -n "$err" ]; then
    [ "$(head -1 "$WORK/err")" = "$err" ] || fail "$name: stderr begins '$(head -1 "$WORK/err")'"
  else
    [ -s "$WORK/err" ] && fail "$name: something on stderr: $(cat "$WORK/err")"
  fi
  [ -z "$err_lines" ] || [ "$(wc -l <"$WORK/err")" = "$err_lines" ] || fail "$name: $(wc -l <"$WORK/err") lines on stderr"
  echo "ok: $name"
done
# The usage goes with an unknown option, on stderr; the version is one line.
run_plain -- --colour
grep -qxF "Usage: futago [DIR...]" "$WORK/err" || fail "no usage after an unknown option"
run_plain -- --version
grep -qx "futago [0-9]*\.[0-9]*\.[0-9]*" "$WORK/out" && [ "$(wc -l <"$WORK/out")" = 1 ] ||
  fail "the version: $(cat "$WORK/out")"

# Two DIRs: C: is the first and the start, D: the second; a drive setting
# still names the letters they leave.
start_futago "FUTAGO_DRIVE_C=$WORK/extra" "FUTAGO_DRIVE_E=$WORK/extra" -- "$WORK/left" "$WORK/right"
wait_until "the main screen (key guide with Drive変更)" pane_has "Drive変更"
wait_until "C: from the first DIR" shows 5 5 "└─ALPHA"
wait_until "the target pane on D:, the second DIR" shows 43 5 "└─BETA"
[ "$(tm display -p -t "$SESSION" '#{pane_title}')" = "C: $(realpath "$WORK/left")" ] ||
  fail "the title is $(tm display -p -t "$SESSION" '#{pane_title}')"
press L "the drive dialog" pane_has "C: --> ?"
press E "E: from the setting" shows 5 5 "└─GAMMA"
tm send-keys -t "$SESSION" Escape
expect_status 0
expect_restored
echo "ok: DIRs as drives"
echo PASS
