#!/usr/bin/env bash
# mapswitch.exe as a person runs it under Wine: a prefix whose registry holds the launcher's path,
# the program in a run folder of its own. The main window comes up in skin 19 (the library written
# beside the program); 按钮11 backs the official map up; a present pack (爱心峡谷) installs and the
# official map's button restores; a pack that is not there (S2万圣节) downloads through the
# download window from nginx on 127.0.0.1 until the completion box comes, and the main window
# returns; closing it ends the program. A foreign file under the skin library's name takes the
# fatal path. Prints the time from start to window.
# Usage, on a desktop that on_wine_desktop.sh made:
#   mapswitch_under_wine.sh MAPSWITCH.exe LIBRARY_WITHOUT_ATTACH.dll BUILD_DIR
set -euo pipefail
program=$1 library_without_attach=$2 build=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
artifacts=$build/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/mapswitch-wine-program-XXXXXX)
source "$source_dir/tests/windows/wine_windows.sh"
drive_c=$WINEPREFIX/drive_c
game=$drive_c/Games/英雄联盟/Game
run=$drive_c/mapswitch-run
packs=$run/地图包

program_pid=
server() { bash "$source_dir/scripts/pack-server.sh" "$@"; }
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  server stop "$work" 2>/dev/null || true
  rm -rf "$work" "$drive_c/Games" "$run"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$artifacts/wine_program_failure.png" 2>/dev/null || true
  exit 1
}
shot() { import -window root "$artifacts/wine_program_$1.png"; }
action_button() { click_in "$MAIN_TITLE" $((316 + 9 + 53)) $((75 + 178 + 18)); }
pack_button() { click_in "$MAIN_TITLE" $(($1 + 42)) $(($2 + 17)); }
same_files() { cmp -s "$1" "$2"; }
official_files_back() {
  local file
  while IFS= read -r -d '' file; do
    cmp -s "$work/official/$file" "$game/$file" || return 1
  done < <(cd "$work/official" && find . -type f -print0)
}

# The demo's game folder and packs, laid into the Wine prefix; the launcher's path in its
# registry.
rm -rf "$run"
lay_out_demo_game "$work"
cp -a "$game" "$work/official"
mkdir -p "$run"
cp -r "$work/run/地图包" "$run/"
cp "$program" "$run/mapswitch.exe"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server start "$work" "$port"
export MAPSWITCH_PACK_HOST=127.0.0.1:$port MAPSWITCH_PUBLISHER_HOST=127.0.0.1:9

started=$(date +%s%N)
start_mapswitch "$run" 'C:\mapswitch-run\mapswitch.exe' "$work/program.log"
wait_until "the main window shows" 60 viewable "$MAIN_TITLE"
shown=$(date +%s%N)
echo "time from start to window under Wine: $(((shown - started) / 1000000)) ms"
[ -f "$run/SkinH_EL.dll" ] || fail "the skin library was not written beside the program"
sleep 1
shot 1_main_window_skin19

action_button  # "一键备份"
wait_until "both backup archives appear" 60 test -f "$packs/LEVELS.zip" -a -f "$packs/默认地图备份.zip"
sleep 1
unzip -tq "$packs/LEVELS.zip" >/dev/null || fail "LEVELS.zip does not verify"
unzip -tq "$packs/默认地图备份.zip" >/dev/null || fail "默认地图备份.zip does not verify"
shot 2_after_backup

pack_button 3 43  # 爱心峡谷, present
shot 3_pack_chosen
action_button  # "一键修改"
wait_until "the pack is installed" 60 test -f "$game/LEVELS/README-爱心峡谷.txt"
same_files "$work/official/LEVELS/Map1/Scene/tile0.dat" "$game/LEVELS/Map1/Scene/tile0.dat" &&
  fail "the pack did not replace the official level files"
sleep 0.5
shot 4_installed

pack_button 3 3  # 按钮9, the official map
action_button  # "一键还原"
wait_until "the backed-up files are restored" 60 official_files_back
sleep 0.5
shot 5_restored

pack_button 91 3  # S2万圣节, not downloaded yet
action_button  # "一键下载"
wait_until "the download window shows" 10 viewable "$DOWNLOAD_TITLE"
wait_until "the main window hides" 10 hidden "$MAIN_TITLE"
sleep 0.5
shot 6_download_window
click_in "$DOWNLOAD_TITLE" $((328 + 36)) $((8 + 13))  # 开始下载
wait_until "the completion box appears" 60 viewable "$DONE_TITLE"
sleep 0.5
shot 7_completion_box
hidden "$MAIN_TITLE" || fail "the main window came back before the box was dismissed"
dismiss "$DONE_TITLE"
wait_until "the main window returns" 10 viewable "$MAIN_TITLE"
sleep 0.5
shot 8_main_window_back
cmp -s "$packs/S2万圣节.zip" "$work/server/skinvault/Map2.zip" || fail "the downloaded pack differs from the served file"
compgen -G "$packs/*!BT*" >/dev/null && fail "the temporary or resume file was left behind"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"

# Closing the main window ends the program with code 0.
close_window "$MAIN_TITLE"
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" = 0 ] || fail "closing the main window ended the program with $code"

# A foreign file under the skin library's name (a text, a library without the function): the
# message naming the library and its function, the main window never shown, exit code -1 (255)
# once the message is dismissed, and the file left as it was.
for foreign in text library; do
  case $foreign in
    text) echo "no library" >"$run/SkinH_EL.dll" ;;
    library) cp "$library_without_attach" "$run/SkinH_EL.dll" ;;
  esac
  cp "$run/SkinH_EL.dll" "$work/foreign.before"
  start_mapswitch "$run" 'C:\mapswitch-run\mapswitch.exe' "$work/program.log"
  wait_until "the message about a foreign $foreign appears" 60 viewable "错误"
  sleep 0.5
  shot "9_foreign_${foreign}_message"
  viewable "$MAIN_TITLE" && fail "the main window is shown beside the message"
  dismiss "错误"
  code=0
  wait "$program_pid" || code=$?
  program_pid=
  [ "$code" = 255 ] || fail "a foreign $foreign ended the program with $code"
  cmp -s "$run/SkinH_EL.dll" "$work/foreign.before" || fail "the foreign $foreign was replaced"
done
echo "mapswitch.exe under Wine: passed"
