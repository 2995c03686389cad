#!/bin/bash
# futago refuses to start, with status 1, a one-line message and the
# terminal untouched: without a terminal, outside every drive, in a locale
# whose characters cannot show the screen, with a bad drive, colour or
# expanded-memory setting.
. "$(dirname "$0")/lib.sh" "$1"

status=0
"$FUTAGO" </dev/null >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" = 1 ] || fail "stdin from /dev/null: status $status, expected 1"
grep -qF "futago: needs a terminal (stdin and stdout must be a tty)" "$WORK/err" ||
  fail "stdin from /dev/null: message missing: $(cat "$WORK/err")"
[ "$(wc -l <"$WORK/err")" = 1 ] || fail "stdin from /dev/null: more than one line on stderr"
[ -s "$WORK/out" ] && fail "stdin from /dev/null: something was written to stdout"
echo "ok: stdin not a terminal"

mkdir -p "$WORK/elsewhere"
cases=(
  "stdout-not-a-tty|REDIRECT=>out.txt||needs a terminal (stdin and stdout must be a tty)"
  "not-on-a-drive||FUTAGO_DRIVE_C=$WORK/elsewhere|is not on any drive (FUTAGO_DRIVE_C=$WORK/elsewhere)"
  "bad-ems-size||FUTAGO_EMS_KB=lots|FUTAGO_EMS_KB=lots is not a size in KiB"
  "C-locale||LC_ALL=C|futago: needs a UTF-8, Shift_JIS or EUC-JP locale (LC_ALL=C)"
  "missing-locale||LC_ALL=xx_XX.UTF-8|futago: needs a UTF-8, Shift_JIS or EUC-JP locale (LC_ALL=xx_XX.UTF-8 is not installed)"
  "drive-letter||FUTAGO_DRIVE_CD=$WORK/elsewhere|futago: FUTAGO_DRIVE_CD is not a drive setting (FUTAGO_DRIVE_ and one letter, A to Z)"
  "drive-missing||FUTAGO_DRIVE_D=$WORK/missing|futago: FUTAGO_DRIVE_D=$WORK/missing is not a readable directory"
  "bad-colours||FUTAGO_COLOURS=vga|futago: FUTAGO_COLOURS=vga is not a colour setting"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name redirect setting message <<<"$case"
  REDIRECT=${redirect#REDIRECT=} start_futago ${setting:+"$setting"}
  expect_status 1
  pane_has "$message" || fail "$name: message '$message' missing"
  expect_restored
  echo "ok: $name"
done
echo PASS
