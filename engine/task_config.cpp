#include "engine/task_config.h"

#include <string>
#include <vector>

#include "engine/notify.h"
#include "engine/number_text.h"
#include "engine/share_page_refresh.h"
#include "engine/task_cipher.h"
#include "engine/segment_plan.h"
#include "engine/task_files.h"
#include "engine/task_limits.h"
#include "engine/task_table.h"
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

bool fits_a_header(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

// Each segment's progress lies within its segment as the run will plan it (the thread count
// that planning chooses for this size); entries that planning discards hold no negative count.
bool progress_fits_plan(const TaskRuntime& runtime, std::uint8_t thread_count) {
  const std::vector<SegmentBounds> plan =
      planned_segments(runtime.FileSize, chosen_thread_count(runtime.FileSize, thread_count));
  for (std::size_t i = 0; i < runtime.Segments.size(); ++i) {
    const std::int32_t done = runtime.Segments[i].Done;
    if (done < 0 || (i < plan.size() && done > plan[i].length())) return false;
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
  // behind it records no progress.
  for (int number = 1; number <= spec.InitThreadCount; ++number) {
    const bool planned = static_cast<std::size_t>(number) <= runtime.Segments.size();
    const std::int32_t done = planned ? runtime.Segments[number - 1].Done.load() : 0;
    entries.push_back({std::string(kInfoSection), thread_key(number), std::to_string(done)});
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
  }
  runtime.AlreadyTime = read_number(kInfoSection, "AlreadyTime", "-1");
  runtime.StartTime = read_number(kInfoSection, "StatrTime", "-1");
  runtime.FileSize = read_number(kInfoSection, "FileSize", "-1");
  runtime.AlreadySize = read_number(kInfoSection, "AlreadySize", "-1");
  runtime.Segments.assign(thread_count, SegmentRecord{});
  for (int number = 1; number <= thread_count; ++number) {
    runtime.Segments[number - 1].Done = read_number(kInfoSection, thread_key(number), "0");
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
  if (!progress_fits_plan(runtime, thread_count)) return false;
  {
    std::lock_guard lock(runtime.ValidatorMutex);
    if (!fits_a_header(runtime.ETag) || !fits_a_header(runtime.LastModified)) return false;
  }
  if (!fits_a_header(url) || !fits_a_header(down_url)) return false;
  return platform::files::exists(locat_name);
}

}  // namespace engine
