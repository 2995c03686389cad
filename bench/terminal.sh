#!/usr/bin/env bash
# The whole-drive cross search as a user runs it, in a real terminal (tmux at
# 80 x 25, with the build/futago that `make run` builds): the shared
# whole_drive_tmux.sh marks every directory of both sides of the tree and
# wide fixtures and times G to the result screen. Prints, for each fixture,
# the median of the runs and the runs.
#
#   bench/terminal.sh [RUNS]    (default 3)
#
# Settings (environment):
#   FUTAGO_BENCH_DIR  the shared benchmark scripts (default: ../shared/bench
#                     beside the repository)
#   FUTAGO_FIXTURES   where the fixtures live (default: /tmp/dupbench/fx; tree
#                     and wide are made when missing)
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${FUTAGO_BENCH_DIR:-$REPO/../shared/bench}
FIXTURES=${FUTAGO_FIXTURES:-/tmp/dupbench/fx}
RUNS=${1:-3}

for script in make_fixtures.sh whole_drive_tmux.sh; do
  [[ -x $BENCH_DIR/$script ]] || { echo "bench/terminal.sh: $BENCH_DIR/$script not found (set FUTAGO_BENCH_DIR)" >&2; exit 2; }
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "bench/terminal.sh: RUNS must be a positive number, not '$RUNS'" >&2; exit 2; }

# The build of `make run`, brought up to date so that the figures are never
# those of an older program.
[[ -f $REPO/build/CMakeCache.txt ]] || cmake -S "$REPO" -B "$REPO/build" > /dev/null
cmake --build "$REPO/build" --target futago -j 6 > /dev/null

echo "$(date -u +%F), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for fx in tree wide; do
  [[ -f $FIXTURES/$fx/expected.txt ]] || "$BENCH_DIR/make_fixtures.sh" "$FIXTURES" "$fx" >&2
  runs=()
  for ((r = 1; r <= RUNS; r++)); do
    line=$("$BENCH_DIR/whole_drive_tmux.sh" "$REPO/build/futago" "$FIXTURES/$fx/src" "$FIXTURES/$fx/dst")
    seconds=${line##*: }
    runs+=("$(printf '%.2f' "${seconds% s}")")
  done
  median=$(printf '%s\n' "${runs[@]}" | sort -n | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
  echo "$fx: median $median s (runs: ${runs[*]})"
done
