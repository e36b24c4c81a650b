// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78), the checksum a download keeps of the
// bytes each segment has written. Eight bytes per step through eight tables ("slicing by 8"):
// several times faster than a byte at a time, so checking a whole resume costs little more than
// reading it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

namespace crc32c_detail {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0u);
    tables[0][byte] = crc;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (std::size_t slice = 1; slice < 8; ++slice) {
      const std::uint32_t previous = tables[slice - 1][byte];
      tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

inline constexpr Tables kTables = make_tables();

// Little-endian load, whatever the machine's order and the pointer's alignment.
inline std::uint32_t load_le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace crc32c_detail

// The CRC-32C of what crc described followed by bytes; crc32c_extend(0, x) is the CRC of x, and
// the CRC of nothing is 0, so a segment that has written nothing has checksum 0.
inline std::uint32_t crc32c_extend(std::uint32_t crc, std::string_view bytes) {
  using crc32c_detail::kTables;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  crc = ~crc;
  while (left >= 8) {
    const std::uint32_t low = crc32c_detail::load_le32(p) ^ crc;
    const std::uint32_t high = crc32c_detail::load_le32(p + 4);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    p += 8;
    left -= 8;
  }
  while (left-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
  return ~crc;
}

}  // namespace base
