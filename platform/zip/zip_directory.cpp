/*
 * Reads a ZIP archive's central directory. find_end scans the file's tail backwards for the end
 * record and follows the ZIP64 locator when one lies directly before it. read_directory then reads
 * the directory's bytes and parses each central entry with parse_entry. data_offset reads an
 * entry's local header to find where its data begins. Every field is little-endian, read by get.
 */
#include "platform/zip/zip_directory.h"

#include <algorithm>
#include <string_view>

#include "platform/zip/entry_times.h"

namespace platform::zip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64Tag = 0x0001;
constexpr std::uint32_t kMadeByUnix = 3;  // the host system in the high byte of "version made by"

// Little-endian: bytes 0x34 0x12 with width 2 give 0x1234; the caller keeps at + width within
// bytes.
std::uint64_t get(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Replaces the fields that hold all ones with the ZIP64 extra field's values, in its order.
bool apply_zip64(std::string_view extra, DirectoryEntry& entry) {
  // A field is widened only when its 32-bit value is all ones. The ZIP64 field stores just the
  // widened ones, eight bytes each, in the order size, packed size, offset. So with only the
  // offset widened, its first eight bytes are the offset.
  bool size_wide = entry.size == 0xFFFFFFFF, packed_wide = entry.packed_size == 0xFFFFFFFF,
       offset_wide = entry.header_offset == 0xFFFFFFFF;
  if (!size_wide && !packed_wide && !offset_wide) return true;
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    std::size_t length = get(extra, at + 2, 2);
    // A field whose length runs past the extra data ends the search, and a widened entry with no
    // complete ZIP64 field is rejected.
    if (at + 4 + length > extra.size()) break;
    if (get(extra, at, 2) == kZip64Tag) {
      std::string_view data = extra.substr(at + 4, length);
      std::size_t next = 0;
      for (auto [wide, field] : {std::pair{size_wide, &entry.size}, {packed_wide, &entry.packed_size},
                                 {offset_wide, &entry.header_offset}}) {
        if (!wide) continue;
        if (next + 8 > data.size()) return false;
        *field = get(data, next, 8);
        next += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return false;
}

struct EndRecord {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t position = 0;  // of the record that named them
};

std::optional<EndRecord> find_end(const files::ReadableFile& file, std::uint64_t file_size) {
  // The end record is 22 bytes plus a comment of at most 0xFFFF bytes, so it lies within this
  // tail; a file shorter than 22 bytes has no record.
  std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndSize + kMaxComment));
  std::string tail(tail_size, '\0');
  if (tail_size < kEndSize || !file.read_at(file_size - tail_size, tail_size, tail.data())) return std::nullopt;
  // Starts at the last offset where a whole record fits and goes backwards, so the record nearest
  // the end wins.
  for (std::size_t at = tail_size - kEndSize + 1; at-- > 0;) {
    if (get(tail, at, 4) != kEndSignature) continue;
    EndRecord end{get(tail, at + 10, 2), get(tail, at + 12, 4), get(tail, at + 16, 4),
                  file_size - tail_size + at};
    // A ZIP64 locator lies directly before the end record; when one is found, the ZIP64 record's
    // count, size and offset replace the narrower ones, and position becomes that record's own.
    if (end.position >= kZip64LocatorSize) {
      char locator[kZip64LocatorSize];
      char record[kZip64EndSize];
      if (file.read_at(end.position - kZip64LocatorSize, sizeof locator, locator) &&
          get({locator, sizeof locator}, 0, 4) == kZip64LocatorSignature) {
        std::uint64_t record_at = get({locator, sizeof locator}, 8, 8);
        if (!file.read_at(record_at, sizeof record, record) ||
            get({record, sizeof record}, 0, 4) != kZip64EndSignature) {
          return std::nullopt;
        }
        std::string_view view(record, sizeof record);
        end = {get(view, 32, 8), get(view, 40, 8), get(view, 48, 8), record_at};
      }
    }
    return end;
  }
  return std::nullopt;
}

std::optional<DirectoryEntry> parse_entry(std::string_view directory, std::size_t& at) {
  if (at + kCentralSize > directory.size() || get(directory, at, 4) != kCentralSignature) return std::nullopt;
  std::size_t name_length = get(directory, at + 28, 2), extra_length = get(directory, at + 30, 2),
              comment_length = get(directory, at + 32, 2);
  std::size_t end = at + kCentralSize + name_length + extra_length + comment_length;
  if (end > directory.size()) return std::nullopt;
  DirectoryEntry entry;
  auto made_by = static_cast<std::uint32_t>(get(directory, at + 4, 2));
  entry.flags = static_cast<std::uint16_t>(get(directory, at + 8, 2));
  entry.method = static_cast<std::uint16_t>(get(directory, at + 10, 2));
  // The date field at +14 goes into the high 16 bits and the time at +12 into the low 16 bits.
  auto dos_datetime = static_cast<unsigned long>(get(directory, at + 14, 2) << 16 | get(directory, at + 12, 2));
  entry.crc = static_cast<std::uint32_t>(get(directory, at + 16, 4));
  entry.packed_size = get(directory, at + 20, 4);
  entry.size = get(directory, at + 24, 4);
  entry.header_offset = get(directory, at + 42, 4);
  entry.raw_name = directory.substr(at + kCentralSize, name_length);
  std::string_view extra = directory.substr(at + kCentralSize + name_length, extra_length);
  if (!apply_zip64(extra, entry)) return std::nullopt;
  // Besides the UTF-8 flag, the decoder is told whether the high byte of "version made by" names a
  // Unix host.
  entry.name = decode_entry_name(entry.raw_name, entry.flags & kUtf8NameFlag, (made_by >> 8) == kMadeByUnix);
  entry.modified = timestamp_from_extra(extra).value_or(from_dos_datetime(dos_datetime));
  at = end;
  return entry;
}

}  // namespace

std::optional<Directory> read_directory(const files::ReadableFile& file) {
  files::FileStatus status = file.status();
  if (status.kind != files::FileStatus::File) return std::nullopt;
  std::optional<EndRecord> end = find_end(file, status.size);
  // A directory larger than the bytes before its end record, or claiming more entries than 46-byte
  // records could fill, is rejected before anything is allocated for it.
  if (!end || end->size > end->position || end->count > end->size / kCentralSize) return std::nullopt;
  // Data put in front of the archive (a self-extracting stub) shifts every offset alike.
  std::uint64_t shift = end->position - end->size - std::min(end->offset, end->position - end->size);
  std::string bytes(static_cast<std::size_t>(end->size), '\0');
  if (!file.read_at(end->offset + shift, bytes.size(), bytes.data())) return std::nullopt;
  Directory directory;
  directory.start = end->offset + shift;
  directory.entries.reserve(static_cast<std::size_t>(end->count));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < end->count; ++i) {
    std::optional<DirectoryEntry> entry = parse_entry(bytes, at);
    if (!entry) return std::nullopt;
    entry->header_offset += shift;
    directory.entries.push_back(std::move(*entry));
  }
  return directory;
}

std::optional<std::uint64_t> data_offset(const files::ReadableFile& file, const DirectoryEntry& entry) {
  char header[kLocalSize];
  if (!file.read_at(entry.header_offset, sizeof header, header)) return std::nullopt;
  std::string_view view(header, sizeof header);
  if (get(view, 0, 4) != kLocalSignature) return std::nullopt;
  // The local header's name and extra lengths may differ from the central entry's, so the start of
  // the data is taken from the local header.
  return entry.header_offset + kLocalSize + get(view, 26, 2) + get(view, 28, 2);
}

}  // namespace platform::zip
