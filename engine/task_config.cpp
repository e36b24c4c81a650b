#include "engine/task_config.h"

#include <string>
#include <vector>

#include "engine/announced_digest.h"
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
  std::vector<std::string> checksums;
  for (int number = 1; number <= thread_count; ++number) {
    runtime.Segments[number - 1].Done = read_number(kInfoSection, thread_key(number), "0");
    checksums.push_back(read(kInfoSection, checksum_key(number), ""));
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
  {
    std::lock_guard lock(runtime.ValidatorMutex);
    if (!fits_a_header(runtime.ETag) || !fits_a_header(runtime.LastModified)) return false;
    if (!runtime.Digest.empty() && !parse_kept_digest(runtime.Digest)) return false;
  }
  if (!fits_a_header(url) || !fits_a_header(down_url)) return false;
  if (!platform::files::exists(locat_name)) return false;
  // Last, as it reads every byte written so far.
  return written_bytes_match(runtime, thread_count, checksums, locat_name);
}

}  // namespace engine
