# The skin library dressing native controls under Wine: skinned_controls_window.exe (a group frame
# holding controls as siblings and as children) is photographed in its own look, in skin 19, and
# in skin 19 followed by no skin and by a malformed skin (both must give the own look back), with
# its button held down, and in skin 11 after skin 19 (which must look as skin 11 alone).
# Pixels at the controls must show skin 19's colours, where the own look shows others.
# Usage: skinned_controls_under_wine.sh WINDOW.exe SkinH_EL.dll SKINS-FOLDER ARTIFACTS
# (needs an X display: run it through scripts/with-display.sh).
set -euo pipefail
program=$1 library=$2 skins=$3 artifacts=$4
work=$(mktemp -d /tmp/mapswitch-winskin-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
export WINEDEBUG=-all
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

crop() {  # crop NAME KEY PICTURE: the rectangle that the report gives KEY, out of the whole screen
  local left top right bottom
  read -r _ left top right bottom < <(tr -d '\r' <"$work/$1.report" | grep "^$2 ")
  convert "$work/$1.full.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$3"
}

# With PRESS set, the push button is held down with the mouse while the picture is taken.
shoot() {  # shoot NAME [--message-box] [SKIN...]: the window's client area as ARTIFACTS/winskin_NAME.png
  local name=$1 report=$work/$1.report left top right bottom
  shift
  local skin_args=()
  for skin in "$@"; do
    case $skin in
      - | --message-box) skin_args+=("$skin") ;;
      *) skin_args+=("$(windows_path "$skin")") ;;
    esac
  done
  timeout 120 wine "$program" "$(windows_path "$library")" "$(windows_path "$report")" "${skin_args[@]}" \
    >"$work/$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq 600); do
    [ -s "$report" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "$name: the window program ended early"; cat "$work/$name.log"; exit 1; }
    sleep 0.1
  done
  [ -s "$report" ] || { echo "$name: no report"; exit 1; }
  if [ -n "${PRESS:-}" ]; then
    read -r _ left top right bottom < <(tr -d '\r' <"$report" | grep '^button ')
    xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) mousedown 1
  fi
  sleep 0.5
  import -window root "$work/$name.full.png"
  [ -z "${PRESS:-}" ] || xdotool mouseup 1
  crop "$name" client "$artifacts/winskin_$name.png"
  if grep -q '^message_box ' "$report"; then crop "$name" message_box "$artifacts/winskin_${name}_box.png"; fi
  cp "$report" "$artifacts/winskin_$name.report"
  rm -f "$report"
  wait "$pid" || { echo "$name: the window program failed"; cat "$work/$name.log"; exit 1; }
}

shoot own
shoot skin19 "$skins/skin19.she"
shoot skin19_then_none "$skins/skin19.she" -
head -c 40 "$skins/skin19.she" > "$work/cut.she"
shoot skin19_then_cut "$skins/skin19.she" "$work/cut.she"
PRESS=1 shoot skin19_pressed "$skins/skin19.she"
# A later skin starts from the own look, not from what the last one left.
shoot skin11 "$skins/skin11.she"
shoot skin19_then_11 "$skins/skin19.she" "$skins/skin11.she"
shoot own_message --message-box
shoot skin19_message --message-box "$skins/skin19.she"

python3 - "$artifacts" "$skins/skin19.she" <<'PY'
import struct, subprocess, sys
artifacts, skin_file = sys.argv[1], sys.argv[2]

def palette(path):
    data = open(path, "rb").read()
    colours, at = {}, 8
    while at < len(data):
        tag, length = struct.unpack_from("<BH", data, at)
        payload = data[at + 3:at + 3 + length]
        if tag == 3:
            for i in range(0, length, 4):
                colours[payload[i]] = tuple(payload[i + 1:i + 4])
        at += 3 + length
    return colours

def picture(name):
    ppm = subprocess.run(["convert", f"{artifacts}/winskin_{name}.png", "ppm:-"], check=True,
                         capture_output=True).stdout
    parts = ppm.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4]

def pixel(image, x, y):
    width, _, data = image
    at = (y * width + x) * 3
    return tuple(data[at:at + 3])

def rects(name):
    found = {}
    for line in open(f"{artifacts}/winskin_{name}.report"):
        key, *numbers = line.split()
        found[key] = [int(n) for n in numbers]
    left, top = found["client"][:2]
    return {k: (v[0] - left, v[1] - top, v[2] - left, v[3] - top) for k, v in found.items()}

def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))

WINDOW, TEXT, FIELD, ACCENT, BUTTON_TOP, BUTTON_BOTTOM, BORDER, WINDOW_BOTTOM, STATUS, PANEL = range(10)
skin = palette(skin_file)
r = rects("skin19")
height = r["client"][3]
def window_at(y):
    return mix(skin[WINDOW], skin[WINDOW_BOTTOM], y / (height - 1))
def between(a, b):
    return lambda colour: all(min(x, y) - 2 <= c <= max(x, y) + 2 for c, x, y in zip(colour, a, b))
def near(expected):
    return lambda colour: all(abs(c - e) <= 2 for c, e in zip(colour, expected))

def middle(key):
    left, top, right, bottom = r[key]
    return (top + bottom) // 2

group, progress, status, label = r["group"], r["progress"], r["status"], r["label"]
checks = [
    ("window background", (5, 5), near(window_at(5))),
    ("behind the label's text", (label[2] - 3, middle("label")), near(window_at(middle("label")))),
    ("inside the card frame", (group[0] + 8, group[3] - 8), near(skin[PANEL])),
    ("behind a label in the frame", (r["group_label"][2] - 3, middle("group_label")), near(skin[PANEL])),
    ("button in the frame", (r["group_button"][0] + 6, middle("group_button")),
     between(skin[BUTTON_TOP], skin[BUTTON_BOTTOM])),
    ("progress fill", (progress[0] + 20, middle("progress")), near(skin[ACCENT])),
    ("progress trough", (progress[2] - 20, middle("progress")), near(skin[FIELD])),
    ("status bar (made after the skin)", (status[2] - 30, middle("status")), near(skin[STATUS])),
    ("button face", (r["button"][0] + 6, middle("button")), between(skin[BUTTON_TOP], skin[BUTTON_BOTTOM])),
    ("button made after the skin", (r["later_button"][0] + 6, middle("later_button")),
     between(skin[BUTTON_TOP], skin[BUTTON_BOTTOM])),
]
# The message box: a dialog of the system's, made after the attach.
box = rects("skin19_message")
box_button = tuple(v - w for v, w in zip(box["message_box_button"], box["message_box"][:2] * 2))
box_height = box["message_box"][3] - box["message_box"][1]
box_checks = [
    ("message box background", (3, 3), near(mix(skin[WINDOW], skin[WINDOW_BOTTOM], 3 / (box_height - 1)))),
    ("message box button", (box_button[0] + 6, (box_button[1] + box_button[3]) // 2),
     between(skin[BUTTON_TOP], skin[BUTTON_BOTTOM])),
]

failures = 0
for skinned, own, these in ((picture("skin19"), picture("own"), checks),
                            (picture("skin19_message_box"), picture("own_message_box"), box_checks)):
    for what, (x, y), fits in these:
        got, plain = pixel(skinned, x, y), pixel(own, x, y)
        if not fits(got):
            print(f"skin 19, {what} at {x},{y}: {got}")
            failures += 1
        if fits(plain):
            print(f"own look, {what} at {x},{y} shows the skin's colour {plain}")
            failures += 1
# The frame's top line runs on right of its caption (the caption cuts only its own width).
top_line = [pixel(picture("skin19"), group[2] - 30, y) for y in range(group[1], group[1] + 24)]
if not any(near(skin[BORDER])(colour) for colour in top_line):
    print(f"skin 19, no frame line right of the caption: {top_line}")
    failures += 1
# A button held down shows the field colour (a well) where its face was.
button = r["button"]
held = pixel(picture("skin19_pressed"), button[0] + 6, middle("button") + 4)
if not near(skin[FIELD])(held):
    print(f"skin 19, the pressed button at its left: {held}")
    failures += 1
for name, same_as in (("skin19_then_none", "own"), ("skin19_then_cut", "own"), ("skin19_then_11", "skin11")):
    other, wanted = picture(name), picture(same_as)
    if other[:2] != wanted[:2] or other[2] != wanted[2]:
        differing = sum(pixel(other, x, y) != pixel(wanted, x, y)
                        for y in range(min(other[1], wanted[1])) for x in range(min(other[0], wanted[0])))
        print(f"{name}: {differing} pixels differ from {same_as}")
        failures += 1
sys.exit(1 if failures else 0)
PY
