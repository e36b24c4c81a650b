// The central directory of an archive, read straight from the file: every entry's name, sizes,
// checksum and where its data lies, with the 64-bit sizes and offsets of the ZIP64 extra field
// taken over the 32-bit ones they replace.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_status.h"
#include "platform/zip/entry_names.h"

namespace platform::zip {

struct DirectoryEntry {
  std::string raw_name;  // as stored, NUL bytes and all
  EntryName name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t header_offset = 0;  // of the local header
  std::time_t modified = 0;
};

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kEncryptedFlag = 0x1;

struct Directory {
  std::vector<DirectoryEntry> entries;  // in directory order
  std::uint64_t start = 0;              // where the directory begins: every entry's data ends before
};

// nullopt when the file holds no readable directory.
std::optional<Directory> read_directory(const files::ReadableFile& file);

// Where an entry's data begins, from its local header; nullopt when the header is not there.
std::optional<std::uint64_t> data_offset(const files::ReadableFile& file, const DirectoryEntry& entry);

}  // namespace platform::zip
