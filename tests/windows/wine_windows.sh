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
