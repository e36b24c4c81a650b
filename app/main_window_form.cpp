/*
 * Describes the main window's layout as data: form name, title, bounds and controls, each placed
 * by x, y, width and height. The ten map buttons sit in two rows of five, 88 apart (85 wide plus a
 * 3-pixel gap). 图片框1 is the preview. 进度条1 lies across it and is shown only while an operation
 * runs. The labels and the action button 按钮11 belong to the group box 分组框1. The status bar's part
 * 1 is where messages and entry names are written.
 */
#include "app/main_window.h"

using platform::ui::ControlKind;
using platform::ui::ControlSpec;
using platform::ui::FormSpec;

namespace {

ControlSpec button(const char* name, int x, int y, const char* caption, int w = 85, int h = 35,
                   const char* group = "") {
  // Defaults are 85 by 35, with no group for the map buttons; 按钮11 passes 106 by 36 and 分组框1.
  return {name, ControlKind::Button, {x, y, w, h}, caption, true, group, {}};
}

ControlSpec grouped_label(const char* name, int x, int y, int w, int h, const char* caption) {
  return {name, ControlKind::Label, {x, y, w, h}, caption, true, "分组框1", {}};
}

}  // namespace

FormSpec main_window_spec() {
  // 进度条1 and the ZIP component are the only controls built with the flag after the caption set to
  // false; show_progress_bar changes the progress bar's visibility while an operation runs.
  return {
      "主窗口",
      "换景坊  溪石社-荣誉出品",
      {50, 50, 450, 350},
      true,
      {
          button("按钮9", 3, 3, "默认地图"),
          button("按钮1", 91, 3, "S2万圣节"),
          button("按钮2", 179, 3, "防S2冬季"),
          button("按钮8", 267, 3, "沙滩峡谷"),
          button("按钮7", 355, 3, "沙滩夜间"),
          button("按钮3", 3, 43, "爱心峡谷"),
          button("按钮4", 91, 43, "雪之峡谷"),
          button("按钮6", 179, 43, "AREA63"),
          button("按钮5", 267, 43, "AREA91"),
          button("按钮10", 355, 43, "荒漠峡谷"),
          {"图片框1", ControlKind::PictureBox, {4, 81, 308, 216}, "", true, "", {}},
          {"进度条1", ControlKind::ProgressBar, {5, 162, 304, 24}, "", false, "", {}},
          {"分组框1", ControlKind::GroupBox, {316, 75, 124, 222}, "", true, "", {}},
          grouped_label("标签1", 8, 13, 56, 24, "地图名称："),
          grouped_label("标签6", 35, 32, 64, 24, ""),
          grouped_label("标签2", 8, 52, 70, 24, "地图包作者："),
          grouped_label("标签5", 35, 75, 72, 16, "标签"),
          grouped_label("标签3", 9, 89, 73, 24, "地图包大小："),
          grouped_label("标签7", 37, 112, 72, 16, "未知"),
          grouped_label("标签4", 8, 127, 73, 24, "地图包状态："),
          grouped_label("标签8", 28, 149, 72, 24, ""),
          button("按钮11", 9, 178, "", 106, 36, "分组框1"),
          {"状态条1",
           ControlKind::StatusBar,
           {0, 280, 444, 20},
           "",
           true,
           "",
           {{57, "提示信息："}, {393, ""}}},
          {"ZIP压缩1", ControlKind::Component, {280, 264, 26, 26}, "", false, "", {}},
      },
  };
}
