/*
 * Computes CRC-32C with the SSE 4.2 crc32 instruction when the build targets x86 and the running
 * processor reports it, and otherwise with base::crc32c_extend. The instruction path inverts the
 * value on entry and exit, so callers pass in and get back a finished checksum. It consumes
 * eight-byte words, then four-byte words, then single bytes.
 */
#include "platform/crypto/crc32c.h"

#include <cstring>

#include "base/crc32c.h"

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define MAPSWITCH_CRC32C_INSTRUCTION 1
#endif

namespace platform::crypto {

namespace {

#ifdef MAPSWITCH_CRC32C_INSTRUCTION
// Only this function is compiled for SSE 4.2, so the rest of the program needs no such flag. It is
// reached only after has_instruction says yes.
__attribute__((target("sse4.2"))) std::uint32_t crc32c_instruction(std::uint32_t crc,
                                                                   std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  crc = ~crc;
#if defined(__x86_64__)
  // The 64-bit form keeps the CRC in the low 32 bits, so narrowing it back loses nothing.
  std::uint64_t wide = crc;
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    wide = _mm_crc32_u64(wide, word);
  }
  crc = static_cast<std::uint32_t>(wide);
#endif
  for (; left >= 4; p += 4, left -= 4) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    crc = _mm_crc32_u32(crc, word);
  }
  // The bytes left after the word loops, fewer than four, go through one at a time.
  for (; left > 0; ++p, --left) crc = _mm_crc32_u8(crc, static_cast<unsigned char>(*p));
  return ~crc;
}

bool has_instruction() {
  // Asked once; the processor's feature table may not be filled yet when globals are made.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
  }();
  return has;
}
#endif

}  // namespace

std::uint32_t crc32c_extend(std::uint32_t crc, std::string_view bytes) {
#ifdef MAPSWITCH_CRC32C_INSTRUCTION
  if (has_instruction()) return crc32c_instruction(crc, bytes);
#endif
  return base::crc32c_extend(crc, bytes);
}

}  // namespace platform::crypto
