# Helpers of the scripted window tests under Wine: finding, clicking and photographing Wine's
# windows on the X display by their titles. Source it; the test defines fail <message>.

readonly MAIN_TITLE="换景坊  溪石社-荣誉出品" DOWNLOAD_TITLE="溪石社-专用下载引擎"
readonly DONE_TITLE="温馨提示："

# wait_until <what> <seconds> <condition...>: polls the condition; fails with what when time is up.
wait_until() {
  local what=$1 tenths=$(($2 * 10))
  shift 2
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  fail "$what"
}
viewable() { xwininfo -name "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable "$1"; }
window_id() { xwininfo -name "$1" | awk '/Window id:/ {print $4}'; }
# The X window of a Wine window without a window manager is its client area.
origin() { xwininfo -name "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {print x, $4}'; }
# click_in <title> <x> <y>: a click at a place of that window's client area.
click_in() {
  local x y
  read -r x y < <(origin "$1")
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
  sleep 0.4
}
# dismiss <title>: Return in the message box of that title.
dismiss() { xdotool windowfocus --sync "$(window_id "$1")" key Return; }
# close_window <title>: what a window manager's close button asks of the window.
close_window() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/close_window.py" "$(window_id "$1")"
}

# lay_out_demo_game WORK: the demo's game folder (C:\Games\英雄联盟) in the prefix and the
# launcher's path in its registry, as a player's machine has them; the demo's packs and server
# files are made in WORK.
lay_out_demo_game() {
  local work=$1 drive_c=$WINEPREFIX/drive_c
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../../scripts/make_demo.py" "$work"
  rm -rf "$drive_c/Games"
  cp -r "$work/prefix/drive_c/Games" "$drive_c/"
  timeout 120 wine reg add 'HKCU\Software\Tencent\LOL' /v QQlogin /d 'C:\Games\英雄联盟\TCLS\Client.exe' \
    /f >/dev/null 2>&1 || fail "the registry value could not be written"
}

# start_mapswitch FOLDER PROGRAM LOG: mapswitch.exe (PROGRAM, its Windows path) started as a person
# starts it, from FOLDER, its output in LOG; program_pid is its process. The publisher's page that
# it opens on start goes to a closed port on 127.0.0.1 unless MAPSWITCH_PUBLISHER_HOST says
# otherwise.
start_mapswitch() {
  (cd "$1" && MAPSWITCH_PUBLISHER_HOST=${MAPSWITCH_PUBLISHER_HOST:-127.0.0.1:9} exec wine "$2") \
    >"$3" 2>&1 &
  program_pid=$!
}
