#include "engine/task_config.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/announced_digest.h"
#include "engine/end_game.h"
#include "engine/notify.h"
#include "engine/number_text.h"
#include "engine/share_page_refresh.h"
#include "engine/task_cipher.h"
#include "engine/segment_plan.h"
#include "engine/task_files.h"
#include "engine/task_limits.h"
#include "engine/task_table.h"
#include "engine/written_checksum.h"
#include "platform/files/files.h"
#include "platform/files/profile.h"
#include "platform/files/random_access_file.h"

namespace engine {

namespace {

constexpr std::string_view kNoteSection = "说明";
constexpr std::string_view kTaskSection = "Task";
constexpr std::string_view kInfoSection = "Info";

// The note the writer stores is DecipherText(NoteCipherText, NoteKey()), which is NoteText when
// the key's tag can be computed and "" when it cannot. It is found by enciphering NoteText
// instead: deciphering serves window events on the UI thread, and a save runs inside the
// progress timer, where a served click could release the very task being saved.
std::string note_to_store() {
  return EncipherText(NoteText, NoteKey()) == NoteCipherText ? std::string(NoteText) : "";
}

std::string thread_key(int number) { return "Thread" + std::to_string(number); }
// The checksum of what segment number has written (an extra key; older readers skip it).
std::string checksum_key(int number) { return thread_key(number) + "CRC32C"; }
constexpr std::string_view kDigestKey = "Digest";
// The end game's pieces with bytes (extra keys; an older reader skips them and fetches those
// bytes again): how many, and for each its first byte, its count and the checksum of that count.
constexpr std::string_view kPiecesKey = "Pieces";
std::string piece_key(int number) { return "Piece" + std::to_string(number); }
std::string piece_start_key(int number) { return piece_key(number) + "Start"; }
std::string piece_checksum_key(int number) { return piece_key(number) + "CRC32C"; }
// More pieces than any run makes: the end game splits only ranges worth a request.
constexpr int kMostPieces = 4096;

struct LoadedPiece {
  std::int32_t start = 0;
  std::int32_t done = 0;
  std::string checksum;
};

bool fits_a_header(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

// The segments as the run will plan them (the thread count that planning chooses for this size).
std::vector<SegmentBounds> resumed_plan(const TaskRuntime& runtime, std::uint8_t thread_count) {
  return planned_segments(runtime.FileSize, chosen_thread_count(runtime.FileSize, thread_count));
}

// Each segment's progress lies within its segment and is what reads of block_size bytes can
// have made: whole blocks, plus the segment's tail (its length modulo the block size) once,
// which the receive loop also accepts mid-segment. Other progress leaves a remainder that no
// accepted read fits, so a run with it could never end. Entries that planning discards hold no
// negative count.
bool progress_fits_plan(const TaskRuntime& runtime, std::uint8_t thread_count,
                        std::int32_t block_size) {
  const std::vector<SegmentBounds> plan = resumed_plan(runtime, thread_count);
  for (std::size_t i = 0; i < runtime.Segments.size(); ++i) {
    const std::int32_t done = runtime.Segments[i].Done;
    if (done < 0) return false;
    if (i >= plan.size()) continue;
    if (done > plan[i].length()) return false;
    const std::int32_t odd = done % block_size;
    if (odd != 0 && odd != plan[i].length() % block_size) return false;
  }
  return true;
}

// The bytes on the disk are the bytes each segment counted: every checksum the file holds must
// match them. A segment without one (an older writer) is trusted as before, and gets the
// checksum of its bytes for the saves to come.
bool written_bytes_match(TaskRuntime& runtime, std::uint8_t thread_count,
                         const std::vector<std::string>& checksums, std::string_view file) {
  const std::vector<SegmentBounds> plan = resumed_plan(runtime, thread_count);
  for (std::size_t i = 0; i < runtime.Segments.size() && i < plan.size(); ++i) {
    SegmentRecord& segment = runtime.Segments[i];
    const std::int32_t done = segment.Done;
    const std::optional<std::uint32_t> on_disk = crc_on_disk(file, plan[i].start, done);
    if (!checksums[i].empty()) {
      const std::optional<std::uint32_t> recorded = checksum_from_text(checksums[i]);
      if (!recorded || on_disk != recorded) return false;
    }
    if (on_disk) set_written_progress(segment, done, *on_disk);
  }
  return true;
}

// Each piece lies inside a segment, after that segment's own progress and before the next
// piece, starts on a block boundary of the segment and holds whole blocks or reaches the
// segment's end: what the end game's splits can make, so no run writes outside a range.
bool pieces_fit_plan(const TaskRuntime& runtime, std::uint8_t thread_count, std::int32_t block_size,
                     std::vector<LoadedPiece>& pieces) {
  const std::vector<SegmentBounds> plan = resumed_plan(runtime, thread_count);
  std::sort(pieces.begin(), pieces.end(),
            [](const LoadedPiece& a, const LoadedPiece& b) { return a.start < b.start; });
  std::vector<std::int64_t> reached(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    reached[i] = i < runtime.Segments.size() ? std::int64_t{plan[i].start} + runtime.Segments[i].Done
                                             : plan[i].start;
  }
  for (const LoadedPiece& piece : pieces) {
    const auto segment = std::find_if(plan.begin(), plan.end(), [&piece](const SegmentBounds& b) {
      return b.start < piece.start && piece.start <= b.end;
    });
    if (segment == plan.end() || piece.done < 0) return false;
    const std::size_t index = static_cast<std::size_t>(segment - plan.begin());
    const std::int64_t end = std::int64_t{piece.start} + piece.done;
    if ((piece.start - segment->start) % block_size != 0) return false;
    if (piece.start < reached[index] || end > std::int64_t{segment->end} + 1) return false;
    if (piece.done % block_size != 0 && end != std::int64_t{segment->end} + 1) return false;
    reached[index] = end;
  }
  return true;
}

// A piece's bytes must be on the disk as recorded; a piece always has its checksum.
bool piece_bytes_match(TaskRuntime& runtime, const std::vector<LoadedPiece>& pieces,
                       std::string_view file) {
  std::lock_guard lock(runtime.EndGameMutex);
  runtime.Pieces.clear();
  for (const LoadedPiece& piece : pieces) {
    const std::optional<std::uint32_t> recorded = checksum_from_text(piece.checksum);
    if (!recorded || crc_on_disk(file, piece.start, piece.done) != recorded) return false;
    SegmentRecord& range = runtime.Pieces.emplace_back();
    range.Start = piece.start;
    set_written_progress(range, piece.done, *recorded);
  }
  return true;
}

}  // namespace

void SaveTaskConfig(std::string_view path, int id) {
  const DownloadTaskSpec spec = spec_of(id);
  const TaskRuntime& runtime = runtime_of(id);
  const std::string url = EncryptUrl() ? EncipherText(spec.Url, UrlKey()) : spec.Url;
  std::vector<platform::files::ProfileEntry> entries = {
      {std::string(kNoteSection), "友情提示", std::string(kConfigHint)},
      {std::string(kNoteSection), "下载说明", note_to_store()},
      {std::string(kTaskSection), "Url", url},
      {std::string(kTaskSection), "DownUrl", spec.DownUrl},
      {std::string(kTaskSection), "LocatName", spec.LocatName},
      {std::string(kTaskSection), "Size", std::to_string(spec.Size)},
      {std::string(kTaskSection), "InitThreadCount", std::to_string(spec.InitThreadCount)},
      {std::string(kInfoSection), "AlreadyTime", std::to_string(runtime.AlreadyTime)},
      {std::string(kInfoSection), "StatrTime", std::to_string(runtime.StartTime)},
      {std::string(kInfoSection), "FileSize", std::to_string(runtime.FileSize)},
      {std::string(kInfoSection), "AlreadySize", std::to_string(runtime.AlreadySize)},
  };
  // Segments are planned to InitThreadCount entries before any save; a key without a segment
  // behind it records no progress. Each count goes with the checksum of exactly the bytes it
  // counts (read as one pair while the worker goes on); a count without one gets an empty
  // checksum, which also overrides one that an earlier save of the file left for other bytes.
  std::vector<platform::files::ProfileEntry> checksums;
  for (int number = 1; number <= spec.InitThreadCount; ++number) {
    const bool planned = static_cast<std::size_t>(number) <= runtime.Segments.size();
    const WrittenProgress progress =
        planned ? written_progress(runtime.Segments[number - 1]) : WrittenProgress{};
    entries.push_back(
        {std::string(kInfoSection), thread_key(number), std::to_string(progress.done)});
    checksums.push_back({std::string(kInfoSection), checksum_key(number),
                         planned && progress.crc ? checksum_text(*progress.crc) : ""});
  }
  {
    // Validators of the remote file, once known: keys older readers skip.
    TaskRuntime& validators = runtime_of(id);
    std::lock_guard lock(validators.ValidatorMutex);
    if (!validators.ETag.empty()) {
      entries.push_back({std::string(kInfoSection), "ETag", validators.ETag});
    }
    if (!validators.LastModified.empty()) {
      entries.push_back({std::string(kInfoSection), "LastModified", validators.LastModified});
    }
    if (!validators.Digest.empty()) {
      entries.push_back({std::string(kInfoSection), std::string(kDigestKey), validators.Digest});
    }
  }
  entries.insert(entries.end(), checksums.begin(), checksums.end());
  // The count of bytes received is what an older reader finds done: the pieces' bytes are
  // added back by a reader that knows them.
  TaskRuntime& ranges = runtime_of(id);
  const std::vector<PieceProgress> pieces = piece_progress(ranges);
  std::int64_t in_pieces = 0;
  // The count goes in once there are pieces, and stays to say there are none any more.
  if (!pieces.empty() ||
      !platform::files::read_profile_string(path, kInfoSection, kPiecesKey, "").empty()) {
    entries.push_back({std::string(kInfoSection), std::string(kPiecesKey), std::to_string(pieces.size())});
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    in_pieces += pieces[i].progress.done;
    entries.push_back({std::string(kInfoSection), piece_start_key(number), std::to_string(pieces[i].start)});
    entries.push_back({std::string(kInfoSection), piece_key(number), std::to_string(pieces[i].progress.done)});
    entries.push_back({std::string(kInfoSection), piece_checksum_key(number),
                       pieces[i].progress.crc ? checksum_text(*pieces[i].progress.crc) : ""});
  }
  for (platform::files::ProfileEntry& entry : entries) {
    if (entry.key == "AlreadySize") {
      entry.value = std::to_string(std::max<std::int64_t>(0, std::int64_t{runtime.AlreadySize} - in_pieces));
    }
  }
  // The progress above was read before this flush, so the file never claims a byte that is
  // not on the disk yet.
  platform::files::sync_file_data(spec.LocatName);
  platform::files::write_profile_strings(path, entries);
}

bool LoadTaskConfig(std::string_view path, int id) {
  auto read = [path](std::string_view section, std::string_view key, std::string_view fallback) {
    return platform::files::read_profile_string(path, section, key, fallback);
  };
  auto read_number = [&](std::string_view section, std::string_view key,
                         std::string_view fallback) {
    return leading_integer(read(section, key, fallback));
  };

  if (EncipherText(read(kNoteSection, "下载说明", NoteText), NoteKey()) != NoteCipherText) {
    return false;
  }
  std::string url = read(kTaskSection, "Url", "-1");
  if (EncryptUrl()) url = DecipherText(url, UrlKey());
  const std::string down_url = read(kTaskSection, "DownUrl", "-1");
  url = refresh_shared_url(std::move(url), down_url, path);
  const std::string locat_name = read(kTaskSection, "LocatName", "-1");
  const std::int32_t size = read_number(kTaskSection, "Size", "10240");
  // The count is one byte: larger numbers keep their low byte.
  const auto thread_count =
      static_cast<std::uint8_t>(read_number(kTaskSection, "InitThreadCount", "3"));

  edit_spec(id, [&](DownloadTaskSpec& spec) {
    spec.Url = url;
    spec.DownUrl = down_url;
    spec.LocatName = locat_name;
    spec.Size = size;
    spec.InitThreadCount = thread_count;
  });
  TaskRuntime& runtime = runtime_of(id);
  {
    std::lock_guard lock(runtime.ValidatorMutex);
    runtime.ETag = read(kInfoSection, "ETag", "");
    runtime.LastModified = read(kInfoSection, "LastModified", "");
    runtime.Digest = read(kInfoSection, kDigestKey, "");
  }
  runtime.AlreadyTime = read_number(kInfoSection, "AlreadyTime", "-1");
  runtime.StartTime = read_number(kInfoSection, "StatrTime", "-1");
  runtime.FileSize = read_number(kInfoSection, "FileSize", "-1");
  runtime.AlreadySize = read_number(kInfoSection, "AlreadySize", "-1");
  runtime.Segments.assign(thread_count, SegmentRecord{});
  {
    std::lock_guard lock(runtime.EndGameMutex);
    runtime.Pieces.clear();
  }
  std::vector<std::string> checksums;
  for (int number = 1; number <= thread_count; ++number) {
    runtime.Segments[number - 1].Done = read_number(kInfoSection, thread_key(number), "0");
    checksums.push_back(read(kInfoSection, checksum_key(number), ""));
  }
  const std::int32_t piece_count = read_number(kInfoSection, kPiecesKey, "0");
  if (piece_count < 0 || piece_count > kMostPieces) return false;
  std::vector<LoadedPiece> pieces;
  for (int number = 1; number <= piece_count; ++number) {
    pieces.push_back({read_number(kInfoSection, piece_start_key(number), "-1"),
                      read_number(kInfoSection, piece_key(number), "-1"),
                      read(kInfoSection, piece_checksum_key(number), "")});
  }
  if (runtime.FileSize <= 0 || url.size() < kShortestUrl) return false;
  // Trusted only for its own download: the file it names is the one beside it, and nothing in it
  // can make a run write outside its segments, start more workers than a client may ask for or
  // put a line break into a request.
  const std::string own_temp_name = target_of(path.ends_with(kConfigSuffix)
                                                  ? path.substr(0, path.size() - kConfigSuffix.size())
                                                  : std::string_view{}) +
                                    std::string(kTempSuffix);
  if (locat_name != own_temp_name) return false;
  if (thread_count < kFewestThreads || thread_count > kMostThreads) return false;
  if (size < kSmallestBlock || size > kLargestBlock) return false;
  if (!progress_fits_plan(runtime, thread_count, size)) return false;
  if (!pieces_fit_plan(runtime, thread_count, size, pieces)) return false;
  {
    std::lock_guard lock(runtime.ValidatorMutex);
    if (!fits_a_header(runtime.ETag) || !fits_a_header(runtime.LastModified)) return false;
    if (!runtime.Digest.empty() && !parse_kept_digest(runtime.Digest)) return false;
  }
  if (!fits_a_header(url) || !fits_a_header(down_url)) return false;
  if (!platform::files::exists(locat_name)) return false;
  // Last, as it reads every byte written so far.
  if (!written_bytes_match(runtime, thread_count, checksums, locat_name)) return false;
  if (!piece_bytes_match(runtime, pieces, locat_name)) return false;
  for (const LoadedPiece& piece : pieces) runtime.AlreadySize += piece.done;
  return true;
}

}  // namespace engine
