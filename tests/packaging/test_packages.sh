#!/bin/bash
# tools/packages.sh on stand-ins for dpkg-query, id, sudo and apt-get: what
# is missing is installed when that is allowed, otherwise one line gives the
# command and the status is 1; with everything there nothing is installed
# and nothing said. make run and make test stop before building when it
# fails.
set -u
SOURCE=${1:?usage: $0 source-dir}
CHECK=$SOURCE/tools/packages.sh
WORK=$(mktemp -d "${TMPDIR:-/tmp}/futago-packages.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAKE=$WORK/bin
mkdir "$FAKE"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every package of the groups, from the list itself.
all=$(sed -n 's/^[a-z]*: //p' "$SOURCE/tools/packages.txt" | tr '\n' ' ')

# The stand-ins log each call to $WORK/log. dpkg-query knows the packages
# named in $WORK/installed, as installed, and no other, as on a fresh
# machine; apt-get install adds to them.
cat >"$FAKE/dpkg-query" <<FAKE
#!/bin/sh
printf "%s\\n" "dpkg-query \$*" >>"$WORK/log"
[ "\$1 \$2" = '-W -f=\${db:Status-Status} \${Package}\n' ] || { echo "unexpected arguments" >&2; exit 2; }
shift 2
status=0
for p in "\$@"; do
  case " \$(cat "$WORK/installed") " in
    *" \$p "*) echo "installed \$p" ;;
    *) echo "dpkg-query: no packages found matching \$p" >&2; status=1 ;;
  esac
done
exit \$status
FAKE
cat >"$FAKE/apt-get" <<FAKE
#!/bin/sh
echo "\${AS:-}apt-get \$* (DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-})" >>"$WORK/log"
[ "\$1" = install ] && { shift 3; printf ' %s' "\$*" >>"$WORK/installed"; }
exit 0
FAKE
cat >"$FAKE/id" <<FAKE
#!/bin/sh
[ "\$1" = -u ] && cat "$WORK/uid"
FAKE
# sudo -n: allowed when $WORK/sudo-allowed exists.
cat >"$FAKE/sudo" <<FAKE
#!/bin/sh
[ "\$1" = -n ] && shift
[ -e "$WORK/sudo-allowed" ] || exit 1
AS="sudo " exec "\$@"
FAKE
chmod +x "$FAKE"/*
for tool in cat env true; do ln -s "$(type -P $tool)" "$FAKE/$tool"; done

# setup UID SUDO MISSING...: a user of that id, sudo allowed, refusing or
# absent, and every listed package installed but the MISSING ones.
setup() {
  echo "$1" >"$WORK/uid"
  rm -f "$WORK/sudo-allowed" "$WORK/log"
  touch "$WORK/log"
  case $2 in
    allowed) touch "$WORK/sudo-allowed" && chmod +x "$FAKE/sudo" ;;
    refusing) chmod +x "$FAKE/sudo" ;;
    absent) chmod -x "$FAKE/sudo" ;;
  esac
  shift 2
  local p kept=""
  for p in $all; do [[ " $* " == *" $p "* ]] || kept+="$p "; done
  printf '%s' "$kept" >"$WORK/installed"
}

# check GROUP...: runs the check with the stand-ins alone on PATH; its
# status, stderr and the calls made go to STATUS, ERR and CALLS.
check() {
  PATH=$FAKE "$CHECK" "$@" >"$WORK/out" 2>"$WORK/err"
  STATUS=$?
  ERR=$(cat "$WORK/err")
  CALLS=$(cat "$WORK/log")
  [ -s "$WORK/out" ] && fail "$*: printed on stdout: $(cat "$WORK/out")"
  return 0
}

# Everything there: one query, nothing installed, nothing said, whoever runs it.
for user in 0 1000; do
  setup "$user" refusing
  check program tests fuzz
  [ "$STATUS" = 0 ] && [ -z "$ERR" ] || fail "all present, uid $user: status $STATUS, said: $ERR"
  [ "$(grep -c . "$WORK/log")" = 1 ] && [[ $CALLS == "dpkg-query -W "* ]] ||
    fail "all present, uid $user: calls: $CALLS"
  for p in $all; do [[ $CALLS == *" $p"* ]] || fail "$p was not queried: $CALLS"; done
done

# The program's group leaves out what only the tests need.
setup 1000 refusing tmux libgtest-dev
check program
[ "$STATUS" = 0 ] && [ -z "$ERR" ] || fail "program with the tests' packages missing: status $STATUS, said: $ERR"

# Missing packages installed where allowed: root, or sudo -n.
# uid|sudo|calls expected (besides the query)
for case in "0|absent|" "1000|allowed|sudo "; do
  IFS='|' read -r user sudo as <<<"$case"
  setup "$user" "$sudo" cmake tmux
  check program tests
  expected="${as}apt-get update (DEBIAN_FRONTEND=noninteractive)
${as}apt-get install -y --no-install-recommends cmake tmux (DEBIAN_FRONTEND=noninteractive)"
  [ "$STATUS" = 0 ] || fail "uid $user, sudo $sudo: status $STATUS ($ERR)"
  [ "$(sed 1d "$WORK/log")" = "$expected" ] || fail "uid $user, sudo $sudo: calls: $CALLS"
  check program tests
  [ "$STATUS" = 0 ] && [ "$(grep -c apt-get "$WORK/log")" = 2 ] ||
    fail "uid $user, sudo $sudo: installed again: $CALLS"
done

# Not allowed: one line with the command to run, status 1, nothing installed.
# sudo|the line
for case in "refusing|run: sudo apt-get" "absent|run as root: apt-get"; do
  IFS='|' read -r sudo run <<<"$case"
  setup 1000 "$sudo" g++ groff-base
  check program tests
  [ "$STATUS" = 1 ] || fail "sudo $sudo: status $STATUS"
  [ "$ERR" = "futago needs the packages g++ groff-base; to install them, $run install --no-install-recommends g++ groff-base" ] ||
    fail "sudo $sudo: said: $ERR"
  [[ $CALLS == *apt-get* ]] && fail "sudo $sudo: installed: $CALLS"
done

# Not a Debian system: nothing to ask, so nothing checked.
setup 1000 refusing cmake
mv "$FAKE/dpkg-query" "$WORK/dpkg-query"
check program
[ "$STATUS" = 0 ] && [ -z "$CALLS" ] && [[ $ERR == *"not checked"* ]] || fail "no dpkg-query: status $STATUS, said: $ERR"
mv "$WORK/dpkg-query" "$FAKE/dpkg-query"

check program nonsense
[ "$STATUS" = 2 ] && [[ $ERR == *"no group nonsense"* ]] || fail "an unknown group: status $STATUS, said: $ERR"

# make run and make test stop at the refusal, before cmake (a stand-in
# here too) is called.
printf '#!/bin/sh\necho "cmake $*" >>"%s/log"\nexit 1\n' "$WORK" >"$FAKE/cmake"
chmod +x "$FAKE/cmake"
for target in run test; do
  setup 1000 refusing cmake
  PATH=$FAKE:$PATH make -s -C "$SOURCE" "$target" BUILD="$WORK/build" >"$WORK/out" 2>&1 &&
    fail "make $target went on: $(cat "$WORK/out")"
  grep -q "^futago needs the packages cmake; to install them, run: sudo apt-get install" "$WORK/out" ||
    fail "make $target said: $(cat "$WORK/out")"
  grep -q "^cmake" "$WORK/log" && fail "make $target went on to $(grep "^cmake" "$WORK/log")"
done
echo PASS
