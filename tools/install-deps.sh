#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need, only
# those that are missing, and says what it installs. Uses sudo when not root.
# Every way it can fail ends with one line on standard error that says what
# failed and what to do.
#
#   tools/install-deps.sh            install what is missing
#   tools/install-deps.sh --list     print the package list, one line
set -euo pipefail

packages=(
  build-essential cmake pkg-config file
  libglfw3-dev libglew-dev libglm-dev libbullet-dev libassimp-dev libdevil-dev
  libopenal-dev libsndfile1-dev libasound2-dev
  libgtest-dev libgmock-dev clang-format
  clang libclang-rt-dev
  libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth xdotool x11-utils imagemagick
  desktop-file-utils dpkg-dev man-db lintian appstream
)

# Per release: Debian 13's GLFW 3.4 has a Wayland back end, tried against
# weston's headless compositor.
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
case "$release" in
  bookworm | "") ;;
  *) packages+=(weston) ;;
esac

if [ "${1:-}" = "--list" ]; then
  echo "${packages[*]}"
  exit 0
fi

fail() {
  echo "install-deps: $*" >&2
  exit 1
}

command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 ||
  fail "this is not a Debian system with apt (no dpkg-query or apt-get); install by hand the equivalents of: ${packages[*]}"

# One query for all of them: the scripts call this on every run. dpkg-query
# exits 1 when any package is unknown, which is the normal case on a new
# machine, so its status says nothing here; its output does.
status=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
installed=" $(awk '/ install ok installed$/ {sub(/:.*/, "", $1); printf "%s ", $1}' <<<"$status") "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 ||
    fail "missing packages and not root, with no sudo to install them; as root run: $line"
  sudo=(sudo)
fi

echo "install-deps: installing ${#missing[@]} missing packages: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1; then
    tail -n 15 "$log" >&2
    fail "'$*' failed (its last lines above); mend that, or run as root: $line"
  fi
}
run apt-get update -qq
run apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
