#!/usr/bin/env bash
# The real download window under X against nginx on 127.0.0.1: a pack that is not there is
# downloaded through the window (labels and bar move, the completion box comes, the main window
# returns) and then installs; a second download goes on after its window is closed; a download
# whose server stops shows an error and completes when started again after the server is back.
source "$(dirname "$0")/lib/gui.sh"

readonly DOWNLOAD_TITLE="溪石社-专用下载引擎" DONE_TITLE="温馨提示："
game=$work/prefix/drive_c/Games/英雄联盟/Game
packs=$work/run/地图包
action_button() { click_at $((316 + 9 + 53)) $((75 + 178 + 18)); }
start_button() { click_at $((328 + 36)) $((8 + 13)); }  # the download window's 按钮1
pack_button() { click_at $(($1 + 42)) $(($2 + 17)); }
hidden() { ! viewable "$1"; }
shot() { import -window root "$artifacts/download_$1.png"; }
# The download window's bar and label row, cut out of a screenshot.
moving_part() { crop "$1" 402x58+8+10 "$2"; }
# changed_from <part.png>: a new screenshot whose moving part differs from the one given.
changed_from() {
  import -window root "$work/now.png"
  moving_part "$work/now.png" "$work/now-part.png"
  differ "$1" "$work/now-part.png"
}
served_sha() { sha256sum "$work/server/skinvault/$1" | cut -d' ' -f1; }
kept_sha() { sha256sum "$packs/$1" | cut -d' ' -f1; }
dismiss_done_box() {
  xdotool windowfocus --sync "$(xwininfo -name "$DONE_TITLE" | awk '/Window id:/ {print $4}')" key Return
}
no_leftovers() { ! compgen -G "$packs/*!BT*" >/dev/null; }

# Packs of 6 MiB from a server that gives each connection 200 KB/s: about six seconds through
# five connections, long enough to watch.
make_prefix --large-packs 6
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export MAPSWITCH_PACK_HOST=127.0.0.1:$port
server() { bash "$source_dir/scripts/pack-server.sh" "$@"; }
server start "$work" "$port" 200k
trap 'server stop "$work"; cleanup' EXIT

start_program
wait_for_window "$MAIN_TITLE" >/dev/null
sleep 0.5
action_button  # "一键备份": the pack buttons need a backup
wait_until "the backup is made" 30 test -f "$packs/默认地图备份.zip"
sleep 0.5

# --- S2万圣节 (按钮1): download, completion, install.
pack_button 91 3
shot 1_pack_absent
action_button  # "一键下载"
wait_until "the download window shows" 10 viewable "$DOWNLOAD_TITLE"
wait_until "the main window hides" 10 hidden "$MAIN_TITLE"
sleep 0.3
shot 2_window_shown
moving_part "$artifacts/download_2_window_shown.png" "$work/before.png"
start_button
# The labels and the bar change once the transfer starts, and again while it goes on; the
# screenshots are taken when they do, however loaded the machine is.
wait_until "the labels and bar did not change after the start" 20 changed_from "$work/before.png"
cp "$work/now.png" "$artifacts/download_3_during_transfer_a.png"
cp "$work/now-part.png" "$work/a.png"
wait_until "the labels and bar did not move during the transfer" 20 changed_from "$work/a.png"
viewable "$DOWNLOAD_TITLE" || fail "the download ended before it could be watched"
cp "$work/now.png" "$artifacts/download_3_during_transfer_b.png"
wait_until "the completion box appears" 60 viewable "$DONE_TITLE"
shot 4_completion_box
hidden "$DOWNLOAD_TITLE" || fail "the download window is still shown with the completion box"
hidden "$MAIN_TITLE" || fail "the main window came back before the box was dismissed"
dismiss_done_box
wait_until "the main window returns" 10 viewable "$MAIN_TITLE"
sleep 0.3
shot 5_main_window_back
[ "$(kept_sha S2万圣节.zip)" = "$(served_sha Map2.zip)" ] || fail "the downloaded pack differs from the served file"
no_leftovers || fail "the temporary or resume file was left behind"
pack_button 91 3
action_button  # now "一键修改"
wait_until "the downloaded pack installs" 30 test -f "$game/LEVELS/README-S2万圣节.txt"
shot 6_installed
echo "download, completion and install: passed"

# --- 防S2冬季 (按钮2): closing the download window in the middle.
pack_button 179 3
action_button
wait_until "the download window shows again" 10 viewable "$DOWNLOAD_TITLE"
start_button
sleep 1.5
/usr/bin/python3 "$(dirname "$0")/lib/close_window.py" \
  "$(xwininfo -name "$DOWNLOAD_TITLE" | awk '/Window id:/ {print $4}')"
wait_until "closing shows the main window at once" 2 viewable "$MAIN_TITLE"
hidden "$DOWNLOAD_TITLE" || fail "the download window did not hide"
compgen -G "$packs/防S2冬季.zip!BT" >/dev/null || fail "the download did not go on after the close"
shot 7_closed_mid_download
wait_until "the completion box still comes" 60 viewable "$DONE_TITLE"
dismiss_done_box
wait_until "the main window stays" 10 viewable "$MAIN_TITLE"
[ "$(kept_sha 防S2冬季.zip)" = "$(served_sha Map3.zip)" ] || fail "the second pack differs from the served file"
echo "closing the window during a download: passed"

# --- 沙滩峡谷 (按钮8): the server stops in the middle, then comes back.
pack_button 267 3
action_button
wait_until "the download window shows a third time" 10 viewable "$DOWNLOAD_TITLE"
start_button
sleep 1.5
shot 8_before_failure
server stop "$work"
wait_until "the resume file is kept after the failure" 30 test -f "$packs/沙滩峡谷.zip!BT.Config"
sleep 1
shot 9_download_error
crop "$artifacts/download_8_before_failure.png" 75x20+225+100 "$work/state-running.png"
crop "$artifacts/download_9_download_error.png" 75x20+225+100 "$work/state-error.png"
differ "$work/state-running.png" "$work/state-error.png" || fail "the state text did not change on the failure"
viewable "$DONE_TITLE" && fail "a failed download was reported as complete"
server start "$work" "$port" 200k
start_button  # resumes from the kept files
wait_until "the resumed download completes" 60 viewable "$DONE_TITLE"
shot 10_resumed_complete
dismiss_done_box
[ "$(kept_sha 沙滩峡谷.zip)" = "$(served_sha Map4.zip)" ] || fail "the resumed pack differs from the served file"
no_leftovers || fail "the resumed download left its temporary files"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "gui_download_window: all checks passed"
