#!/usr/bin/env bash
# The skins in the real windows: skin 19 dresses both windows (the download window is created
# after it is attached), its Chinese captions stay readable, every one of the 33 skins changes
# the look and keeps the captions readable (photographed into a contact sheet), and a foreign
# file under the library's name ends the program with the message and -1.
source "$(dirname "$0")/lib/gui.sh"
preview=$MAPSWITCH_BUILD_DIR/tests/skin_preview
[ -x "$preview" ] || fail "$preview is not built"
readonly DOWNLOAD_TITLE="溪石社-专用下载引擎"
readonly TEXT_19="#f2e9d8"  # the captions' colour in skin 19

# The name label 标签6 (group box at 316,75, label at 35,32) and the download window's start button.
readonly NAME_LABEL=64x20+351+107 START_BUTTON=72x26+328+8

stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}

# shoot <name>: photographs the started program's main window as <name>-main.png, the name
# label before and after a click on 按钮1 (S2万圣节, not downloaded: its action downloads), then
# the download window that the action button opens as <name>-download.png.
shoot() {
  wait_for_window "$MAIN_TITLE" >/dev/null
  sleep 0.5
  import -window root -crop 450x350+$WINDOW_X+$WINDOW_Y +repage "$work/$1-main.png"
  convert "$work/$1-main.png" -crop "$NAME_LABEL" +repage "$work/$1-name-before.png"
  click_at $((91 + 42)) $((3 + 17))
  shoot_until_changed "$work/$1-name-before.png" "$NAME_LABEL" "$work/$1-screen.png" \
    "$work/$1-name-after.png" || true  # the check below says what did not change
  click_at $((316 + 9 + 53)) $((75 + 178 + 18))
  wait_for_window "$DOWNLOAD_TITLE" >/dev/null
  sleep 0.4
  import -window root -crop 426x120+$WINDOW_X+$WINDOW_Y +repage "$work/$1-download.png"
}

# text_pixels <png> <colour>: how many pixels are (nearly) the given colour.
text_pixels() {
  convert "$1" -alpha off -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info:
}

make_prefix
touch "$work/run/地图包/默认地图备份.zip"  # a backup enables the pack buttons

# The program itself: skin 19, with the library written beside it, hidden.
start_program
shoot program
stop_program
[ -f "$work/run/SkinH_EL.dll" ] || fail "the skin library was not written"
cmp -s "$work/run/SkinH_EL.dll" "$MAPSWITCH_BUILD_DIR/skin/SkinH_EL.dll" || fail "the library differs from the build's"
if attributes=$(/usr/bin/python3 -c 'import os,sys; print(os.getxattr(sys.argv[1], "user.DOSATTRIB").decode())' \
    "$work/run/SkinH_EL.dll" 2>/dev/null); then
  [ "$attributes" = 0x2 ] || fail "the library's attributes are $attributes"
fi
cp "$work/program-main.png" "$artifacts/skin19_main_window.png"
cp "$work/program-download.png" "$artifacts/skin19_download_window.png"

# The windows' own look, for comparison: the same start with the skin taken off again.
"$preview" 0 &
program_pid=$!
shoot own
stop_program
cp "$work/own-main.png" "$artifacts/own_look_main_window.png"
cp "$work/own-download.png" "$artifacts/own_look_download_window.png"
differ "$work/program-main.png" "$work/own-main.png" || fail "skin 19 leaves the main window as it was"
differ "$work/program-download.png" "$work/own-download.png" ||
  fail "skin 19 leaves the download window as it was"

# Readable in skin 19: the name label shows other glyphs after the click (were the font
# missing, both names would be the same row of boxes), drawn in the skin's caption colour, and
# the start button's caption is there too.
differ "$work/program-name-before.png" "$work/program-name-after.png" || fail "skin 19: the map name did not change"
pixels=$(text_pixels "$work/program-name-after.png" "$TEXT_19")
[ "$pixels" -ge 15 ] || fail "skin 19: the map name has $pixels pixels of caption colour"
convert "$work/program-download.png" -crop "$START_BUTTON" +repage "$work/start-button.png"
pixels=$(text_pixels "$work/start-button.png" "$TEXT_19")
[ "$pixels" -ge 15 ] || fail "skin 19: the start button's caption has $pixels pixels of caption colour"

# Every skin: attached to the open main window, it changes the look, the map name still
# changes readably, and no two skins look alike. One small picture each makes the contact sheet.
tiles=()
for number in $(seq 33); do
  "$preview" "$number" &
  program_pid=$!
  wait_for_window "$MAIN_TITLE" >/dev/null
  # The skin is attached once the window is open: wait until it shows.
  for _ in $(seq 25); do
    sleep 0.2
    import -window root -crop 450x350+$WINDOW_X+$WINDOW_Y +repage "$work/skin$number.png"
    differ "$work/skin$number.png" "$work/own-main.png" && break
  done
  convert "$work/skin$number.png" -crop "$NAME_LABEL" +repage "$work/skin$number-before.png"
  click_at $((91 + 42)) $((3 + 17))
  shoot_until_changed "$work/skin$number-before.png" "$NAME_LABEL" "$work/skin$number-screen.png" \
    "$work/skin$number-after.png" || fail "skin $number: the map name did not change"
  stop_program
  differ "$work/skin$number.png" "$work/own-main.png" || fail "skin $number looks like no skin"
  convert "$work/skin$number.png" -resize 50% "$work/tile$number.png"
  tiles+=(-label "$number" "$work/tile$number.png")
done
signatures=$(for number in $(seq 33); do identify -format '%#\n' "$work/skin$number.png"; done | sort -u | wc -l)
[ "$signatures" = 33 ] || fail "only $signatures of the 33 skins look different"
montage "${tiles[@]}" -tile 6x -geometry +6+6 -font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc -pointsize 14 -background '#d0d0d0' \
  "$artifacts/skins_contact_sheet.png"
echo "contact sheet: $artifacts/skins_contact_sheet.png"

# A foreign file under the library's name: the message naming the library and its function,
# the main window never shown, and exit code -1 (255) once the message is dismissed. The file
# itself is left as it was.
# awk reads to the end: leaving early would break ldd's pipe and, under pipefail, end the script
# without a word.
zlib=$(ldd "$program" | awk '/libz\.so/ && !found {print $3; found = 1}')
[ -f "$zlib" ] || fail "no zlib to stand in for a foreign library"
for foreign in text library; do
  make_prefix
  case $foreign in
    text) echo "no library" >"$work/run/SkinH_EL.dll" ;;
    library) cp "$zlib" "$work/run/SkinH_EL.dll" ;;  # loadable, but without SkinH_AttachRes
  esac
  cp "$work/run/SkinH_EL.dll" "$work/foreign.before"
  start_program
  box=$(wait_for_window "错误")
  import -window root "$artifacts/skin_library_${foreign}_message.png"
  xwininfo -name "$MAIN_TITLE" 2>/dev/null | grep -q IsViewable && fail "the main window is shown"
  xdotool windowfocus --sync "$box" key Return
  wait_for_exit
  [ "$exit_code" = 255 ] || fail "a foreign $foreign ended the program with $exit_code"
  cmp -s "$work/run/SkinH_EL.dll" "$work/foreign.before" || fail "the foreign $foreign was replaced"
done
echo "gui_skin: all checks passed"
