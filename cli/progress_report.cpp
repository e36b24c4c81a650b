/*
 * Formats the engine's byte counts and speed as one progress line and writes progress lines, state
 * texts and always-shown lines to stderr. On a terminal a progress line is redrawn after a
 * carriage return and left open, so state and always first end it with a newline. Quiet hides
 * progress and state but never always.
 */
#include "cli/progress_report.h"

#include <cstdio>

#include "platform/codepage/codepage.h"

namespace cli {

namespace {

std::string mebibytes(std::int64_t bytes) {
  char text[32];
  // Dividing by 1 << 20 gives mebibytes: 1572864 bytes prints "1.5 MiB".
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

std::string progress_text(std::int64_t file_size, std::int64_t received, double speed_kb,
                          double percent) {
  char text[128];
  // KB/s times 1024 over 1e6 is decimal MB/s: 44000 KB/s is 45056000 bytes, printed "45.1 MB/s".
  std::snprintf(text, sizeof text, "%s / %s  %.1f MB/s  %.2f%%", mebibytes(received).c_str(),
                mebibytes(file_size).c_str(), speed_kb * 1024 / 1e6, percent);
  return text;
}

void ProgressReport::progress(const std::string& line) {
  if (quiet_) return;
  if (terminal_) {
    // Padding to 60 columns blanks what a longer earlier line left; the cursor stays at the end of
    // the line, which progress_open_ records.
    std::fprintf(stderr, "\r%-60s", line.c_str());
    progress_open_ = true;
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

void ProgressReport::end_progress_line() {
  if (progress_open_) std::fputc('\n', stderr);
  progress_open_ = false;
}

void ProgressReport::state(std::string_view gbk_text) {
  if (quiet_) return;
  end_progress_line();
  std::fprintf(stderr, "%s\n", platform::codepage::gbk_to_utf8(gbk_text).c_str());
  std::fflush(stderr);
}

void ProgressReport::always(std::string_view utf8_line) {
  end_progress_line();
  // %.* prints exactly size bytes, as a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(utf8_line.size()), utf8_line.data());
  std::fflush(stderr);
}

}  // namespace cli
