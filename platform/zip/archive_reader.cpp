#include "platform/zip/archive_reader.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/temporary_file.h"
#include "platform/zip/entry_names.h"
#include "platform/zip/zip_directory.h"

namespace fs = std::filesystem;
using platform::files::TemporaryFile;

namespace platform::zip {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Entries up to this size are inflated in one call, from and into memory; larger ones stream.
constexpr std::uint64_t kWholeEntryLimit = 4 << 20;

struct OpenArchive {
  int fd = -1;
  Directory directory;
  std::vector<std::uint64_t> data_offsets;  // per entry
  fs::path folder;
};

// A file ready to take its target's place, and how it did so (to undo it).
struct StagedFile {
  TemporaryFile temporary;
  std::string target;
  enum { Waiting, Exchanged, Renamed } state = Waiting;
};

bool names_nothing(const DirectoryEntry& entry) {
  return entry.raw_name.find('\0') != std::string::npos ||
         (!names_folder(entry.name.utf8) && name_steps(entry.name.utf8).empty());
}

// Each entry's local header and data must lie in a byte range of its own, before the directory:
// directory entries that share one data stream multiply it on unpacking. None when they do.
Failure check_places(OpenArchive& archive) {
  const std::vector<DirectoryEntry>& entries = archive.directory.entries;
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return entries[a].header_offset < entries[b].header_offset; });
  archive.data_offsets.assign(entries.size(), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const DirectoryEntry& entry = entries[order[k]];
    std::uint64_t limit = k + 1 < order.size() ? entries[order[k + 1]].header_offset : archive.directory.start;
    std::optional<std::uint64_t> data = data_offset(archive.fd, entry);
    if (!data) return Failure::DamagedArchive;  // no local header where the directory says
    if (*data > limit || entry.packed_size > limit - *data) return Failure::OverlappingEntries;
    archive.data_offsets[order[k]] = *data;
  }
  return Failure::None;
}

// The nearest folder of path that exists, for asking about its file system.
fs::path existing_ancestor(fs::path path) {
  std::error_code error;
  while (!path.empty() && !fs::exists(path, error) && path.has_parent_path() && path != path.parent_path()) {
    path = path.parent_path();
  }
  return path.empty() ? fs::path(".") : path;
}

class Unpacker {
 public:
  explicit Unpacker(const OperationReport& report) : report_(report) {
    decompressor_.reset(libdeflate_alloc_decompressor());
  }

  ~Unpacker() {
    for (OpenArchive& archive : archives_) {
      if (archive.fd >= 0) ::close(archive.fd);
    }
  }

  bool run(const std::vector<ArchiveToUnpack>& requests) {
    for (const ArchiveToUnpack& request : requests) {
      if (!open(request)) return false;
    }
    if (!fits_free_space()) return fail(Failure::NoSpace, "");
    bool staged = true;
    for (OpenArchive& archive : archives_) {
      staged = staged && stage(archive);
    }
    if (!staged || !commit()) {
      discard();
      return false;
    }
    return true;
  }

 private:
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };

  bool open(const ArchiveToUnpack& request) {
    OpenArchive archive;
    archive.folder = request.folder;
    archive.fd = ::open(request.archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (archive.fd < 0) return fail(Failure::SourceMissing, "");
    archives_.push_back(std::move(archive));
    OpenArchive& opened = archives_.back();
    std::optional<Directory> directory = read_directory(opened.fd);
    if (!directory) return fail(Failure::DamagedArchive, "");
    opened.directory = std::move(*directory);
    for (const DirectoryEntry& entry : opened.directory.entries) {
      if (!stays_inside(entry.name.utf8)) return fail(Failure::HostileName, entry.name.gbk);
    }
    for (const DirectoryEntry& entry : opened.directory.entries) {
      if (names_nothing(entry)) return fail(Failure::DamagedEntry, entry.name.gbk);
    }
    Failure places = check_places(opened);
    if (places != Failure::None) return fail(places, "");
    return true;
  }

  // The declared sizes of all archives bound for one file system must fit its free space.
  bool fits_free_space() {
    std::map<dev_t, std::pair<std::uint64_t, std::uint64_t>> needed_and_free;  // by device
    for (const OpenArchive& archive : archives_) {
      fs::path folder = existing_ancestor(archive.folder);
      struct stat device {};
      struct statvfs space {};
      if (::stat(folder.c_str(), &device) != 0 || ::statvfs(folder.c_str(), &space) != 0) continue;
      auto& [needed, free] = needed_and_free[device.st_dev];
      free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
      for (const DirectoryEntry& entry : archive.directory.entries) {
        needed += entry.size;
        if (needed < entry.size) needed = UINT64_MAX;
      }
    }
    return std::all_of(needed_and_free.begin(), needed_and_free.end(),
                       [](const auto& item) { return item.second.first <= item.second.second; });
  }

  bool stage(OpenArchive& archive) {
    if (!make_folders(archive.folder)) return fail(Failure::WriteFailed, "");
    const std::vector<DirectoryEntry>& entries = archive.directory.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!stage_entry(archive, i)) return false;
      if (report_.entry_done) report_.entry_done(entries[i].name.gbk, percent_of(i, entries.size()));
    }
    if (report_.entry_done) report_.entry_done(entries.empty() ? std::string() : entries.back().name.gbk, 100);
    return true;
  }

  bool stage_entry(const OpenArchive& archive, std::size_t index) {
    const DirectoryEntry& entry = archive.directory.entries[index];
    fs::path target = archive.folder;
    for (const std::string& step : name_steps(entry.name.utf8)) target /= step;
    if (names_folder(entry.name.utf8)) return make_folders(target) || fail(Failure::WriteFailed, entry.name.gbk);
    if ((entry.flags & kEncryptedFlag) || (entry.method != kMethodStored && entry.method != kMethodDeflated) ||
        (entry.method == kMethodStored && entry.packed_size != entry.size)) {
      return fail(Failure::DamagedEntry, entry.name.gbk);  // no password to give, no method we know
    }
    std::error_code error;
    if (!make_folders(target.parent_path()) || fs::is_directory(fs::symlink_status(target, error))) {
      return fail(Failure::WriteFailed, entry.name.gbk);
    }
    StagedFile staged{TemporaryFile(target.parent_path()), target.string()};
    if (!staged.temporary.created()) return fail(Failure::WriteFailed, entry.name.gbk);
    if (!write_entry(archive, index, staged.temporary)) return false;
    if (!staged.temporary.finish(false, entry.modified)) return fail(Failure::WriteFailed, entry.name.gbk);
    staged_.push_back(std::move(staged));
    return true;
  }

  // Writes the entry's data into the file, checking its size and CRC against the directory.
  bool write_entry(const OpenArchive& archive, std::size_t index, TemporaryFile& file) {
    const DirectoryEntry& entry = archive.directory.entries[index];
    std::uint64_t offset = archive.data_offsets[index];
    std::uint32_t crc = 0;
    bool written = true;
    auto sink = [&](const char* bytes, std::size_t length) {
      crc = libdeflate_crc32(crc, bytes, length);
      written = written && file.write_all({bytes, length});
      return written;
    };
    bool intact;
    if (entry.method == kMethodStored) {
      intact = copy_stored(archive.fd, offset, entry.size, sink);
    } else if (entry.size <= kWholeEntryLimit && entry.packed_size <= kWholeEntryLimit) {
      intact = inflate_whole(archive.fd, offset, entry, sink);
    } else {
      intact = inflate_streaming(archive.fd, offset, entry, sink);
    }
    if (!written) return fail(Failure::WriteFailed, entry.name.gbk);
    if (!intact || crc != entry.crc) return fail(Failure::DamagedEntry, entry.name.gbk);
    return true;
  }

  template <typename Sink>
  bool copy_stored(int fd, std::uint64_t offset, std::uint64_t size, Sink& sink) {
    input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlockSize)));
    for (std::uint64_t done = 0; done < size;) {
      auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kBlockSize));
      if (!read_at(fd, offset + done, length, input_.data())) return false;
      if (!sink(input_.data(), length)) return true;  // the write failure is reported by the caller
      done += length;
    }
    return true;
  }

  template <typename Sink>
  bool inflate_whole(int fd, std::uint64_t offset, const DirectoryEntry& entry, Sink& sink) {
    input_.resize(static_cast<std::size_t>(entry.packed_size));
    output_.resize(static_cast<std::size_t>(entry.size));
    if (!decompressor_ || !read_at(fd, offset, input_.size(), input_.data())) return false;
    std::size_t produced = 0;
    if (libdeflate_deflate_decompress(decompressor_.get(), input_.data(), input_.size(), output_.data(),
                                      output_.size(), &produced) != LIBDEFLATE_SUCCESS ||
        produced != entry.size) {
      return false;
    }
    sink(output_.data(), produced);
    return true;
  }

  // Inflates in blocks; more output than the directory declares is damage, and is never written.
  template <typename Sink>
  bool inflate_streaming(int fd, std::uint64_t offset, const DirectoryEntry& entry, Sink& sink) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    input_.resize(kBlockSize);
    output_.resize(kBlockSize);
    std::uint64_t read = 0, produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (stream.avail_in == 0) {
        auto length = static_cast<std::size_t>(std::min<std::uint64_t>(entry.packed_size - read, kBlockSize));
        if (length == 0 || !read_at(fd, offset + read, length, input_.data())) break;
        read += length;
        stream.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream.avail_in = static_cast<uInt>(length);
      }
      stream.next_out = reinterpret_cast<Bytef*>(output_.data());
      stream.avail_out = static_cast<uInt>(output_.size());
      rc = inflate(&stream, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) break;
      std::size_t length = output_.size() - stream.avail_out;
      produced += length;
      if (produced > entry.size || !sink(output_.data(), length)) break;
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END && produced == entry.size;
  }

  // Creates the missing folders of path, remembering each so that a failure can take it away.
  bool make_folders(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return true;
    if (path.has_parent_path() && path.parent_path() != path && !make_folders(path.parent_path())) return false;
    if (::mkdir(path.c_str(), 0777) == 0) {
      created_folders_.push_back(path.string());
      return true;
    }
    return errno == EEXIST && fs::is_directory(path, error);
  }

  // Puts every staged file in its place; on a failure, puts back what was already placed.
  bool commit() {
    for (StagedFile& file : staged_) {
      struct stat info {};
      bool target_exists = ::lstat(file.target.c_str(), &info) == 0;
      if (target_exists && file.temporary.exchange(file.target)) {
        file.state = StagedFile::Exchanged;
      } else if (!target_exists && file.temporary.commit(file.target)) {
        file.state = StagedFile::Renamed;
      } else if (target_exists && errno == EINVAL && file.temporary.commit(file.target)) {
        continue;  // a file system that cannot swap: replaced in place, no way back for this one
      } else {
        undo();
        return fail(Failure::WriteFailed, "");
      }
    }
    return true;
  }

  void undo() {
    for (auto file = staged_.rbegin(); file != staged_.rend(); ++file) {
      if (file->state == StagedFile::Exchanged) file->temporary.exchange(file->target);
      if (file->state == StagedFile::Renamed) ::unlink(file->target.c_str());  // there was none before
      file->state = StagedFile::Waiting;
    }
  }

  // Takes away every temporary file and every folder this operation created.
  void discard() {
    staged_.clear();
    for (auto folder = created_folders_.rbegin(); folder != created_folders_.rend(); ++folder) {
      ::rmdir(folder->c_str());
    }
    created_folders_.clear();
  }

  bool fail(Failure failure, const std::string& gbk_name) {
    report_.fail(failure, gbk_name);
    return false;
  }

  const OperationReport& report_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
  std::vector<OpenArchive> archives_;
  std::vector<StagedFile> staged_;
  std::vector<std::string> created_folders_;
  std::string input_, output_;
};

}  // namespace

bool read_archives(const std::vector<ArchiveToUnpack>& archives, const OperationReport& report) {
  return Unpacker(report).run(archives);
}

}  // namespace platform::zip
