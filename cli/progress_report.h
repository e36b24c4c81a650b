// What mapswitch-dl prints on stderr: a progress line once per second (rewritten in place on a
// terminal, one line each otherwise) and the engine's state texts, all in UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// "12.5 MiB / 256.0 MiB  45.1 MB/s  4.88%" from the engine's progress report (speed in KB/s).
std::string progress_text(std::int64_t file_size, std::int64_t received, double speed_kb,
                          double percent);

class ProgressReport {
 public:
  ProgressReport(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal) {}
  void progress(const std::string& line);
  // A state text (GBK) on its own line.
  void state(std::string_view gbk_text);
  // A line that is printed even when quiet.
  void always(std::string_view utf8_line);

 private:
  void end_progress_line();
  bool quiet_;
  bool terminal_;
  bool progress_open_ = false;
};

}  // namespace cli
