#!/usr/bin/env bash
# Runs a command of this checkout inside a fresh minimal Debian root, the way a new user's machine
# would run it: nothing installed but what debootstrap's minbase brings, so a missing install step
# fails here instead of hiding behind packages someone installed by hand.
#
#   bash scripts/fresh-root.sh                      # the README's test command
#   bash scripts/fresh-root.sh bash scripts/demo.sh # any other command, run from the checkout
#
# Needs root. The pristine root is built once with debootstrap from this machine's own apt sources
# and kept (MAPSWITCH_ROOT_CACHE, default /var/tmp/mapswitch-root-base); every run works on a
# throw-away layer over it, with this machine's apt package cache bound in so that packages are
# downloaded once. The checkout is cloned into the root (committed state only, as CI sees it);
# build/artifacts/ comes back out. Exit status: that of the command.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
command=("$@")
((${#command[@]})) || command=(bash scripts/test.sh)
base=${MAPSWITCH_ROOT_CACHE:-/var/tmp/mapswitch-root-base}
[ "$(id -u)" = 0 ] || { echo "fresh-root: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }

build_base() {
  command -v debootstrap >/dev/null ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null; }
  local codename mirror partial="$base.partial"
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # The mirror this machine's apt already uses for the release's main component; a machine whose
  # package lists were never fetched names none until they are.
  find_mirror() { apt-cache policy | awk -v s="$codename/main" '$3 == s && !found {print $2; found = 1}'; }
  mirror=$(find_mirror)
  [ -n "$mirror" ] || { apt-get update -qq && mirror=$(find_mirror); }
  [ -n "$mirror" ] || { echo "fresh-root: no Debian mirror for $codename/main in apt's sources" >&2; exit 2; }
  echo "fresh-root: building a minimal Debian $codename root in $base (once)"
  rm -rf --one-file-system "$partial"
  debootstrap --variant=minbase "$codename" "$partial" "$mirror" >"$partial.log" 2>&1 ||
    { tail -20 "$partial.log" >&2; exit 2; }
  mv "$partial" "$base"
}

# One run at a time builds the base; the runs themselves share nothing but the package cache.
exec 9>"$base.lock"
flock 9
[ -x "$base/bin/bash" ] || build_base
flock -u 9

work=$(mktemp -d /var/tmp/mapswitch-root.XXXXXX)
root=$work/root
mounted=()
cleanup() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount -R "${mounted[index]}" 2>/dev/null || umount -lR "${mounted[index]}" 2>/dev/null || true
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_at() {  # mount_at TARGET MOUNT-ARGS...
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

# A copy-on-write layer keeps the base pristine at no copying cost; where overlays are not
# allowed, a plain copy does the same job more slowly.
mkdir -p "$work/upper" "$work/scratch" "$root"
if ! mount_at "$root" -t overlay overlay \
    -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/scratch" 2>/dev/null; then
  cp -a "$base/." "$root/"
fi
mount_at "$root/proc" -t proc proc
mount_at "$root/sys" --rbind /sys
mount_at "$root/dev" --rbind /dev
mount_at "$root/tmp" -t tmpfs tmpfs
mkdir -p /var/cache/apt/archives/partial
mount_at "$root/var/cache/apt/archives" --bind /var/cache/apt/archives
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

git clone -q "$checkout" "$root/project"

echo "fresh-root: running '${command[*]}' in a fresh Debian root"
set +e
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI="${CI:-}" MAPSWITCH_THROWAWAY_ROOT=1 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /project && "$@"' fresh-root "${command[@]}"
status=$?
set -e
if [ -d "$root/project/build/artifacts" ]; then
  mkdir -p "$checkout/build/artifacts"
  cp -a "$root/project/build/artifacts/." "$checkout/build/artifacts/"
fi
echo "fresh-root: '${command[*]}' exited $status"
exit $status
