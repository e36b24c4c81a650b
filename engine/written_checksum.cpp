/*
 * Keeps each segment's Done together with a CRC-32C of its first Done bytes, packed into one
 * 64-bit Written value so that a reader can tell whether the two match. The worker extends the
 * checksum after raising Done, and written_progress retries until Done and the packed count agree.
 * crc_on_disk and the text helpers compare the checksum with the file's bytes and save it.
 */
#include "engine/written_checksum.h"

#include <thread>

#include "platform/crypto/crc32c.h"
#include "base/hex_digits.h"
#include "platform/files/file_reader.h"

namespace engine {

namespace {

struct Packed {
  std::int32_t done;
  std::uint32_t crc;
};

std::uint64_t pack(std::int32_t done, std::uint32_t crc) {
  // Done goes into the high 32 bits through uint32, so its bits survive the shift; e.g. done 5 and
  // crc 0xABCD pack to 0x000000050000ABCD.
  return std::uint64_t{static_cast<std::uint32_t>(done)} << 32 | crc;
}

Packed unpack(std::uint64_t value) {
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(value >> 32)),
          static_cast<std::uint32_t>(value)};
}

// The worker stores Done, then the packed checksum; a reader between the two retries.
constexpr int kPairAttempts = 64;

}  // namespace

void extend_written_checksum(SegmentRecord& segment, std::string_view bytes) {
  const std::int32_t done = segment.Done;
  const Packed before = unpack(segment.Written);
  // Extends the checksum only when the old count plus these bytes equals the new Done exactly,
  // e.g. 100 + 20 = 120. Otherwise the pair is left unmatched, and written_progress reports no
  // checksum.
  if (std::int64_t{before.done} + static_cast<std::int64_t>(bytes.size()) != done) return;
  segment.Written = pack(done, platform::crypto::crc32c_extend(before.crc, bytes));
}

WrittenProgress written_progress(const SegmentRecord& segment) {
  for (int attempt = 0; attempt < kPairAttempts; ++attempt) {
    const std::int32_t done = segment.Done;
    const Packed written = unpack(segment.Written);
    if (written.done == done) return {done, written.crc};
    std::this_thread::yield();
  }
  // After 64 mismatched reads the current Done is returned without a checksum.
  return {segment.Done, std::nullopt};
}

void set_written_progress(SegmentRecord& segment, std::int32_t done, std::uint32_t crc) {
  segment.Done = done;
  segment.Written = pack(done, crc);
}

std::optional<std::uint32_t> crc_on_disk(std::string_view path, std::int64_t offset,
                                         std::int32_t length) {
  // Starts from 0, the CRC of an empty range; the callback returns true so that reading goes on to
  // the end.
  std::uint32_t crc = 0;
  if (!platform::files::read_file_range(path, offset, length, [&crc](std::string_view piece) {
        crc = platform::crypto::crc32c_extend(crc, piece);
        return true;
      })) {
    return std::nullopt;
  }
  return crc;
}

std::string checksum_text(std::uint32_t crc) {
  std::string text(8, '0');
  // Fills from the last digit, four bits at a time, so leading zeros stay; e.g. 0x1A2B becomes
  // 00001A2B.
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = base::kUpperHexDigits[crc & 0xF];
  return text;
}

std::optional<std::uint32_t> checksum_from_text(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  return base::hex_value(text);
}

}  // namespace engine
