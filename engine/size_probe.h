// The remote file's size, from the total of a "Range: bytes=1-2" answer's Content-Range.
#pragma once
#include <cstdint>
#include <string>

#include "platform/inet/inet.h"

namespace engine {

// Tries ProbeFileSizeCom, then page access twice. The size, or -1 (blank address, no usable
// answer, a total that does not fit a signed 32-bit size). A blank referrer becomes "/" in the
// caller's variable; page access may normalise the caller's address in place. Every request takes
// abort (the task's stop and pause): once it fires, the probe gives -1 at once.
std::int32_t ProbeFileSize(std::string& address, std::string& referrer,
                           platform::inet::AbortSignal* abort = nullptr);

// The same through the first creatable XMLHTTP object; -1 when none answers usably.
std::int32_t ProbeFileSizeCom(std::string& address, std::string& referrer,
                              platform::inet::AbortSignal* abort = nullptr);

}  // namespace engine
