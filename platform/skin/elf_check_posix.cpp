/*
 * Reads the ELF header, then each program header, and checks their ranges against the file's size.
 */
#include "platform/skin/elf_check.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace platform::skin {

bool segments_within_file(const std::string& host_path) {
  std::ifstream file(host_path, std::ios::binary | std::ios::ate);
  // An unreadable file, a short header or a non-64-bit ELF object returns true and is left to
  // dlopen.
  if (!file) return true;
  auto size = static_cast<std::uint64_t>(file.tellg());
  Elf64_Ehdr header{};
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return true;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return true;
  }
  // The section table comes last in a linked object: a file cut anywhere loses it.
  std::uint64_t sections_end = header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize;
  // The product is computed in 64 bits so a large count cannot wrap.
  if (sections_end > size) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t{i} * header.e_phentsize));
    // A program header entry smaller than Elf64_Phdr, or one that cannot be read, counts as cut
    // short.
    if (header.e_phentsize < sizeof segment || !file.read(reinterpret_cast<char*>(&segment), sizeof segment)) {
      return false;
    }
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::skin
