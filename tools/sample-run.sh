#!/bin/sh
# `make run`: a fresh sample tree, then futago started at its root.
set -eu
futago=$(realpath "${1:?usage: sample-run.sh FUTAGO}")
here=$(dirname "$0")
sample=$(dirname "$futago")/sample
"$here/make-sample.sh" "$sample"
cd "$sample"
# A fresh machine (a container, say) may have no locale set at all; the
# sample then runs in C.UTF-8, which every glibc has.
if [ -z "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ]; then
  export LANG=C.UTF-8
fi
exec "$futago"
