#!/bin/sh
# Sees that the Debian packages of the groups named in packages.txt are
# installed. The missing ones are installed with apt-get when that is
# allowed (as root, or through sudo without a password); otherwise one line
# gives the command to run, and the status is 1. When all are there, it
# asks dpkg-query once and says nothing.
#   tools/packages.sh GROUP...
set -eu
case $0 in */*) list=${0%/*}/packages.txt ;; *) list=packages.txt ;; esac
[ $# -gt 0 ] || { echo "usage: $0 GROUP..." >&2; exit 2; }

wanted=""
for group in "$@"; do
  found=""
  while read -r name packages; do
    [ "$name" = "$group:" ] && { wanted="$wanted $packages"; found=1; }
  done <"$list"
  [ -n "$found" ] || { echo "$0: no group $group in $list" >&2; exit 2; }
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "$0: no dpkg-query, so the packages needed are not checked:$wanted" >&2
  exit 0
fi
# Unknown packages are reported on stderr and make dpkg-query fail; they
# are simply missing here.
installed="
$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' $wanted 2>/dev/null || :)
"
missing=""
for package in $wanted; do
  case $installed in
    *"
installed $package
"*) ;;
    *) missing="$missing $package" ;;
  esac
done
[ -n "$missing" ] || exit 0
missing=${missing# }

if [ "$(id -u)" = 0 ]; then
  as=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as="sudo -n"
else
  command -v sudo >/dev/null 2>&1 && run="run: sudo" || run="run as root:"
  echo "futago needs the packages $missing; to install them, $run apt-get install --no-install-recommends $missing" >&2
  exit 1
fi
echo "futago needs the packages $missing; installing them" >&2
$as env DEBIAN_FRONTEND=noninteractive apt-get update
$as env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
