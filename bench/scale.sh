#!/usr/bin/env bash
# How the cross search grows with the directories marked: futago beside
# jdupes, fdupes, rdfind, duff and rmlint (all with their recursive walk) on
# generated trees of 1, 16, 64, 256 and 1000 directories a side, timed in the
# same rounds by the shared peers.sh, every answer checked; prints a markdown
# table of median milliseconds.
#
#   bench/scale.sh [ROUNDS]    (default 9)
#
# Each side of a tree holds its directories (the side's root and d0001,
# d0002, ...) of 4 files each. One dst file in four is a copy of a distinct
# src file at another place, and nothing else is alike. The other files'
# sizes are drawn between 1 KiB and 9 KiB from twice as many values as a side
# has files, so that at every scale about two in five of them share their
# size with files on the other side, in other directories. The trees come
# from a fixed seed (Python 3.9 or later), so they are the same on every run.
#
# Settings (environment):
#   FUTAGO_BENCH_DIR  the shared benchmark scripts (default: ../shared/bench
#                     beside the repository)
#   FUTAGO_SCALE_DIR  where the trees are made afresh (default:
#                     /tmp/futago-scale; about 80 MiB)
#   FUTAGO_BUILD      the Release build holding futago_pairs (default:
#                     build-release in the repository; brought up to date)
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${FUTAGO_BENCH_DIR:-$REPO/../shared/bench}
SCALE=${FUTAGO_SCALE_DIR:-/tmp/futago-scale}
BUILD=${FUTAGO_BUILD:-$REPO/build-release}
DIRS=(1 16 64 256 1000)
PER_DIR=4
TOOLS=futago,jdupes,fdupes,rdfind,duff,rmlint,min-read
ROUNDS=${1:-9}

[[ -x $BENCH_DIR/peers.sh ]] || { echo "bench/scale.sh: $BENCH_DIR/peers.sh not found (set FUTAGO_BENCH_DIR)" >&2; exit 2; }
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "bench/scale.sh: ROUNDS must be a positive number, not '$ROUNDS'" >&2; exit 2; }

# Built every time (nothing to do when it is up to date), so that the
# figures are never those of an older program.
[[ -f $BUILD/CMakeCache.txt ]] || cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" --target futago_pairs -j 6 > /dev/null
BUILD=$(cd "$BUILD" && pwd)

# make_tree DIR N: DIR/{src,dst} with N directories a side, and
# DIR/expected.txt, one copy a line, as peers.sh checks it.
make_tree() {
  rm -rf "$1"
  python3 - "$1" "$2" "$PER_DIR" <<'EOF'
import os, random, sys

root, dirs, per_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(dirs)

count = dirs * per_dir
# Twice as many sizes as a side has files, whatever the number of
# directories, so that the share of files of a shared size stays the same.
values = 2 * count
step = 8192 // values

def size():
    return 1024 + step * rng.randrange(values)

def place(side, i):
    d, f = divmod(i, per_dir)
    return os.path.join(side, f"d{d:04d}" if d else "", f"f{f}")

src = [rng.randbytes(size()) for _ in range(count)]
copy_of = dict(zip(rng.sample(range(count), dirs), rng.sample(range(count), dirs)))
dst = [src[copy_of[i]] if i in copy_of else rng.randbytes(size()) for i in range(count)]
for side, bodies in (("src", src), ("dst", dst)):
    for i, body in enumerate(bodies):
        path = os.path.join(root, place(side, i))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(body)
with open(os.path.join(root, "expected.txt"), "w") as f:
    for d, s in sorted(copy_of.items()):
        f.write(f"{place('src', s)} {place('dst', d)}\n")
EOF
}

fixtures=()
for n in "${DIRS[@]}"; do
  make_tree "$SCALE/dirs-$n" "$n"
  fixtures+=("dirs-$n")
done

out=$(mktemp -d /tmp/futago-scale-run.XXXXXX)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$BENCH_DIR/peers.sh" -d "$SCALE" -o "$out" -r "$ROUNDS" -f "$(IFS=,; echo "${fixtures[*]}")" -t "$TOOLS" \
  -a "futago|$BUILD/futago_pairs {src} {dst}|pairs" >&2
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "$(date -u +%F), $(nproc) cores, load average $load_before before and $load_after after; median ms (raw figures: $out/results.tsv)"
echo
# One row per tree, one column per tool; a wrong answer is marked, and the
# ratio is to the fastest peer that answered correctly.
awk -F'\t' -v tools="$TOOLS" -v per_dir="$PER_DIR" '
  NR == 1 { next }
  {
    if (!($1 in seen)) { seen[$1] = 1; rows[++nrows] = $1 }
    ms[$1, $2] = $3 * 1000
    ok[$1, $2] = $10 == "OK" || $10 == "-"
  }
  END {
    ncols = split(tools, col, ",")
    head = "| directories a side | files a side |"; rule = "| --- | --- |"
    for (c = 1; c <= ncols; c++) { head = head " " col[c] " |"; rule = rule " --- |" }
    print head " futago / fastest peer |"; print rule " --- |"
    for (r = 1; r <= nrows; r++) {
      fx = rows[r]; n = substr(fx, 6)
      line = "| " n " | " per_dir * n " |"; best = ""
      for (c = 1; c <= ncols; c++) {
        t = col[c]
        line = line sprintf(" %.1f%s |", ms[fx, t], ok[fx, t] ? "" : " (wrong)")
        if (t != "futago" && t != "min-read" && ok[fx, t] && (best == "" || ms[fx, t] < ms[fx, best])) best = t
      }
      print line (best == "" ? " no peer answered correctly |" : sprintf(" %.2f (%s) |", ms[fx, "futago"] / ms[fx, best], best))
    }
  }' "$out/results.tsv"
