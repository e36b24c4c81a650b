#!/usr/bin/env bash
# The Debian package: its contents, its dependencies and lintian; then, where installing it
# cannot harm the machine (CI, or a throw-away root), installed with apt-get, started through its
# desktop entry under X, screenshotted, and removed without a trace.
#
#   bash tests/packaging/deb_package.sh [PACKAGE.deb]
#
# Without a package it builds one (scripts/package-deb.sh). The screenshot of the installed program
# lands in build/artifacts/deb_installed_window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=${1:-$(bash "$root/scripts/package-deb.sh" | tail -1)}
deb=$(realpath "$deb")
artifacts=$root/build/artifacts
mkdir -p "$artifacts"
fail() {
  echo "FAIL: deb_package: $*" >&2
  exit 1
}
version=$(sed -n 's/^project(mapswitch VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

# The package carries the project's version and what a desktop needs.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/mapswitch /usr/bin/mapswitch-dl /usr/share/applications/mapswitch.desktop \
    /usr/share/metainfo/mapswitch.metainfo.xml /usr/share/icons/hicolor/48x48/apps/mapswitch.png \
    /usr/share/icons/hicolor/256x256/apps/mapswitch.png /usr/share/doc/mapswitch/copyright \
    /usr/share/man/man1/mapswitch.1.gz /usr/share/man/man1/mapswitch-dl.1.gz; do
  grep -qx "$path" <<<"$contents" || fail "$path is not in the package"
done

# Every library the programs load directly comes from a package that Depends names, so that
# apt-get brings it onto a machine that lacks it.
unpacked=$(mktemp -d /tmp/mapswitch-deb-XXXXXX)
cleanup_unpacked() { rm -rf "$unpacked"; }
trap cleanup_unpacked EXIT
dpkg-deb -x "$deb" "$unpacked"
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | awk '{print $1}')
owner_of() {  # the package that holds a file, through the links that lead to it
  dpkg -S "$1" 2>/dev/null || dpkg -S "$(realpath "$1")" 2>/dev/null || return 1
}
for program in "$unpacked"/usr/bin/*; do
  for library in $(objdump -p "$program" | awk '/NEEDED/ {print $2}'); do
    path=$(ldd "$program" | awk -v l="$library" '$1 == l {print $3}')
    [ -n "$path" ] || fail "${program##*/} needs $library, which is not found here"
    owner=$(owner_of "$path" | head -1 | cut -d: -f1) || fail "no package holds $path"
    grep -qx "$owner" <<<"$depends" || fail "${program##*/} needs $library of $owner, which Depends leaves out"
  done
done

# lintian: no errors (warnings are printed).
lintian_output=$(lintian --fail-on error "$deb" 2>&1) || { echo "$lintian_output" >&2; fail "lintian reports errors"; }
echo "$lintian_output"

# Installing changes the machine: only in CI or in a root that is thrown away afterwards.
if [ "${CI:-}" != true ] && [ "${MAPSWITCH_THROWAWAY_ROOT:-}" != 1 ]; then
  echo "deb_package: contents, dependencies and lintian checked; install, start and removal are" \
    "left to CI or a throw-away root (CI=true or MAPSWITCH_THROWAWAY_ROOT=1)"
  exit 0
fi
[ "$(id -u)" = 0 ] || fail "installing needs root"
dpkg -s mapswitch >/dev/null 2>&1 && fail "mapswitch is installed already; the test would remove it"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb" >/tmp/mapswitch-deb-install.log 2>&1 ||
  { tail -20 /tmp/mapswitch-deb-install.log >&2; fail "apt-get install failed"; }
installed=$(dpkg -L mapswitch)
[ "$(mapswitch-dl --version)" = "mapswitch-dl $version" ] || fail "mapswitch-dl --version: $(mapswitch-dl --version)"

# A player is no administrator: the program runs as a plain user, whose data folder receives its
# files, since /usr/bin is not theirs to write.
player=mapswitch-player
id "$player" >/dev/null 2>&1 || useradd --create-home "$player"
home=$(getent passwd "$player" | cut -d: -f6)
/usr/bin/python3 "$root/scripts/make_demo.py" "$home/demo"
chown -R "$player:" "$home/demo"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/mapswitch.desktop)
[ -n "$exec_line" ] || fail "the desktop entry has no Exec"
# Started as a desktop starts it: the Exec line run through the search path, from the home folder.
bash "$root/scripts/with-display.sh" bash -c '
  set -euo pipefail
  cd "$2"
  runuser -u "$1" -- env -i HOME="$2" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    WINEPREFIX="$2/demo/prefix" MAPSWITCH_PUBLISHER_HOST=127.0.0.1:9 $3 2>/tmp/mapswitch-deb-program.log &
  program=$!
  title="换景坊  溪石社-荣誉出品"
  for _ in $(seq 150); do
    xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable" && break
    sleep 0.1
  done
  xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable" ||
    { kill $program 2>/dev/null; cat /tmp/mapswitch-deb-program.log >&2
      echo "FAIL: deb_package: the installed program showed no window" >&2; exit 1; }
  # The desktop finds the entry, and so its icon, by the window class that the entry names.
  wm_class=$(sed -n "s/^StartupWMClass=//p" /usr/share/applications/mapswitch.desktop)
  xprop -name "$title" WM_CLASS | grep -q "\"$wm_class\"" ||
    { kill $program 2>/dev/null
      echo "FAIL: deb_package: the window class is not $wm_class, which the entry names: $(xprop -name "$title" WM_CLASS)" >&2
      exit 1; }
  sleep 0.5
  import -window root "$4"
  kill $program 2>/dev/null || true
  wait $program 2>/dev/null || true
' _ "$player" "$home" "$exec_line" "$artifacts/deb_installed_window.png"
[ -d "$home/.local/share/mapswitch/地图包" ] || fail "the installed program made no map pack folder in the player's data folder"

apt-get remove -y -q mapswitch >/tmp/mapswitch-deb-remove.log 2>&1 ||
  { tail -20 /tmp/mapswitch-deb-remove.log >&2; fail "apt-get remove failed"; }
while IFS= read -r path; do
  [ -e "$path" ] && [ ! -d "$path" ] && fail "$path is left after removal"
done <<<"$installed"
[ -e /usr/share/doc/mapswitch ] && fail "/usr/share/doc/mapswitch is left after removal"
for left in /usr/bin/地图包 /usr/bin/SkinH_EL.dll; do
  [ -e "$left" ] && fail "$left was written beside the program"
done
userdel --remove "$player" 2>/dev/null || true
echo "deb_package: all checks passed (screenshot: $artifacts/deb_installed_window.png)"
