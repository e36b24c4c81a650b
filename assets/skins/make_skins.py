#!/usr/bin/env python3
"""Writes the 33 skin files skin01.she ... skin33.she into this folder.

The files are committed; run this only to change them. The format is described in
docs/ARCHITECTURE.md and read by platform/skin/skin_format.cpp.
"""
import colorsys
import pathlib
import struct

FOLDER = pathlib.Path(__file__).resolve().parent
FACE = "WenQuanYi Micro Hei"  # the Chinese face the program installs
MONO = "WenQuanYi Micro Hei Mono"

ROLES = ["window", "text", "field", "accent", "button_top", "button_bottom", "border",
         "window_bottom", "status", "panel"]
SCHEMES = {"none", "base", "gtk+", "plastic", "gleam"}
BUTTONS = {"scheme": 0, "flat": 1, "gradient": 2}
WINDOWS = {"flat": 0, "gradient": 1}
FRAMES = {"scheme": 0, "line": 1, "card": 2}


def rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def hexof(colour):
    return "#%02x%02x%02x" % colour


def shade(colour, lightness_delta, saturation_scale=1.0):
    r, g, b = (c / 255 for c in rgb(colour))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    l = min(1.0, max(0.0, l + lightness_delta))
    s = min(1.0, max(0.0, s * saturation_scale))
    return hexof(tuple(round(c * 255) for c in colorsys.hls_to_rgb(h, l, s)))


def light(accent, tint):
    """A light look: a pale window tinted towards `tint`, dark text, accent for progress."""
    return {
        "window": shade(tint, 0.0), "window_bottom": shade(tint, -0.06),
        "text": "#1d2430", "field": "#ffffff", "accent": accent,
        "button_top": "#ffffff", "button_bottom": shade(tint, -0.04),
        "border": shade(accent, 0.05, 0.6), "status": shade(tint, -0.04),
        "panel": shade(tint, 0.03),
    }


def dark(accent, base):
    """A dark look: a deep window, light text, accent for outlines and progress."""
    return {
        "window": shade(base, 0.03), "window_bottom": shade(base, -0.04),
        "text": "#eef1f6", "field": shade(base, -0.06), "accent": accent,
        "button_top": shade(base, 0.12), "button_bottom": shade(base, 0.05),
        "border": shade(accent, -0.1, 0.8), "status": shade(base, -0.02),
        "panel": shade(base, 0.06),
    }


# number: (name, colours, scheme, buttons, radius, window, frames, font face, bold)
SKINS = {
    1: ("晴空", light("#2f80ed", "#eef4fb"), "gtk+", "gradient", 4, "gradient", "card", FACE, False),
    2: ("素纸", light("#6c757d", "#f4f1ea"), "none", "flat", 0, "flat", "line", FACE, False),
    3: ("薄荷", light("#20a47b", "#eaf7f1"), "gtk+", "gradient", 6, "gradient", "card", FACE, False),
    4: ("樱花", light("#e0578a", "#fcedf2"), "gtk+", "gradient", 8, "gradient", "card", FACE, False),
    5: ("琥珀", light("#e08a00", "#fdf3e1"), "plastic", "gradient", 3, "gradient", "line", FACE, True),
    6: ("石墨", dark("#7aa2f7", "#1e222a"), "gtk+", "gradient", 4, "gradient", "card", FACE, False),
    7: ("夜幕", dark("#bb86fc", "#17141f"), "gtk+", "flat", 6, "flat", "card", FACE, False),
    8: ("深海", dark("#2ec4e6", "#0d1b2a"), "gtk+", "gradient", 5, "gradient", "line", FACE, False),
    9: ("森林", dark("#6fcf73", "#14241a"), "gtk+", "gradient", 3, "gradient", "card", FACE, False),
    10: ("熔岩", dark("#ff6b3d", "#221612"), "gtk+", "gradient", 2, "gradient", "line", FACE, True),
    11: ("经典", {"accent": "#3060c0"}, "none", "scheme", 0, "flat", "scheme", FACE, False),
    12: ("塑光", {"accent": "#4a90d9", "window": "#dfe6ee"}, "plastic", "scheme", 0, "flat", "scheme", FACE, False),
    13: ("微光", {"accent": "#2b8a3e", "window": "#e9ecef"}, "gleam", "scheme", 0, "flat", "scheme", FACE, False),
    14: ("方正", light("#1a1a1a", "#ffffff"), "none", "flat", 0, "flat", "line", MONO, False),
    15: ("薰衣草", light("#8e6cc8", "#f3effa"), "gtk+", "gradient", 10, "gradient", "card", FACE, False),
    16: ("珊瑚", light("#f2665c", "#fff1ee"), "gtk+", "gradient", 5, "gradient", "card", FACE, False),
    17: ("沙丘", light("#b07d3c", "#f6ecdc"), "gtk+", "gradient", 4, "gradient", "line", FACE, False),
    18: ("冰川", light("#3aa6c9", "#eaf6fa"), "gtk+", "flat", 6, "gradient", "card", FACE, False),
    19: ("鎏金夜", {
        # Deep navy with gold trim: gold outlines and progress, warm ivory captions.
        "window": "#1c2a3d", "window_bottom": "#0f1826", "text": "#f2e9d8",
        "field": "#0b1320", "accent": "#d4b06a",
        "button_top": "#2d4360", "button_bottom": "#1b2a40", "border": "#a8864b",
        "status": "#121d2d", "panel": "#172436",
    }, "gtk+", "gradient", 5, "gradient", "card", FACE, False),
    20: ("墨玉", dark("#3ddc97", "#111814"), "gtk+", "flat", 2, "flat", "line", FACE, False),
    21: ("紫晶", dark("#c77dff", "#1d1230"), "gtk+", "gradient", 8, "gradient", "card", FACE, False),
    22: ("赤焰", dark("#ff4d4d", "#241010"), "plastic", "gradient", 4, "gradient", "card", FACE, True),
    23: ("钢蓝", dark("#5fa8d3", "#1b263b"), "gtk+", "gradient", 0, "gradient", "line", FACE, False),
    24: ("咖啡", dark("#d4a373", "#2a1f17"), "gtk+", "gradient", 4, "gradient", "card", FACE, False),
    25: ("极光", dark("#4cc9f0", "#10172a"), "gleam", "gradient", 7, "gradient", "card", FACE, False),
    26: ("柠檬", light("#c9a900", "#fbf9e4"), "gtk+", "gradient", 4, "flat", "line", FACE, False),
    27: ("青瓷", light("#3f8f83", "#e9f2ef"), "gtk+", "gradient", 6, "gradient", "card", FACE, False),
    28: ("灰雾", light("#5a6b7d", "#e6e9ed"), "gtk+", "flat", 3, "gradient", "line", FACE, False),
    29: ("胭脂", light("#b5334f", "#f8eaec"), "gtk+", "gradient", 4, "gradient", "card", FACE, True),
    30: ("橄榄", dark("#b5c36b", "#1c1f14"), "gtk+", "gradient", 3, "gradient", "line", FACE, False),
    31: ("午夜", dark("#f4d35e", "#0b0c10"), "gtk+", "flat", 5, "flat", "card", FACE, False),
    32: ("霓虹", dark("#ff2fb9", "#120b1e"), "gtk+", "gradient", 9, "gradient", "card", MONO, True),
    33: ("海盐", light("#0077b6", "#f1f8fb"), "base", "gradient", 2, "gradient", "line", FACE, False),
}


def record(tag, payload):
    return struct.pack("<BH", tag, len(payload)) + payload


def skin_file(name, colours, scheme, buttons, radius, window, frames, face, bold):
    assert scheme in SCHEMES and 0 <= radius <= 12
    palette = b"".join(bytes([ROLES.index(role), *rgb(value)]) for role, value in colours.items())
    records = [
        record(1, name.encode("utf-8")),
        record(2, scheme.encode("ascii")),
        record(3, palette),
        record(4, bytes([BUTTONS[buttons], radius, WINDOWS[window], FRAMES[frames]])),
        record(5, bytes([1 if bold else 0]) + face.encode("ascii")),
    ]
    return b".SHE" + struct.pack("<BBH", 1, 0, len(records)) + b"".join(records)


def main():
    assert sorted(SKINS) == list(range(1, 34))
    for number, row in SKINS.items():
        (FOLDER / ("skin%02d.she" % number)).write_bytes(skin_file(*row))
    print("wrote %d skin files to %s" % (len(SKINS), FOLDER))


if __name__ == "__main__":
    main()
