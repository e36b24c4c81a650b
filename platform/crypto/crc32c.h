// CRC-32C with the processor's own instruction where it has one (SSE 4.2), else eight tables
// (base/crc32c.h); both give the same checksum. A resume check reads every byte written so far,
// and the instruction makes the checksum cheap next to the reading.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform::crypto {

// The CRC-32C of what crc described followed by bytes (crc32c_extend(0, x) is the CRC of x).
std::uint32_t crc32c_extend(std::uint32_t crc, std::string_view bytes);

}  // namespace platform::crypto
