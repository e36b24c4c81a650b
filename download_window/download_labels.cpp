#include "download_window/download_labels.h"

#include <cmath>
#include <cstdio>

#include "engine/notify.h"

namespace download_labels {

namespace {

// printf's %g, which drops trailing zeros and the point that would stand alone.
std::string general_number(double value, int significant_digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", significant_digits, value);
  return text;
}

}  // namespace

std::string megabytes_caption(std::int32_t bytes) {
  constexpr double kBytesPerMegabyte = 1048576;
  // Adding 0 turns the -0 that a small negative size rounds to into 0, which prints without a sign.
  return general_number(std::round(bytes / kBytesPerMegabyte) + 0.0, 13) + "MB";
}

std::string speed_caption(float kilobytes_per_second) {
  return general_number(kilobytes_per_second, 6) + "KB/S";
}

int progress_position(float percent) {
  // A NaN or an out-of-range float has no int to truncate to.
  if (!(percent > 0)) return 0;
  if (percent >= 100) return 100;
  return static_cast<int>(percent);
}

std::optional<std::string_view> state_text(std::int32_t code) {
  switch (code) {
    case engine::kNotifyInfo:
      return "正在下载中..";
    case engine::kNotifyComplete:
      return "下载已完成";
    case engine::kNotifyPaused:
      return "下载暂停..";
    case engine::kNotifyContinuing:
      return "正在下载中..";
    case engine::kNotifyStopped:
      return "下载停止..";
    case engine::kNotifyProbeFailed:
      return "文件大小获取失败";
    case engine::kNotifyError:
      return "下载错误";
    case engine::kNotifyCreated:
      return "下载等待中..";
    default:
      return std::nullopt;
  }
}

}  // namespace download_labels
