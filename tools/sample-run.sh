#!/bin/sh
# `make run`: a fresh sample tree, then futago started at its root.
set -eu
futago=$(realpath "${1:?usage: sample-run.sh FUTAGO}")
here=$(dirname "$0")
sample=$(dirname "$futago")/sample
"$here/make-sample.sh" "$sample"
cd "$sample"
exec "$futago"
