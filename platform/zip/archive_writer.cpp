/*
 * Writes source entries into a new zip archive through a temporary file beside it. Entries go in
 * list order. Each file's chunks come from one shared pipeline in sequence and are written raw, so
 * they must already be deflated or stored. Each entry's CRC and size are built up chunk by chunk
 * and given to minizip when the entry closes. The finished file counts only after its central
 * directory, read back from disk, agrees with those figures; then it takes the archive's place. A
 * source that changed mid-read yields SourceChanged and that entry's GBK name, not a failure.
 */
#include "platform/zip/archive_writer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "base/ascii_case.h"
#include "platform/codepage/codepage.h"
#include "platform/files/file_status.h"
#include "platform/files/temporary_file.h"
#include "platform/zip/chunk_pipeline.h"
#include "platform/zip/entry_names.h"
#include "platform/zip/entry_times.h"
#include "platform/zip/new_archive.h"
#include "platform/zip/zip_directory.h"

namespace platform::zip {
namespace {

constexpr int kLevel = 6;  // only recorded in the header (as "normal"); the pipeline deflates
// Sizes from here on get ZIP64 fields: deflate may grow incompressible data a little.
constexpr std::uint64_t kZip64Threshold = 0xF0000000ULL;
// DOS attribute bits, kept as external attributes: 0x10 marks a folder, 0x20 a file; a made-by of
// 0 declares them DOS attributes.
constexpr unsigned long kDosFolder = 0x10;
constexpr unsigned long kDosArchive = 0x20;
constexpr unsigned long kMadeByDos = 0;

// Archives inside the tree are already compressed: deflating them again costs time and gains
// nothing.
bool worth_storing(const SourceEntry& entry) {
  const std::string& name = entry.utf8_name;
  // Compares the last four bytes without case: "maps/Old.ZIP" is stored, while "zip" or "a.zipx"
  // is deflated.
  return name.size() >= 4 && base::ascii::equal_ignoring_case(std::string_view(name).substr(name.size() - 4), ".zip");
}

struct WrittenEntry {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// What the directory of the finished archive must say, read back from the file itself.
bool directory_matches(const std::string& host_path, const std::vector<SourceEntry>& entries,
                       const std::vector<WrittenEntry>& written) {
  files::ReadableFile file(host_path, false);
  std::optional<Directory> directory = read_directory(file);
  // The directory must list the entries in the same order as entries; a count mismatch fails at
  // once.
  if (!directory || directory->entries.size() != entries.size()) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DirectoryEntry& entry = directory->entries[i];
    // The name must match byte for byte and carry the UTF-8 flag, so a reader decodes it as
    // written.
    if (entry.raw_name != entries[i].utf8_name || entry.crc != written[i].crc ||
        entry.size != written[i].size || !(entry.flags & kUtf8NameFlag)) {
      return false;
    }
  }
  return true;
}

class ArchiveWriter {
 public:
  ArchiveWriter(const std::vector<SourceEntry>& entries, const OperationReport& report)
      : entries_(entries), report_(report), written_(entries.size()) {
    // Folders never take this flag; it reaches the pipeline alongside the entries, index for
    // index.
    for (const SourceEntry& entry : entries) always_store_.push_back(!entry.is_folder && worth_storing(entry));
  }

  WriteOutcome write(const std::filesystem::path& archive, std::string& changed_entry) {
    // A bare file name has an empty parent, so the temporary goes in the current folder.
    files::TemporaryFile temporary(archive.parent_path().empty() ? "." : archive.parent_path());
    zipFile file = temporary.created() ? open_new_archive(temporary.path()) : nullptr;
    if (!file) {
      fail(Failure::WriteFailed, "");
      return WriteOutcome::Failed;
    }
    bool entries_ok = write_entries(file);
    // The archive is closed even after a failed entry, so its handle is never left open.
    bool closed = zipClose(file, nullptr) == ZIP_OK;
    if (!entries_ok) {
      // Without a changed source, the failure was already reported through fail().
      if (changed_entry_.empty()) return WriteOutcome::Failed;
      changed_entry = codepage::utf8_to_gbk(changed_entry_);
      return WriteOutcome::SourceChanged;
    }
    // The temporary replaces the archive only after closing, finishing and the read-back check;
    // any failure leaves the old archive in place.
    if (!closed || !temporary.finish(true) || !directory_matches(temporary.path(), entries_, written_) ||
        !temporary.commit(archive)) {
      fail(Failure::WriteFailed, "");
      return WriteOutcome::Failed;
    }
    files::sync_folder(archive.parent_path());
    return WriteOutcome::Written;
  }

 private:
  bool write_entries(zipFile file) {
    std::optional<ChunkPipeline> pipeline;
    // With only folders there is no pipeline; write_entry then never dereferences it, since
    // folders have no chunks.
    if (std::any_of(entries_.begin(), entries_.end(), [](auto& e) { return !e.is_folder; })) {
      pipeline.emplace(entries_, always_store_);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!write_entry(file, i, pipeline ? &*pipeline : nullptr)) return false;
      if (report_.entry_done) {
        // Passes i + 1, the count of entries finished, so the last call reports n of n.
        report_.entry_done(codepage::utf8_to_gbk(entries_[i].utf8_name), percent_of(i + 1, entries_.size()));
      }
    }
    return true;
  }

  // A chunk the entry cannot use: its file could not be read, or changed while it was.
  bool refuse(const Chunk& chunk, const SourceEntry& entry) {
    // A changed source takes precedence and is recorded instead of reported; write() turns it into
    // SourceChanged.
    if (chunk.changed) {
      changed_entry_ = entry.utf8_name;
      return false;
    }
    return chunk.ok || fail(Failure::ReadFailed, entry.utf8_name);
  }

  bool write_entry(zipFile file, std::size_t index, ChunkPipeline* pipeline) {
    const SourceEntry& entry = entries_[index];
    // Files with no chunks, such as empty files, open and close with size 0 and CRC 0.
    std::size_t chunks = entry.is_folder ? 0 : pipeline->chunk_count(index);
    Chunk chunk;
    if (chunks > 0) {
      chunk = pipeline->next();  // its first chunk tells whether the entry is stored
      if (!chunk.ok || chunk.changed) return refuse(chunk, entry);
    }
    zip_fileinfo info{};
    info.dosDate = to_dos_datetime(entry.modified);
    info.external_fa = entry.is_folder ? kDosFolder : kDosArchive;
    std::string extra = timestamp_extra(entry.modified);
    auto extra_size = static_cast<uInt>(extra.size());
    // Method 0 is stored. Raw mode (the 1 after kLevel) makes minizip copy the bytes as given, so
    // the pipeline's choice decides the method.
    int method = entry.is_folder || chunk.stored ? 0 : Z_DEFLATED;
    if (zipOpenNewFileInZip4_64(file, entry.utf8_name.c_str(), &info, extra.data(), extra_size,
                                extra.data(), extra_size, nullptr, method, kLevel, 1, -MAX_WBITS,
                                8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByDos, kUtf8NameFlag,
                                entry.size >= kZip64Threshold) != ZIP_OK) {
      return fail(Failure::WriteFailed, entry.utf8_name);
    }
    WrittenEntry& written = written_[index];
    for (std::size_t c = 0; c < chunks; ++c) {
      if (c > 0) chunk = pipeline->next();
      if (!chunk.ok || chunk.changed) return refuse(chunk, entry);
      if (zipWriteInFileInZip(file, chunk.bytes.data(), static_cast<unsigned>(chunk.bytes.size())) != ZIP_OK) {
        return fail(Failure::WriteFailed, entry.utf8_name);
      }
      // crc32_combine joins the running CRC with the chunk's own: chunks of 3 and 5 bytes give the
      // CRC of all 8 bytes and size 8.
      written.crc = static_cast<std::uint32_t>(
          crc32_combine(written.crc, chunk.crc, static_cast<z_off_t>(chunk.length)));
      written.size += chunk.length;
    }
    // In raw mode minizip cannot compute these itself, so the totals gathered above go into the
    // headers.
    if (zipCloseFileInZipRaw64(file, written.size, written.crc) != ZIP_OK) {
      return fail(Failure::WriteFailed, entry.utf8_name);
    }
    return true;
  }

  bool fail(Failure failure, const std::string& utf8_name) {
    report_.fail(failure, codepage::utf8_to_gbk(utf8_name));
    return false;
  }

  const std::vector<SourceEntry>& entries_;
  const OperationReport& report_;
  std::vector<bool> always_store_;
  std::vector<WrittenEntry> written_;
  std::string changed_entry_;
};

}  // namespace

WriteOutcome write_archive(const std::vector<SourceEntry>& entries, const std::filesystem::path& archive,
                           const OperationReport& report, std::string& changed_entry) {
  return ArchiveWriter(entries, report).write(archive, changed_entry);
}

}  // namespace platform::zip
