#include "platform/zip/archive_reader.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/file_status.h"
#include "platform/files/folder_handle.h"
#include "platform/files/host_paths.h"
#include "platform/zip/entry_names.h"
#include "platform/zip/interruption_points.h"
#include "platform/zip/swap_phase.h"
#include "platform/zip/target_folders.h"
#include "platform/zip/zip_directory.h"

namespace fs = std::filesystem;
using platform::files::FolderHandle;
using platform::files::FolderItem;
using platform::files::NewFile;
using platform::files::ReadableFile;
using platform::files::utf8_of;

namespace platform::zip {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Entries up to this size are inflated in one call, from and into memory; larger ones stream.
constexpr std::uint64_t kWholeEntryLimit = 4 << 20;

struct OpenArchive {
  std::unique_ptr<ReadableFile> file;
  Directory directory;
  std::vector<std::uint64_t> data_offsets;  // per entry
  fs::path folder;
  int base = 0;                 // where folder lies among the target folders: below this base,
  std::string path;             // at this path
  std::vector<int> folder_of;   // per entry: the target folder it goes into, or is
};

std::string joined(const std::string& path, const std::string& step) {
  return path.empty() ? step : path + "/" + step;
}

// The steps from outer down to inner when inner lies inside outer (or is outer), else nullopt.
std::optional<std::string> path_below(const fs::path& outer, const fs::path& inner) {
  fs::path from = outer.lexically_normal(), to = inner.lexically_normal();
  if (!from.has_filename()) from = from.parent_path();
  if (!to.has_filename()) to = to.parent_path();
  auto [outer_end, inner_at] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
  if (outer_end != from.end()) return std::nullopt;
  std::string path;
  for (; inner_at != to.end(); ++inner_at) path = joined(path, utf8_of(*inner_at));
  return path;
}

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
    std::optional<std::uint64_t> data = data_offset(*archive.file, entry);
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

  bool run(const std::vector<ArchiveToUnpack>& requests, const std::vector<fs::path>& all_folders) {
    choose_root(all_folders);
    for (const ArchiveToUnpack& request : requests) {
      if (!open(request)) return false;
    }
    if (!names_agree()) return false;
    if (!fits_free_space()) return fail(Failure::NoSpace, "");
    if (!reach_targets()) {
      discard();
      return false;
    }
    bool staged = write_journal(folders_->root(), journal_);
    if (!staged) fail(Failure::WriteFailed, "");
    for (OpenArchive& archive : archives_) {
      staged = staged && stage(archive);
    }
    if (!staged) {
      settle(*folders_, journal_);
      discard();
      return false;
    }
    journal_.folders = folders_->folders();
    if (!carry_out_swaps(*folders_, journal_)) {
      discard();
      return fail(Failure::WriteFailed, "");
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
    archive.file = std::make_unique<ReadableFile>(utf8_of(request.archive), true);
    if (!archive.file->is_open()) return fail(Failure::SourceMissing, "");
    archives_.push_back(std::move(archive));
    OpenArchive& opened = archives_.back();
    std::optional<Directory> directory = read_directory(*opened.file);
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
    std::optional<std::string> below_root = path_below(root_, request.folder);
    if (below_root) {
      opened.path = *below_root;
    } else {
      auto known = std::find(bases_.begin(), bases_.end(), utf8_of(request.folder));
      opened.base = static_cast<int>(known - bases_.begin()) + 1;
      if (known == bases_.end()) bases_.push_back(utf8_of(request.folder));
    }
    for (const DirectoryEntry& entry : opened.directory.entries) {
      std::vector<std::string> steps = name_steps(entry.name.utf8);
      if (!names_folder(entry.name.utf8)) steps.pop_back();
      std::string path = opened.path;
      for (const std::string& step : steps) path = joined(path, step);
      opened.folder_of.push_back(layout_.folder(opened.base, path));
    }
    return true;
  }

  // The folder that holds the others, when one does, keeps the journal, and the others are
  // reached from it; another folder is reached by its own path.
  void choose_root(const std::vector<fs::path>& folders) {
    root_ = folders.front();
    for (const fs::path& candidate : folders) {
      if (std::all_of(folders.begin(), folders.end(),
                      [&](const fs::path& other) { return path_below(candidate, other).has_value(); })) {
        root_ = candidate;
        break;
      }
    }
  }

  // A file and a folder of one name cannot both be unpacked: such an archive is damaged.
  bool names_agree() {
    for (const OpenArchive& archive : archives_) {
      for (std::size_t i = 0; i < archive.folder_of.size(); ++i) {
        const DirectoryEntry& entry = archive.directory.entries[i];
        if (names_folder(entry.name.utf8)) continue;
        const JournalFolder& folder = layout_.folders()[archive.folder_of[i]];
        if (layout_.has_folder(folder.base, joined(folder.path, name_steps(entry.name.utf8).back()))) {
          return fail(Failure::DamagedEntry, entry.name.gbk);
        }
      }
    }
    return true;
  }

  // Opens the target folders (the named ones are made when missing), finishes what an earlier
  // unpack left there, and looks along every entry's folders without following a link.
  bool reach_targets() {
    if (!make_folders(root_)) return fail(Failure::WriteFailed, "");
    for (const std::string& base : bases_) {
      if (!make_folders(files::path_of_utf8(base))) return fail(Failure::WriteFailed, "");
    }
    FolderHandle root = FolderHandle::open(utf8_of(root_));
    // An earlier unpack that could not be settled keeps its journal: this one must not replace it.
    if (!root.is_open() || !root.lock(true) || !settle_leftovers(root)) {
      return fail(Failure::WriteFailed, "");
    }
    folders_.emplace(std::move(root), bases_);
    for (const JournalFolder& folder : layout_.folders()) folders_->folder(folder.base, folder.path);
    for (const OpenArchive& archive : archives_) {
      for (std::size_t i = 0; i < archive.folder_of.size(); ++i) {
        switch (folders_->inspect(archive.folder_of[i])) {
          case TargetFolders::Found::Link:
            return fail(Failure::LinkInTarget, archive.directory.entries[i].name.gbk);
          case TargetFolders::Found::NotAFolder:
          case TargetFolders::Found::Unreachable:
            return fail(Failure::WriteFailed, archive.directory.entries[i].name.gbk);
          default:
            break;
        }
      }
    }
    for (std::size_t i = 0; i < folders_->folders().size(); ++i) {
      if (folders_->inspect(static_cast<int>(i)) == TargetFolders::Found::Missing) folders_->mark_made(static_cast<int>(i));
    }
    journal_.bases = bases_;
    journal_.folders = folders_->folders();
    return true;
  }

  // The declared sizes of all archives bound for one file system must fit its free space.
  bool fits_free_space() {
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> needed_and_free;  // by device
    for (const OpenArchive& archive : archives_) {
      fs::path folder = existing_ancestor(archive.folder);
      files::FileStatus device = files::status_of(utf8_of(folder), true);
      std::error_code error;
      fs::space_info space = fs::space(folder, error);
      if (device.kind == files::FileStatus::Missing || error) continue;
      auto& [needed, free] = needed_and_free[device.device];
      free = space.available;
      for (const DirectoryEntry& entry : archive.directory.entries) {
        needed += entry.size;
        if (needed < entry.size) needed = UINT64_MAX;
      }
    }
    return std::all_of(needed_and_free.begin(), needed_and_free.end(),
                       [](const auto& item) { return item.second.first <= item.second.second; });
  }

  bool stage(OpenArchive& archive) {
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
    const int folder_number = archive.folder_of[index];
    if (names_folder(entry.name.utf8)) {
      return folders_->open(folder_number, true) || fail(Failure::WriteFailed, entry.name.gbk);
    }
    if ((entry.flags & kEncryptedFlag) || (entry.method != kMethodStored && entry.method != kMethodDeflated) ||
        (entry.method == kMethodStored && entry.packed_size != entry.size)) {
      return fail(Failure::DamagedEntry, entry.name.gbk);  // no password to give, no method we know
    }
    const FolderHandle* folder = folders_->open(folder_number, true);
    if (!folder) return fail(Failure::WriteFailed, entry.name.gbk);
    std::string target = name_steps(entry.name.utf8).back();
    FolderItem old = folder->look(target);
    if (old.kind == FolderItem::Folder) return fail(Failure::WriteFailed, entry.name.gbk);
    NewFile file = folder->create_temporary();
    if (!file.created()) return fail(Failure::WriteFailed, entry.name.gbk);
    interruption_points::reached();
    Swap swap{folder_number, file.name(), target,
              old.kind == FolderItem::Missing ? std::string() : folder->unused_temporary_name(), file.id(), old.id};
    // A name the archive holds twice: the later entry wins, as it would if written in order.
    auto [place, added] = swap_of_target_.try_emplace({folder_number, target}, journal_.swaps.size());
    if (added) {
      journal_.swaps.push_back(std::move(swap));
    } else {
      folder->remove_file(journal_.swaps[place->second].temporary);
      journal_.swaps[place->second] = std::move(swap);
    }
    if (!write_entry(archive, index, file)) return false;
    if (!file.finish(false, entry.modified)) return fail(Failure::WriteFailed, entry.name.gbk);
    interruption_points::reached();
    return true;
  }

  // Writes the entry's data into the file, checking its size and CRC against the directory.
  bool write_entry(const OpenArchive& archive, std::size_t index, NewFile& file) {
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
      intact = copy_stored(*archive.file, offset, entry.size, sink);
    } else if (entry.size <= kWholeEntryLimit && entry.packed_size <= kWholeEntryLimit) {
      intact = inflate_whole(*archive.file, offset, entry, sink);
    } else {
      intact = inflate_streaming(*archive.file, offset, entry, sink);
    }
    if (!written) return fail(Failure::WriteFailed, entry.name.gbk);
    if (!intact || crc != entry.crc) return fail(Failure::DamagedEntry, entry.name.gbk);
    return true;
  }

  template <typename Sink>
  bool copy_stored(const ReadableFile& file, std::uint64_t offset, std::uint64_t size, Sink& sink) {
    input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlockSize)));
    for (std::uint64_t done = 0; done < size;) {
      auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kBlockSize));
      if (!file.read_at(offset + done, length, input_.data())) return false;
      if (!sink(input_.data(), length)) return true;  // the write failure is reported by the caller
      done += length;
    }
    return true;
  }

  template <typename Sink>
  bool inflate_whole(const ReadableFile& file, std::uint64_t offset, const DirectoryEntry& entry, Sink& sink) {
    input_.resize(static_cast<std::size_t>(entry.packed_size));
    output_.resize(static_cast<std::size_t>(entry.size));
    if (!decompressor_ || !file.read_at(offset, input_.size(), input_.data())) return false;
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
  bool inflate_streaming(const ReadableFile& file, std::uint64_t offset, const DirectoryEntry& entry, Sink& sink) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    input_.resize(kBlockSize);
    output_.resize(kBlockSize);
    std::uint64_t read = 0, produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (stream.avail_in == 0) {
        auto length = static_cast<std::size_t>(std::min<std::uint64_t>(entry.packed_size - read, kBlockSize));
        if (length == 0 || !file.read_at(offset + read, length, input_.data())) break;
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
    if (fs::create_directory(path, error)) {
      created_folders_.push_back(path);
      return true;
    }
    return fs::is_directory(path, error);
  }

  // Takes away the target folders this operation made by their paths.
  void discard() {
    folders_.reset();
    for (auto folder = created_folders_.rbegin(); folder != created_folders_.rend(); ++folder) {
      std::error_code error;
      fs::remove(*folder, error);  // only an empty folder: fs::remove never empties one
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
  fs::path root_;                   // holds the journal
  std::vector<std::string> bases_;  // target folders outside root_
  TargetFolders layout_{FolderHandle(), {}};  // the folders the entries name, before any is opened
  std::optional<TargetFolders> folders_;
  SwapJournal journal_;
  std::map<std::pair<int, std::string>, std::size_t> swap_of_target_;
  std::vector<fs::path> created_folders_;
  std::string input_, output_;
};

}  // namespace

bool read_archives(const std::vector<ArchiveToUnpack>& archives, const std::vector<std::filesystem::path>& all_folders,
                   const OperationReport& report) {
  return Unpacker(report).run(archives, all_folders);
}

}  // namespace platform::zip
