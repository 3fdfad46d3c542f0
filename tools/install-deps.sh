#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need, only
# those that are missing. Uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglfw3-dev libglew-dev libglm-dev libbullet-dev libassimp-dev libdevil-dev
  libgtest-dev clang-format
  libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth xdotool x11-utils imagemagick
  desktop-file-utils dpkg-dev man-db
)

# One query for all of them: the scripts call this on every run.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ {sub(/:.*/, "", $1); printf "%s ", $1}') "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
