#!/bin/bash
# On a slow drive the terminal keeps up with what futago has written while
# it waits on its files: the progress box of the start-up scan and of a
# drive change shows every directory found while the scan still reads the
# last one, a resize during a scan shows the size message before the scan
# ends, and under All each copy is on the screen, with its "deleted" line,
# while it is being removed. futago runs behind the slow drive
# (slow_drive.cpp), which holds it in the calls the test looks at.
. "$(dirname "$0")/lib.sh" "$1"

SLOW_DRIVE=${SLOW_DRIVE_LIBRARY:-$(dirname "$FUTAGO")/libfutago_slow_drive.so}
[ -e "$SLOW_DRIVE" ] || { echo "SKIP: the slow drive $SLOW_DRIVE is not built"; exit 77; }

# start_slow [NAME=VALUE...] [-- ARG...]: futago behind the slow drive
# (held as the settings say), with a fresh set of gates.
start_slow() {
  GATES=$(mktemp -d "$WORK/gates.XXXXXX")
  start_futago LD_PRELOAD="$SLOW_DRIVE" SLOW_DRIVE_GATES="$GATES" "$@"
}

# held N: futago is held in the Nth call held; release N lets it go on.
held() { wait_until "futago held in file call $1" test -e "$GATES/held-$1"; }
release() { touch "$GATES/go-$1"; }

# progress_shows DRIVE COUNT: the progress box of a scan of DRIVE, COUNT
# directories found, the last one HOLD.
progress_shows() {
  shows 32 10 "ディレクトリサーチ" && shows 32 11 "     Drive $1:" && shows 32 12 "$2          HOLD"
}

# The scan is over when its progress box is gone: directories are read
# several at once, so HOLD may not be the last one read.
main_screen_on() { shows 5 4 "$1:\\ " && pane_has "├─DIR00" && ! pane_has "ディレクトリサーチ"; }

# Two drives of 40 directories each, HOLD read last. Only HOLD has a
# subdirectory: the others are looked at, not opened, by the scan.
for drive in c d; do
  mkdir -p "$FIXTURE/$drive/hold/inner"
  for i in $(seq -w 0 38); do mkdir "$FIXTURE/$drive/dir$i"; done
done

# Held at every directory HOLD opened: the start-up scans C:, then D: for
# the target pane, the second DIR.
start_slow SLOW_DRIVE_MS=30 SLOW_DRIVE_HOLD=hold -- "$FIXTURE/c" "$FIXTURE/d"
held 1
wait_until "the start-up scan's progress box with 41 directories, HOLD last" progress_shows C 0041
pane_has "├─DIR00" && fail "the main screen is up while the scan still reads"
release 1
held 2
wait_until "the target pane's scan of D: with 41 directories, HOLD last" progress_shows D 0041
release 2
wait_until "the main screen on C:" main_screen_on C

press l "the drive dialog" pane_has "C: --> ?"
tm send-keys -t "$SESSION" d
held 3
wait_until "the progress box of D: with 41 directories, HOLD last" progress_shows D 0041
release 3
wait_until "the main screen on D:" main_screen_on D

press l "the drive dialog" pane_has "D: --> ?"
tm send-keys -t "$SESSION" c
wait_until "the progress box of C:" shows 32 11 "     Drive C:"
tm resize-window -t "$SESSION" -x 60 -y 20
held 4
wait_until "the size message during the scan" pane_has "futago needs a terminal of at least 80x24 (now 60x20)"
tm resize-window -t "$SESSION" -x 80 -y 25
release 4
wait_until "the main screen on C: again" main_screen_on C
tm send-keys -t "$SESSION" Escape
expect_status 0

# All: copies HOLD1 to HOLD4 of S\A.TXT in S\T, all four marked.
rm -rf "${FIXTURE:?}"/*
mkdir -p "$FIXTURE/s/t"
printf 'same bytes' >"$FIXTURE/s/a.txt"
for k in 1 2 3 4; do printf 'same bytes' >"$FIXTURE/s/t/hold$k.txt"; done
start_slow SLOW_DRIVE_HOLD_UNLINK=hold
wait_until "the main screen" pane_has "Drive変更"
to_result_screen
press Home "every target copy marked" shows 43 14 "◎ HOLD4.TXT"
press D "the deletion prompt" prompt_shown
# copy_on_prompt K LINE: the prompt names HOLDK.TXT, LINE on its last row.
copy_on_prompt() { shows 34 7 "HOLD$1.TXT" && shows 7 9 "$2"; }
tm send-keys -t "$SESSION" a
held 1
wait_until "HOLD1.TXT asked about while it goes" copy_on_prompt 1 "このファイルを削除しますか？"
release 1
for k in 2 3 4; do
  held "$k"
  wait_until "HOLD$k.TXT shown deleted while it goes" copy_on_prompt "$k" "                   このファイルを削除しました"
  release "$k"
done
wait_until "the search-again question" pane_has "再検索を実行しますか？"
for k in 1 2 3 4; do [ -e "$FIXTURE/s/t/hold$k.txt" ] && fail "hold$k.txt was not deleted"; done
tm send-keys -t "$SESSION" n
wait_until "the main screen after No" pane_has "Drive変更"
tm send-keys -t "$SESSION" Escape
expect_status 0
echo PASS
