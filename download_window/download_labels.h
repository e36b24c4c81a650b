// The texts the download window shows for the engine's numbers and state codes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace download_labels {

// Bytes as whole mebibytes, halves away from zero, then "MB": 1.5 MiB reads "2MB".
std::string megabytes_caption(std::int32_t bytes);
// A speed in KB/s with at most six significant digits and no trailing zeros, then "KB/S".
std::string speed_caption(float kilobytes_per_second);
// The progress bar's position: the percent truncated toward zero, kept inside the bar's range.
int progress_position(float percent);
// What part 3 of the status bar says for a notification code; nothing for codes it ignores.
std::optional<std::string_view> state_text(std::int32_t code);

}  // namespace download_labels
