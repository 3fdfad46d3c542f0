#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need, only
# those that are missing. Uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglfw3-dev libglew-dev libglm-dev libbullet-dev libassimp-dev libdevil-dev
  libgtest-dev libbenchmark-dev
  libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth xdotool x11-utils imagemagick
  desktop-file-utils dpkg-dev man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
