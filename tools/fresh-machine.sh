#!/usr/bin/env bash
# The README's two commands on a machine that has never seen the project: a
# minimal Debian root made with mmdebstrap (no build tools, no libraries, no
# display), the current commit cloned into it, and inside it, as root through
# chroot, ./test.sh and then ./run.sh until the game's first frame (then
# Escape). A machine that already has the packages hides a missing install
# step; this one does not.
#
#   tools/fresh-machine.sh [--release bookworm|trixie] [--marked-homes] [--also COMMAND] [-- TEST_ARGUMENTS]
#
# --release: the Debian release of the root (bookworm unless given).
# --marked-homes: ./test.sh runs with XDG_CONFIG_HOME and XDG_DATA_HOME
#   pointing at folders that hold a marker file, as a desktop's would; they
#   must be byte for byte as they were afterwards (the tests never touch the
#   files of whoever runs them), else this fails.
# --also: a shell command run in the root's checkout after the game's first
#   frame (CI runs its soak there, on the build the tests made).
# TEST_ARGUMENTS go to ./test.sh (and so to ctest), e.g. -- -LE strict-gl.
#
# Needs root (it mounts and chroots; it uses sudo when not root) and the
# network to the Debian archive. The pristine root is kept as a tarball in
# ${XDG_CACHE_HOME:-~/.cache}/quillmere/ and made anew when missing or broken.
# Only committed work is tried: the root gets a clone of HEAD.
# Everything it starts is cleaned up on any exit: the processes whose root is
# the new tree, then the mounts, then the tree.
set -euo pipefail

fail() {
  echo "fresh-machine: $*" >&2
  exit 1
}

release=bookworm
also=""
marked=0
while [ $# -gt 0 ]; do
  case "$1" in
    --release) release=${2:-}; shift 2 ;;
    --marked-homes) marked=1; shift ;;
    --also) also=${2:-}; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument '$1'; usage: tools/fresh-machine.sh [--release bookworm|trixie] [--marked-homes] [--also COMMAND] [-- TEST_ARGUMENTS]" ;;
  esac
done
case "$release" in
  bookworm|trixie) ;;
  *) fail "release '$release' is not one the project is proven on; use bookworm (Debian 12) or trixie (Debian 13)" ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || fail "needs root to mount and chroot, and there is no sudo; run it as root"
  marking=()
  [ "$marked" = 1 ] && marking=(--marked-homes)
  exec sudo -E "$0" --release "$release" "${marking[@]}" ${also:+--also "$also"} -- "$@"
fi

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel) || fail "not inside the project's git checkout"
commit=$(git -C "$repo" rev-parse HEAD)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "fresh-machine: note: uncommitted changes are not tried, only commit ${commit:0:12}"

if ! command -v mmdebstrap >/dev/null 2>&1; then
  echo "fresh-machine: installing mmdebstrap"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap; } \
    >/dev/null 2>&1 || fail "could not install mmdebstrap with apt-get; install it by hand: apt-get install mmdebstrap"
fi

cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/quillmere
mkdir -p "$cache" || fail "cannot create the cache folder $cache"
tarball=$cache/fresh-root-$release.tar

start=$SECONDS
tree=""
mounts=()

# Ends what runs inside the tree (by PID: any process whose root is the tree),
# unmounts in reverse order and removes the tree, never crossing into a mount
# that is still there.
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  [ -n "$tree" ] || exit "$status"
  local signal pid
  for signal in TERM KILL; do
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$tree" ] && kill -s "$signal" "$pid" 2>/dev/null
    done
    [ "$signal" = TERM ] && sleep 2
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null ||
      echo "fresh-machine: could not unmount ${mounts[i]}" >&2
  done
  if findmnt -rn -o TARGET | grep -q "^$tree"; then
    echo "fresh-machine: mounts are left under $tree; not removing it (unmount them, then rm -rf it)" >&2
  else
    rm -rf --one-file-system "$tree"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The pristine root: a tarball that lists cleanly and holds a shell, else a
# new one.
if ! { [ -s "$tarball" ] && tar -tf "$tarball" ./usr/bin/bash >/dev/null 2>&1; }; then
  echo "fresh-machine: making a minimal Debian $release root with mmdebstrap (a few minutes)"
  log=$(mktemp)
  if ! mmdebstrap --variant=minbase --format=tar --include=ca-certificates,git,sudo "$release" "$tarball.new" \
    http://deb.debian.org/debian >"$log" 2>&1; then
    tail -n 15 "$log" >&2
    rm -f "$log" "$tarball.new"
    fail "mmdebstrap could not make a $release root (its last lines above): the machine needs the network to the Debian archive"
  fi
  rm -f "$log"
  mv "$tarball.new" "$tarball"
  echo "fresh-machine: root made in $((SECONDS - start)) s, kept in $tarball"
fi

tree=$(mktemp -d /var/tmp/quillmere-fresh-$release.XXXXXX)
tar -xf "$tarball" -C "$tree" || fail "cannot unpack $tarball"
cp /etc/resolv.conf "$tree/etc/resolv.conf" 2>/dev/null || true
git clone -q "$repo" "$tree/root/quillmere" || fail "cannot clone $repo into the root"
git -C "$tree/root/quillmere" checkout -q "$commit"

mountOne() {
  local target=$tree$2
  mkdir -p "$target"
  mount "${@:3}" "$1" "$target" || fail "cannot mount $1 on $target (this needs root and a machine that allows mounts)"
  mounts+=("$target")
}
mountOne /dev /dev --bind
mountOne /dev/pts /dev/pts --bind
mountOne proc /proc -t proc
mountOne sysfs /sys -t sysfs

# The root's own environment, as a new user's shell would have it; CI's flags
# go through.
inside() {
  chroot "$tree" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CI="${CI:-}" QUILLMERE_WERROR="${QUILLMERE_WERROR:-OFF}" \
    /bin/bash -c "cd /root/quillmere && $1" bash "${@:2}"
}

echo "fresh-machine: Debian $release root ready in $((SECONDS - start)) s"
step=$SECONDS
inside tools/install-deps.sh || fail "tools/install-deps.sh failed in the fresh $release root (output above)"
packages=$((SECONDS - step))
# The marked folders: each entry's kind, mode, size, time and name, and each
# file's checksum; anything a test made, changed or removed there (even a
# file made and removed again: the folder's time) changes the listing.
homes=/root/marked-homes
listing="cd $homes && find . -printf '%y %m %s %T@ %p\\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort"
testEnvironment=""
if [ "$marked" = 1 ]; then
  inside "mkdir -p $homes/config $homes/data && echo 'marker: the tests must leave this folder as it is' | tee $homes/config/marker $homes/data/marker >/dev/null" ||
    fail "cannot make the marked folders in the root"
  before=$(inside "$listing") || fail "cannot list the marked folders"
  testEnvironment="XDG_CONFIG_HOME=$homes/config XDG_DATA_HOME=$homes/data"
fi
echo "fresh-machine: ${testEnvironment:+$testEnvironment }./test.sh $*"
step=$SECONDS
inside "$testEnvironment ./test.sh \"\$@\"" "$@" || fail "./test.sh failed in the fresh $release root (output above)"
tests=$((SECONDS - step))
if [ "$marked" = 1 ]; then
  after=$(inside "$listing") || fail "cannot list the marked folders"
  if [ "$before" != "$after" ]; then
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "the tests changed the folders XDG_CONFIG_HOME and XDG_DATA_HOME named (before and after above)"
  fi
  echo "fresh-machine: XDG_CONFIG_HOME and XDG_DATA_HOME are as they were"
fi
step=$SECONDS
inside 'tools/first-frame.sh --shot /root/first-frame.png 800 600' ||
  fail "./run.sh 800 600 did not reach the game's first frame in the fresh $release root (output above)"
mkdir -p "$repo/shots" && cp "$tree/root/first-frame.png" "$repo/shots/first-frame-$release.png" 2>/dev/null || true
run=$((SECONDS - step))
if [ -n "$also" ]; then
  inside "$also" || fail "'$also' failed in the fresh $release root (output above)"
fi
echo "fresh-machine: Debian $release: packages $packages s; ./test.sh (build and tests) $tests s; ./run.sh to the first frame $run s; all $((SECONDS - start)) s"
