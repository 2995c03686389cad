#!/usr/bin/env bash
# Times futago's searches beside jdupes, fdupes, rmlint, rdfind and duff on
# the shared benchmark fixtures, in the same rounds, and checks every answer.
#
#   bench/peers.sh [peers.sh options: -r ROUNDS -f FIXTURES -t TOOLS -b ...]
#
# Settings (environment):
#   FUTAGO_BENCH_DIR  the shared benchmark scripts (default: ../shared/bench
#                     beside the repository)
#   FUTAGO_FIXTURES   where the fixtures live (default: /tmp/dupbench/fx; made
#                     when missing: about 2.7 GiB and 15 s)
#   FUTAGO_BUILD      the Release build holding futago_pairs (default:
#                     build-release in the repository; brought up to date)
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=${FUTAGO_BENCH_DIR:-$REPO/../shared/bench}
FIXTURES=${FUTAGO_FIXTURES:-/tmp/dupbench/fx}
BUILD=${FUTAGO_BUILD:-$REPO/build-release}

for script in make_fixtures.sh peers.sh; do
  [[ -x $BENCH_DIR/$script ]] || { echo "bench/peers.sh: $BENCH_DIR/$script not found (set FUTAGO_BENCH_DIR)" >&2; exit 2; }
done

# Built every time (nothing to do when it is up to date), so that the
# figures are never those of an older program.
[[ -f $BUILD/CMakeCache.txt ]] || cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" --target futago_pairs -j "$(nproc)" > /dev/null
BUILD=$(cd "$BUILD" && pwd)

for fx in unique samesize dups big groups; do
  if [[ ! -f $FIXTURES/$fx/expected.txt ]]; then
    "$BENCH_DIR/make_fixtures.sh" "$FIXTURES"
    break
  fi
done

# Equal directories (the one-directory fixture) make it the single-directory
# search.
exec "$BENCH_DIR/peers.sh" -d "$FIXTURES" -a "futago|$BUILD/futago_pairs {src} {dst}|pairs" "$@"
