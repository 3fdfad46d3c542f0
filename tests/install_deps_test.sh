#!/usr/bin/env bash
# tools/install-deps.sh's logic with stand-ins for dpkg-query, apt-get, sudo
# and id (tests/install_deps/): no root, no network, no packages touched.
# Each case gives the stand-ins a machine and checks what the script installed,
# printed and returned.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../tools/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

# A PATH with the stand-ins and only the plain tools the script needs, so
# that the machine's own sudo, dpkg-query and apt-get are out of reach.
mkdir -p "$work/bin"
for tool in bash env awk grep mktemp tail rm cat sed; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
for standIn in dpkg-query apt-get id; do ln -s "$here/install_deps/$standIn" "$work/bin/$standIn"; done

all=$("$script" --list)
read -r -a packages <<<"$all"

# check NAME CONDITION MESSAGE
check() {
  if eval "$2"; then
    passed=$((passed + 1))
  else
    echo "FAIL $1: $3" >&2
    echo "  exit $code; stdout: $(cat "$work/out")" >&2
    echo "  stderr: $(cat "$work/err")" >&2
    echo "  calls: $(tr '\n' '|' <"$work/log")" >&2
    failures=$((failures + 1))
  fi
}

# run INSTALLED_PACKAGES UID WITH_SUDO [APT_FAILS]
run() {
  printf '%s\n' $1 >"$work/installed"
  : >"$work/log"
  rm -f "$work/bin/sudo"
  [ "$3" = sudo ] && ln -s "$here/install_deps/sudo" "$work/bin/sudo"
  code=0
  env -i PATH="$work/bin" FAKE_INSTALLED="$work/installed" FAKE_LOG="$work/log" FAKE_UID="$2" \
    FAKE_APT_FAILS="${4:-}" bash "$script" >"$work/out" 2>"$work/err" || code=$?
}

missing="libgmock-dev xvfb file"
present=$(printf '%s\n' "${packages[@]}" | grep -vxF -e libgmock-dev -e xvfb -e file | tr '\n' ' ')
# The order of the list, as the script asks apt-get for them.
expected=$(printf '%s\n' "${packages[@]}" | grep -xF -e libgmock-dev -e xvfb -e file | tr '\n' ' ')
expected=${expected% }

run "$all" 1000 nosudo
check all-present '[ $code -eq 0 ] && [ ! -s "$work/log" ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ]' \
  "nothing is missing: nothing installed, nothing printed, exit 0"

run "$present" 0 nosudo
check missing-as-root '[ $code -eq 0 ]' "exit 0 after installing"
check missing-as-root 'grep -qx "apt-get update -qq" "$work/log"' "apt-get update runs"
check missing-as-root 'grep -qx "apt-get install -y -qq --no-install-recommends $expected" "$work/log"' \
  "apt-get install gets exactly the missing packages ($expected)"
check missing-as-root '! grep -qx sudo "$work/log"' "root needs no sudo"
check missing-as-root 'grep -q "installing 3 missing packages: $expected" "$work/out"' "says what it installs"

run "" 0 nosudo
check nothing-installed 'grep -qx "apt-get install -y -qq --no-install-recommends ${packages[*]}" "$work/log"' \
  "a new machine gets the whole list"

run "$present" 1000 sudo
check not-root-with-sudo '[ $code -eq 0 ] && [ "$(grep -c -x sudo "$work/log")" -eq 2 ]' \
  "not root: both apt-get calls go through sudo"
check not-root-with-sudo 'grep -qx "apt-get install -y -qq --no-install-recommends $expected" "$work/log"' \
  "through sudo, still exactly the missing packages"

run "$present" 1000 nosudo
check not-root-no-sudo '[ $code -ne 0 ] && [ ! -s "$work/log" ]' "fails without calling apt-get"
check not-root-no-sudo 'grep -q "apt-get install -y --no-install-recommends $expected" "$work/err"' \
  "prints the line to run as root"

run "$present" 0 nosudo libgmock-dev
check apt-fails '[ $code -ne 0 ]' "a failing apt-get fails the script"
check apt-fails 'grep -q "E: Unable to locate package libgmock-dev" "$work/err"' "apt-get's own message is shown"
check apt-fails 'grep -q "^install-deps: .apt-get install.* failed" "$work/err"' "and one line says what failed"

echo "install-deps: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
