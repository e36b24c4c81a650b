#!/usr/bin/env bash
# The native windows under Wine and X, photographed and clicked as a person would: the main
# window comes up with its Chinese captions; a pack button changes the preview, the bar and the
# status text; the action button swaps it for the download window, whose bar a window timer has
# filled; the start button brings the task-modal completion box, and once it is dismissed the main
# window returns; closing the main window ends the program with code 0. Posts from a worker thread
# must arrive in posting order. Prints the time from start to window.
# Usage, on a desktop that on_wine_desktop.sh made: forms_under_wine.sh FORMS_ON_SCREEN.exe
# PREVIEW.jpg BUILD_DIR
set -euo pipefail
tool=$1 preview=$2 build=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
artifacts=$build/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/mapswitch-wine-forms-XXXXXX)
source "$source_dir/tests/windows/wine_windows.sh"

tool_pid=
cleanup() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- the program's output:" >&2
  cat "$work/out.log" >&2 || true
  exit 1
}
# The program's lines end in CR LF, as text written on Windows does.
said() { tr -d '\r' <"$work/out.log" | grep -qxF "$1"; }
times_said() { tr -d '\r' <"$work/out.log" | grep -cxF "$1" || true; }
shot() { import -window root "$artifacts/wine_$1.png"; }
# crop_of <title> <png> <w>x<h>+<x>+<y> <out>: a part of a screenshot, in client coordinates.
crop_of() {
  local x y size=${3%%+*} offset=${3#*+}
  read -r x y < <(origin "$1")
  convert "$2" -crop "$size+$((x + ${offset%%+*}))+$((y + ${offset#*+}))" +repage "$4"
}
differ() {
  local pixels
  pixels=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${pixels%% *}" != 0 ]
}
# The colours in a part of a screenshot: one means nothing was drawn there.
colours() { convert "$1" -format %k info:; }

started=$(date +%s%N)
wine "$tool" "Z:${preview//\//\\}" >"$work/out.log" 2>&1 &
tool_pid=$!
wait_until "the main window shows" 60 viewable "$MAIN_TITLE"
shown=$(date +%s%N)
echo "time from start to window under Wine: $(((shown - started) / 1000000)) ms"
wait_until "the program reports its windows shown" 10 said "shown"
wait_until "the posts of a worker thread arrive" 20 said "posts in order"
said "posts out of order" && fail "posts arrived out of posting order"
wait_until "the window timer fills the download window's bar" 20 said "timer done"
hidden "$DOWNLOAD_TITLE" || fail "the download window shows before it is asked for"
sleep 0.5
shot main_window
# Captions are drawn: every label and button holds more than the background's colour.
for place in 85x35+3+3 56x24+324+88 85x35+355+43 57x20+0+330; do
  crop_of "$MAIN_TITLE" "$artifacts/wine_main_window.png" "$place" "$work/caption.png"
  [ "$(colours "$work/caption.png")" -gt 2 ] || fail "no caption drawn at $place of the main window"
done

# A pack button: the preview, the bar over it and the texts change.
crop_of "$MAIN_TITLE" "$artifacts/wine_main_window.png" 308x216+4+81 "$work/preview_before.png"
click_in "$MAIN_TITLE" $((3 + 42)) $((3 + 17))
wait_until "the click on 按钮9 arrives" 10 said "click 按钮9"
sleep 0.5
shot main_window_after_click
crop_of "$MAIN_TITLE" "$artifacts/wine_main_window_after_click.png" 308x216+4+81 "$work/preview_after.png"
differ "$work/preview_before.png" "$work/preview_after.png" || fail "the preview did not change"
[ "$(colours "$work/preview_after.png")" -gt 100 ] || fail "the preview picture was not drawn"

# The action button: the download window replaces the main window.
click_in "$MAIN_TITLE" $((316 + 9 + 53)) $((75 + 178 + 18))
wait_until "the click on 按钮11 arrives" 10 said "click 按钮11"
wait_until "the download window shows" 10 viewable "$DOWNLOAD_TITLE"
wait_until "the main window hides" 10 hidden "$MAIN_TITLE"
sleep 0.5
shot download_window

# The start button: the completion box, task-modal, with the main window still hidden.
click_in "$DOWNLOAD_TITLE" $((328 + 36)) $((8 + 13))
wait_until "the click on 按钮1 arrives" 10 said "click 按钮1"
wait_until "the completion box appears" 10 viewable "$DONE_TITLE"
sleep 0.5
shot completion_box
# The box's text is in the Chinese face, whole: fifteen characters of 11 pixels in one line (in
# the system's message font they were empty boxes, and the box too narrow for the face).
box_width=$(xwininfo -name "$DONE_TITLE" | awk '/Width:/ {print $2}')
[ "$box_width" -ge 165 ] || fail "the completion box is $box_width pixels wide: too narrow for its text"
said "box dismissed" && fail "the message box returned before it was dismissed"
# Task-modal: a click on the window behind it is not served while the box is up.
click_in "$DOWNLOAD_TITLE" $((328 + 36)) $((8 + 13))
sleep 0.5
[ "$(times_said "click 按钮1")" = 1 ] || fail "a click reached the window behind the box"
dismiss "$DONE_TITLE"
wait_until "the box is dismissed" 10 said "box dismissed"
wait_until "the main window returns" 10 viewable "$MAIN_TITLE"
hidden "$DOWNLOAD_TITLE" || fail "the download window stayed after the box"
sleep 0.3
shot main_window_back

# Closing the main window ends the program with code 0.
close_window "$MAIN_TITLE"
wait_until "the close request arrives" 10 said "closing"
code=0
wait "$tool_pid" || code=$?
tool_pid=
[ "$code" = 0 ] || fail "the program ended with $code"
echo "the native windows under Wine: passed"
