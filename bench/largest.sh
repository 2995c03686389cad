#!/usr/bin/env bash
# The largest searches futago allows, for their peak memory:
# - wide: 1023 directories a side in three levels of long names (aliases all
#   the way), five of them holding 2,046 files each, 10,000 of which are
#   copies across the sides;
# - deep: 1023 directories a side, each inside the one before, with 12-byte
#   names (the longest paths a drive may have), a file in each, every one
#   with its copy on the other side.
# Prints futago_pairs' line (pairs, time, peak memory) for each and checks
# the pairs.
#
#   bench/largest.sh     (trees in FUTAGO_LARGEST_DIR, default
#                         /tmp/futago-largest-job, about 250 MiB, and in
#                         FUTAGO_LARGEST_DIR-deep, made once)
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
DIR=${FUTAGO_LARGEST_DIR:-/tmp/futago-largest-job}
BUILD=${FUTAGO_BUILD:-$REPO/build-release}

[[ -f $BUILD/CMakeCache.txt ]] || cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" --target futago_pairs -j 4 > /dev/null

if [[ ! -f $DIR/done ]]; then
  rm -rf "$DIR"
  python3 - "$DIR" <<'PY'
import os, sys

root = sys.argv[1]
for side in ("src", "dst"):
    base = os.path.join(root, side)
    os.makedirs(base)
    leaves, count = [], 1
    for a in range(10):
        if count >= 1024 - 11:
            break
        pa = os.path.join(base, "Photographs from the year %04d" % (2000 + a))
        os.mkdir(pa)
        count += 1
        for b in range(10):
            if count >= 1024 - 1:
                break
            pb = os.path.join(pa, "Holiday album number %03d of that year" % b)
            os.mkdir(pb)
            count += 1
            for c in range(10):
                if count >= 1024:
                    break
                pc = os.path.join(pb, "Camera roll %03d imported from the phone" % c)
                os.mkdir(pc)
                count += 1
                leaves.append(pc)
    for i, d in enumerate(leaves[-5:]):
        for f in range(2046):
            k = i * 2046 + f
            line = ("copy %06d\n" % k) if k < 10000 else ("%s unique %06d\n" % (side, k))
            with open(os.path.join(d, "IMG_2019%04d_%06d_holiday.jpg" % (i, f)), "w") as out:
                out.write(line * 1000)
PY
  touch "$DIR/done"
fi

cd "$DIR"
pairs=$("$BUILD/futago_pairs" src dst | wc -l)
[[ $pairs -eq 10000 ]] || { echo "bench/largest.sh: $pairs pairs, not 10000" >&2; exit 1; }

DEEP=$DIR-deep
if [[ ! -f $DEEP/done ]]; then
  rm -rf "$DEEP"
  python3 - "$DEEP" <<'PY'
import os, sys

# Made a level at a time: the whole path is longer than one path may be.
top = sys.argv[1]
os.makedirs(top)
for side in ("src", "dst"):
    os.chdir(top)
    os.mkdir(side)
    os.chdir(side)
    for level in range(1, 1024):
        name = "CHN%05d.DIR" % level
        os.mkdir(name)
        os.chdir(name)
        with open("F%07d.TXT" % level, "w") as out:
            out.write("level %d\n" % level)
PY
  touch "$DEEP/done"
fi

cd "$DEEP"
pairs=$("$BUILD/futago_pairs" src dst | wc -l)
[[ $pairs -eq 1023 ]] || { echo "bench/largest.sh: $pairs pairs, not 1023" >&2; exit 1; }
