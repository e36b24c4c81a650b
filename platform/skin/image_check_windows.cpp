/*
 * Walks a PE image's DOS header, file header, optional header and section table, and compares each
 * range against the file's size. A file without the DOS or PE signature returns true and is left
 * to the loader. Once the signature is found, any read that fails means the file is cut short and
 * returns false.
 */
#include "platform/skin/image_check_windows.h"

#include <windows.h>

#include <cstdint>
#include <fstream>

namespace platform::skin {

bool sections_within_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return true;
  const auto size = static_cast<std::uint64_t>(file.tellg());
  IMAGE_DOS_HEADER dos{};
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return true;
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  file.seekg(dos.e_lfanew);
  if (!file.read(reinterpret_cast<char*>(&signature), sizeof signature) || signature != IMAGE_NT_SIGNATURE) {
    return true;
  }
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  // An unstripped image keeps its symbols and their names last: a file cut anywhere loses them.
  if (header.PointerToSymbolTable) {
    const std::uint64_t symbols_end = std::uint64_t{header.PointerToSymbolTable} +
                                      std::uint64_t{header.NumberOfSymbols} * IMAGE_SIZEOF_SYMBOL;
    std::uint32_t names_size = 0;
    file.seekg(static_cast<std::streamoff>(symbols_end));
    // The four bytes just after the symbols give the size of the name table, which must also end
    // within the file.
    if (symbols_end > size || !file.read(reinterpret_cast<char*>(&names_size), sizeof names_size) ||
        symbols_end + names_size > size) {
      return false;
    }
    // Goes back to the optional header after reading past the symbols.
    file.seekg(static_cast<std::streamoff>(dos.e_lfanew) + sizeof signature + sizeof header);
  }
  // Both optional headers begin alike up to SizeOfHeaders.
  const std::uint64_t optional_at = static_cast<std::uint64_t>(dos.e_lfanew) + sizeof signature + sizeof header;
  IMAGE_OPTIONAL_HEADER32 optional{};
  // Only the fields up to and including SizeOfHeaders are read, so one IMAGE_OPTIONAL_HEADER32
  // fits both 32-bit and 64-bit images.
  if (header.SizeOfOptionalHeader < offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders) + sizeof(DWORD) ||
      !file.read(reinterpret_cast<char*>(&optional), offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders) + sizeof(DWORD))) {
    return false;
  }
  if (optional.SizeOfHeaders > size) return false;
  // The section table starts right after the optional header, at whatever size the file header
  // gives it.
  const std::uint64_t sections_at = optional_at + header.SizeOfOptionalHeader;
  for (unsigned i = 0; i < header.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section{};
    file.seekg(static_cast<std::streamoff>(sections_at + std::uint64_t{i} * sizeof section));
    if (!file.read(reinterpret_cast<char*>(&section), sizeof section)) return false;
    // Each section's raw data must end within the file; the sum is computed in 64 bits.
    if (std::uint64_t{section.PointerToRawData} + section.SizeOfRawData > size) return false;
  }
  return true;
}

}  // namespace platform::skin
