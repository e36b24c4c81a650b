// What a download may ask for: the one statement of the limits that CreateTask, the resume-file
// loader and mapswitch-dl's options all check against.
#pragma once
#include <cstdint>

namespace engine {

inline constexpr int kFewestThreads = 1;
inline constexpr int kMostThreads = 5;
// Receive block sizes in bytes.
inline constexpr std::int32_t kSmallestBlock = 10240;
inline constexpr std::int32_t kLargestBlock = 16 << 20;
// The wait before each read, in ms.
inline constexpr std::int32_t kLongestReadWaitMs = 1000;

}  // namespace engine
