# Shared by the real-terminal tests: futago runs in a pane of a private tmux
# server, 80x25, UTF-8, in a temporary fixture directory; the test reads the
# pane back. Source it with the futago binary as $1:
#   . "$(dirname "$0")/lib.sh" "$1"
# Columns count cells as tmux draws them in this locale: kanji and kana two
# wide, line-drawing glyphs, arrows and circles one wide (an arrow's second
# cell shows a blank). futago empties the keyboard before it reads a key, so
# send one key at a time and wait for its effect before the next.

set -u

export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The tests read the console's SGR codes back off the pane, which only the
# terminal's own colours keep; the DOS colours are tested on their own.
export FUTAGO_COLOURS=terminal
FUTAGO=$(realpath "${1:?usage: $0 path/to/futago}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/futago-test.XXXXXX")
FIXTURE=$WORK/fixture
mkdir -p "$FIXTURE"
SOCKET=futago-test-$$
SESSION=futago
DEADLINE_SECONDS=${DEADLINE_SECONDS:-15}

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }

pane() { tm capture-pane -p -t "$SESSION"; }

fail() {
  echo "FAIL: $*" >&2
  if tm has-session -t "$SESSION" 2>/dev/null; then
    echo "--- pane ---" >&2
    pane >&2
    echo "------------" >&2
  fi
  exit 1
}

# start_futago [NAME=VALUE...] [-- ARG...]: a fresh 80x25 pane (ROWS rows
# when set) runs futago in the fixture with these settings and arguments.
# The pane prints "marker-before-futago" first and "status=N" after futago
# ends; the terminal settings before and after are kept in $WORK/stty.before
# and $WORK/stty.after, futago's process id in $WORK/pid. With GATE set,
# futago starts only once the file $WORK/gate exists.
start_futago() {
  local assignments=() args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do assignments+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  args=("$@")
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/pid" "$WORK/stty.before" "$WORK/stty.after" "$WORK/gate"
  {
    echo "trap : INT TSTP"  # the shell outlives a Ctrl-C or Ctrl-Z meant for futago
    echo "ulimit -c 0"
    echo "cd $(printf %q "$FIXTURE")"
    echo "stty -g > $(printf %q "$WORK/stty.before")"
    echo "echo marker-before-futago"
    [ -n "${GATE:-}" ] && echo "until [ -e $(printf %q "$WORK/gate") ]; do sleep 0.02; done"
    printf 'bash -c '\''echo $$ > "$0"; exec "$@"'\'' %q env' "$WORK/pid"
    for a in "${assignments[@]}"; do printf ' %q' "$a"; done
    printf ' %q' "$FUTAGO"
    for a in "${args[@]}"; do printf ' %q' "$a"; done
    echo " ${REDIRECT:-}"
    echo 'status=$?'
    echo "stty -g > $(printf %q "$WORK/stty.after")"
    echo 'echo "status=$status"'
    echo 'exec sleep 600'
  } > "$WORK/run.sh"
  tm new-session -d -s "$SESSION" -x 80 -y "${ROWS:-25}" "bash $(printf %q "$WORK/run.sh")" ||
    fail "tmux did not start"
}

# wait_until DESCRIPTION COMMAND...: polls until the command succeeds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + DEADLINE_SECONDS))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "timed out waiting for $what"
    sleep 0.02
  done
}

# pane_has TEXT: the pane shows TEXT, also across a wrapped line.
pane_has() { tm capture-pane -p -J -t "$SESSION" | grep -qF -- "$1"; }

# is_wide CODEPOINT: tmux draws the character two cells wide.
is_wide() {
  local cp=$1
  ((cp >= 0x1100 && cp <= 0x115f)) || ((cp >= 0x2e80 && cp <= 0xa4cf)) ||
    ((cp >= 0xac00 && cp <= 0xd7a3)) || ((cp >= 0xf900 && cp <= 0xfaff)) ||
    ((cp >= 0xfe30 && cp <= 0xfe4f)) || ((cp >= 0xff00 && cp <= 0xff60)) ||
    ((cp >= 0xffe0 && cp <= 0xffe6))
}

# row_cells ROW: the cells of a pane row in CELLS, one entry per column
# (1-based): a wide character in its first cell and "" in its second.
row_cells() {
  local line ch cp column=1 i
  line=$(pane | sed -n "${1}p")
  CELLS=()
  for ((i = 0; i < ${#line}; i++)); do
    ch=${line:i:1}
    printf -v cp '%d' "'$ch"
    CELLS[column]=$ch
    if is_wide "$cp"; then
      CELLS[column + 1]=""
      ((column += 2))
    else
      ((column += 1))
    fi
  done
  for ((; column <= 80; column++)); do CELLS[column]=" "; done
}

# text_width TEXT: the cells TEXT takes.
text_width() {
  local s=$1 cp width=0 i
  for ((i = 0; i < ${#s}; i++)); do
    printf -v cp '%d' "'${s:i:1}"
    if is_wide "$cp"; then ((width += 2)); else ((width += 1)); fi
  done
  echo "$width"
}

# text_at COLUMN ROW WIDTH: what those cells show.
text_at() {
  local out="" c
  row_cells "$2"
  for ((c = $1; c < $1 + $3 && c <= 80; c++)); do out+=${CELLS[c]}; done
  printf '%s' "$out"
}

# shows COLUMN ROW TEXT: TEXT starts in that cell.
shows() { [ "$(text_at "$1" "$2" "$(text_width "$3")")" = "$3" ]; }

alternate_on() { [ "$(tm display -p -t "$SESSION" '#{alternate_on}')" = 1 ]; }

# wait_for_status: waits for futago to end and prints its exit status.
wait_for_status() {
  wait_until "futago to end (status=N in the pane)" pane_has "status="
  pane | sed -n 's/.*status=\([0-9]*\).*/\1/p' | tail -1
}

# expect_status N: futago ended with status N.
expect_status() {
  local status
  status=$(wait_for_status)
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# expect_restored: after futago ended, the shell's screen and settings are
# back: the normal screen with the text from before, the cursor shown and
# the terminal settings as they were.
expect_restored() {
  alternate_on && fail "the alternate screen is still on"
  pane_has marker-before-futago || fail "the screen from before futago is not back"
  [ "$(tm display -p -t "$SESSION" '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden"
  wait_until "the settings after futago" test -s "$WORK/stty.after"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "terminal settings changed: $(cat "$WORK/stty.before") -> $(cat "$WORK/stty.after")"
}

futago_pid() {
  wait_until "futago's process id" test -s "$WORK/pid"
  cat "$WORK/pid"
}

# wait_for_banner: the start-up banner's please-wait line on row 9.
wait_for_banner() {
  wait_until "the start-up banner" shows 23 9 "起動中です。しばらくお待ちください。"
}

# press KEY DESCRIPTION COMMAND...: sends one key and waits until the
# command shows its effect.
press() {
  local key=$1
  shift
  tm send-keys -t "$SESSION" "$key"
  wait_until "$@"
}

# A copy S\A.TXT and its partner S\T\A2.TXT, for the tests that walk to
# the deletion prompt.
make_copy_pair() {
  mkdir -p "$FIXTURE/s/t"
  printf 'same bytes' >"$FIXTURE/s/a.txt"
  printf 'same bytes' >"$FIXTURE/s/t/a2.txt"
}

prompt_shown() { shows 7 9 "このファイルを削除しますか？( [Y]:Yes  [N]:No  [A]:All  [Q]:Quit )"; }

# From the main screen on a tree whose list is C:\, S, T inside S: S marked
# as the source, T as the target, and the search's result screen.
to_result_screen() {
  press Down "the cursor on S" colours_are 5 5 34 - 43
  press Space "S marked" colours_are 5 5 34 - 41
  press Tab "the focus on the target pane" colours_are 43 4 34 - 43
  press Down "the cursor on S" colours_are 43 5 34 - 43
  press Down "the cursor on T" colours_are 43 6 34 - 43
  press Space "T marked" colours_are 43 6 34 - 45
  press G "the result screen" shows 4 2 "        検索元側重複ファイル        "
}

# From the main screen on make_copy_pair's tree: the result screen, the
# target copy marked and the deletion prompt asking about it.
to_deletion_prompt() {
  to_result_screen
  press Space "the target copy marked" shows 43 11 "◎ A2.TXT"
  press D "the deletion prompt" prompt_shown
}

# apply_sgr PARAMS: the colours fg and bg of the caller after "\e[PARAMS m".
apply_sgr() {
  local -a ps
  local i p n sgr j
  IFS=';' read -ra ps <<<"${1:-0}"
  [ ${#ps[@]} -eq 0 ] && ps=(0)
  for ((i = 0; i < ${#ps[@]}; i++)); do
    p=$((10#${ps[i]:-0}))
    case $p in
      0) fg=39 bg=49 ;;
      3[0-79]) fg=$p ;;
      9[0-7]) fg=$((p - 60)) ;;
      4[0-79]) bg=$p ;;
      10[0-7]) bg=$((p - 60)) ;;
      38 | 48)
        n=4 sgr=$p
        [ "${ps[i + 1]:-}" = 5 ] && n=2
        for ((j = 1; j <= n; j++)); do sgr+=";$((10#${ps[i + j]:-0}))"; done
        if [ "$p" = 38 ]; then fg=$sgr; else bg=$sgr; fi
        ((i += n))
        ;;
    esac
  done
}

# row_colours ROW: the colours of a pane row in FG and BG, one entry per
# column (1-based) as SGR codes: 30-37, 38;5;N, 38;2;R;G;B or 39 (the
# terminal's default) for the text, 40-47, 48;5;N, 48;2;R;G;B or 49 for the
# background; a wide character's second cell has its first cell's.
row_colours() {
  local capture line params final ch cp column=1 fg=39 bg=49
  capture=$(tm capture-pane -p -e -N -t "$SESSION")
  # tmux writes a colour once, and it holds on the lines that follow.
  while IFS= read -r params; do
    apply_sgr "$params"
  done < <(printf '%s\n' "$capture" | head -n $(($1 - 1)) | grep -o $'\e\\[[0-9;]*m' | sed 's/^.\[//; s/m$//')
  line=$(printf '%s\n' "$capture" | sed -n "${1}p")
  FG=()
  BG=()
  while [ -n "$line" ]; do
    if [ "${line:0:2}" = $'\e[' ]; then
      line=${line:2}
      params=${line%%[!0-9;]*}
      final=${line:${#params}:1}
      line=${line:${#params}+1}
      [ "$final" = m ] && apply_sgr "$params"
      continue
    fi
    ch=${line:0:1}
    line=${line:1}
    printf -v cp '%d' "'$ch"
    FG[column]=$fg
    BG[column]=$bg
    if is_wide "$cp"; then
      FG[column + 1]=$fg
      BG[column + 1]=$bg
      ((column += 2))
    else
      ((column += 1))
    fi
  done
  # Cells left out at the end of a line have the terminal's defaults.
  for ((; column <= 80; column++)); do
    FG[column]=39
    BG[column]=49
  done
}

# colours_are COLUMN ROW WIDTH FG BG: every one of those cells has these
# colours ("-" for either: not looked at). Otherwise MISMATCH tells the
# first cell that differs.
colours_are() {
  local c
  row_colours "$2"
  for ((c = $1; c < $1 + $3; c++)); do
    if { [ "$4" != - ] && [ "${FG[c]}" != "$4" ]; } || { [ "$5" != - ] && [ "${BG[c]}" != "$5" ]; }; then
      MISMATCH="column $c of row $2 is fg ${FG[c]} bg ${BG[c]}"
      return 1
    fi
  done
}

# expect_colours COLUMN ROW WIDTH FG BG WHAT: waits until those cells have
# these colours; fails with WHAT and the cell that differs.
expect_colours() {
  local deadline=$((SECONDS + DEADLINE_SECONDS))
  until colours_are "$1" "$2" "$3" "$4" "$5"; do
    [ "$SECONDS" -ge "$deadline" ] &&
      fail "$6: columns $1-$(($1 + $3 - 1)) of row $2 should be fg $4 bg $5, but $MISMATCH"
    sleep 0.02
  done
}
