#!/usr/bin/env bash
# The demo's scripted tour of the real window, for machines without a display (it starts its own
# Xvfb): back up the official map, select a pack that is not downloaded, download it through the
# download window, install it, restore the official map. One line per step says what was checked;
# each step leaves a screenshot under demo/. Any failed check ends the tour with its reason.
#
# Usage: demo_tour.sh <program> <demo folder> <pack server address host:port>
# The demo folder is laid out by make_demo.py; the pack server serves its server/ folder.
export MAPSWITCH_SOURCE_DIR=${MAPSWITCH_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
export MAPSWITCH_BUILD_DIR=${MAPSWITCH_BUILD_DIR:-$MAPSWITCH_SOURCE_DIR/build}
source "$MAPSWITCH_SOURCE_DIR/tests/scripts/lib/gui.sh"
demo=$2
export WINEPREFIX=$demo/prefix MAPSWITCH_RUN_DIR=$demo/run MAPSWITCH_PACK_HOST=$3
export MAPSWITCH_PUBLISHER_HOST=$3 PATH=/usr/sbin:/usr/bin:/sbin:/bin

readonly DOWNLOAD_TITLE="溪石社-专用下载引擎" DONE_TITLE="温馨提示："
readonly PACK="S2万圣节" PACK_PATH=skinvault/Map2.zip
game=$demo/prefix/drive_c/Games/英雄联盟/Game
packs=$demo/run/地图包
step=0

action_button() { click_at $((316 + 9 + 53)) $((75 + 178 + 18)); }
# done_step <name> <what was checked>: the step's screenshot and its line.
done_step() {
  import -window root "$demo/step$step-$1.png"
  printf '%d. %-30s %s\n' "$step" "$1" "$2"
}
# Whether every file of folder $1 is in folder $2 with the same bytes.
same_tree() {
  local file
  while IFS= read -r -d '' file; do cmp -s "$1/$file" "$2/$file" || return 1; done \
    < <(cd "$1" && find . -type f -print0)
}
# Whether every entry of archive $1 is under folder $2 with the same bytes.
unpacked_into() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for entry in archive.infolist():
        if entry.is_dir():
            continue
        with open(os.path.join(sys.argv[2], entry.filename), "rb") as placed:
            if placed.read() != archive.read(entry):
                sys.exit(1)
PY
}
entries() { unzip -Z1 "$1" | grep -vc '/$'; }

rm -f "$demo"/step*.png
cp -a "$game" "$work/official"
start_program
wait_for_window "$MAIN_TITLE" >/dev/null
sleep 0.5

step=1
action_button  # "一键备份"
wait_until "step $step: the backup archives were not written" 30 test -f "$packs/LEVELS.zip" -a -f "$packs/默认地图备份.zip"
sleep 0.5
unzip -tq "$packs/LEVELS.zip" >/dev/null || fail "step 1: LEVELS.zip does not verify"
unzip -tq "$packs/默认地图备份.zip" >/dev/null || fail "step 1: 默认地图备份.zip does not verify"
done_step back-up "LEVELS.zip ($(entries "$packs/LEVELS.zip") files) and 默认地图备份.zip ($(entries "$packs/默认地图备份.zip") file) written, both verify"

step=2
[ -e "$packs/$PACK.zip" ] && fail "step 2: $PACK.zip is already in the map pack folder"
click_at $((91 + 42)) $((3 + 17))  # 按钮1
done_step select-pack "$PACK selected; its archive is not in 地图包 yet"

step=3
action_button  # "一键下载"
wait_until "step $step: the download window did not show" 10 viewable "$DOWNLOAD_TITLE"
viewable "$MAIN_TITLE" && fail "step 3: the main window stayed visible beside the download window"
click_at $((328 + 36)) $((8 + 13))  # 开始下载
sleep 1.5
import -window root "$demo/step3-downloading.png"
wait_until "step $step: the download did not complete (no 温馨提示： box)" 120 viewable "$DONE_TITLE"
import -window root "$demo/step3-completion-box.png"
xdotool windowfocus --sync "$(xwininfo -name "$DONE_TITLE" | awk '/Window id:/ {print $4}')" key Return
wait_until "step $step: the main window did not come back" 10 viewable "$MAIN_TITLE"
served=$(sha256sum "$demo/server/$PACK_PATH" | cut -d' ' -f1)
kept=$(sha256sum "$packs/$PACK.zip" | cut -d' ' -f1)
[ "$served" = "$kept" ] || fail "step 3: $PACK.zip differs from the served file"
unzip -tq "$packs/$PACK.zip" >/dev/null || fail "step 3: $PACK.zip does not verify"
compgen -G "$packs/*!BT*" >/dev/null && fail "step 3: the temporary or resume file was left behind"
done_step download "download window shown, main window hidden; $PACK.zip ($(stat -c %s "$packs/$PACK.zip") bytes) from http://$3/$PACK_PATH: SHA-256 equals the served file's, archive verifies"

step=4
click_at $((91 + 42)) $((3 + 17))  # 按钮1 again: now downloaded, the action is 一键修改
action_button
wait_until "step $step: the pack was not installed" 60 test -f "$game/LEVELS/README-$PACK.txt"
sleep 0.5
unpacked_into "$packs/$PACK.zip" "$game" || fail "step 4: the game folder does not hold the pack's files"
done_step install "all $(entries "$packs/$PACK.zip") files of $PACK.zip are in the game's Game folder"

step=5
click_at $((3 + 42)) $((3 + 17))  # 按钮9, the official map: the action is 一键还原
action_button
wait_until "step $step: the official files were not restored" 60 same_tree "$work/official" "$game"
done_step restore "every file of the official LEVELS and Map1.zip is back, byte for byte"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the tour"
echo "tour complete: screenshots in $demo/step*.png"
