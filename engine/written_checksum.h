// The checksum of what each segment has written: CRC-32C of the segment's first Done bytes, kept
// as the bytes are counted, saved beside Done in the resume file and checked against the bytes
// on the disk before a resume trusts them.
//
// One checksum per segment's written prefix, not per fixed chunk: it describes exactly the bytes
// Done counts (whatever the block size), costs one key per segment, and extending it per written
// block is cheap; the price is that a mismatch anywhere refuses the whole resume file, which
// only an edited file or foreign bytes cause.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/task_table.h"

namespace engine {

// After bytes were written at the segment's end of progress and added to its Done (by the
// segment's own worker): the checksum then covers them too. A segment whose checksum did not
// describe the progress before them keeps it, and is saved without one.
void extend_written_checksum(SegmentRecord& segment, std::string_view bytes);

// Done and the checksum of exactly that many bytes, read as a matching pair while the worker
// goes on; no checksum when the segment has none for its Done (progress set without bytes, as
// from an older resume file whose bytes could not be read).
struct WrittenProgress {
  std::int32_t done = 0;
  std::optional<std::uint32_t> crc;
};
WrittenProgress written_progress(const SegmentRecord& segment);

// Sets the segment's progress to done bytes with that checksum.
void set_written_progress(SegmentRecord& segment, std::int32_t done, std::uint32_t crc);

// The CRC-32C of length bytes of the file at path from offset; nothing when they cannot all be
// read.
std::optional<std::uint32_t> crc_on_disk(std::string_view path, std::int64_t offset,
                                         std::int32_t length);

// The resume file's form of a checksum: eight upper-case hexadecimal digits, and back (nothing
// for anything else).
std::string checksum_text(std::uint32_t crc);
std::optional<std::uint32_t> checksum_from_text(std::string_view text);

}  // namespace engine
