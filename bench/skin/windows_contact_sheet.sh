# A contact sheet of the 33 skins on Windows: the skin library's test window (a push button, a
# label, a group frame with a progress bar, a status bar) under Wine in each skin, side by side
# with the windows' own look. Not a test: a picture for people.
# Usage: windows_contact_sheet.sh BUILD-WIN64 OUTPUT.png (needs an X display: run it through
# scripts/with-display.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd) output=$2
program=$build/tests/windows/skinned_controls_window.exe
library=$build/skin/SkinH_EL.dll
work=$(mktemp -d /tmp/mapswitch-winsheet-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tiles"
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

shoot() {  # shoot LABEL [SKIN]: LABEL sorts the pictures, "own" first
  local label=$1 report=$work/report
  shift
  local skin=()
  [ $# -eq 0 ] || skin=("$(windows_path "$1")")
  rm -f "$report"
  timeout 120 wine "$program" "$(windows_path "$library")" "$(windows_path "$report")" "${skin[@]}" \
    >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 600); do [ -s "$report" ] && break; sleep 0.1; done
  sleep 0.3
  import -window root "$work/full.png"
  read -r _ left top right bottom < <(tr -d '\r' <"$report" | grep '^client ')
  convert "$work/full.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
    -resize 50% "$work/tiles/$label.png"
  rm -f "$report"
  wait "$pid" || true
}

shoot 00-own
for number in $(seq -w 1 33); do shoot "$number" "$root/assets/skins/skin$number.she"; done
montage -label "%t" "$work"/tiles/*.png -tile 6x -geometry +4+4 -font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
  -pointsize 12 -background '#d0d0d0' "$output"
echo "$output"
