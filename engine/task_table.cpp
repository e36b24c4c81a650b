#include "engine/task_table.h"

#include <array>
#include <memory>

namespace engine {

SegmentRecord::SegmentRecord(const SegmentRecord& other)
    : Start(other.Start.load()),
      End(other.End.load()),
      Done(other.Done.load()),
      Written(other.Written.load()),
      Limit(other.Limit),
      Reserved(other.Reserved),
      Owned(other.Owned),
      OwnedSinceUs(other.OwnedSinceUs),
      DoneWhenOwned(other.DoneWhenOwned) {}

SegmentRecord& SegmentRecord::operator=(const SegmentRecord& other) {
  Start = other.Start.load();
  End = other.End.load();
  Done = other.Done.load();
  Written = other.Written.load();
  Limit = other.Limit;
  Reserved = other.Reserved;
  Owned = other.Owned;
  OwnedSinceUs = other.OwnedSinceUs;
  DoneWhenOwned = other.DoneWhenOwned;
  return *this;
}

namespace {

struct TaskRecord {
  std::mutex spec_mutex;
  DownloadTaskSpec spec;  // guarded by spec_mutex
  TaskRuntime runtime;
};

// Slots are filled on the UI thread before the count is published, so a reader that sees the
// count also sees the record.
std::array<std::unique_ptr<TaskRecord>, kMaxTasks> task_slots;
std::atomic<std::int32_t> published_count{0};

TaskRecord& record_of(int id) { return *task_slots[id - 1]; }

}  // namespace

std::int32_t task_count() { return published_count.load(std::memory_order_acquire); }

bool task_exists(int id) { return id >= 1 && id <= task_count(); }

TaskRuntime& runtime_of(int id) { return record_of(id).runtime; }

DownloadTaskSpec spec_of(int id) {
  TaskRecord& record = record_of(id);
  std::lock_guard lock(record.spec_mutex);
  return record.spec;
}

std::string locat_name_of(int id) {
  TaskRecord& record = record_of(id);
  std::lock_guard lock(record.spec_mutex);
  return record.spec.LocatName;
}

void edit_spec(int id, const std::function<void(DownloadTaskSpec&)>& edit) {
  TaskRecord& record = record_of(id);
  std::lock_guard lock(record.spec_mutex);
  edit(record.spec);
}

int append_task(const DownloadTaskSpec& spec) {
  const std::int32_t count = task_count();
  if (count >= kMaxTasks) return -1;
  task_slots[count] = std::make_unique<TaskRecord>();
  task_slots[count]->spec = spec;
  published_count.store(count + 1, std::memory_order_release);
  return count + 1;
}

int find_free_task_id() {
  for (int id = 1; id <= task_count(); ++id) {
    if (runtime_of(id).State == kStateFree) return id;
  }
  return -1;
}

bool request_pause(TaskRuntime& runtime) {
  std::int32_t state = runtime.State;
  while (state == kStateStarting || state == kStateDownloading) {
    if (runtime.State.compare_exchange_weak(state, kStatePausing)) return true;
  }
  return false;
}

bool mark_downloading(TaskRuntime& runtime) {
  std::int32_t starting = kStateStarting;
  return runtime.State.compare_exchange_strong(starting, kStateDownloading);
}

void close_autosave(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.SaveMutex);
  runtime.AutosaveClosed = true;
}

void open_autosave(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.SaveMutex);
  runtime.AutosaveClosed = false;
  runtime.ReportedThird = -1;
}

namespace {

// An empty temporary file is only the claim of a run that never wrote: it goes with the claim.
void give_up_claim(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.ThreadsMutex);
  if (runtime.TempFileLock) runtime.TempFileLock->remove_if_empty();
  runtime.TempFileLock.reset();
}

}  // namespace

void ReleaseTask(int id) {
  TaskRuntime& runtime = runtime_of(id);
  // A timer tick that saw the run still going must not save it once its names are cleared.
  close_autosave(runtime);
  edit_spec(id, [](DownloadTaskSpec& spec) {
    spec.Url.clear();
    spec.DownUrl.clear();
    spec.LocatName.clear();
    spec.Size = 0;
  });
  runtime.AlreadyTime = 0;
  runtime.StartTime = 0;
  runtime.FileSize = 0;
  runtime.AlreadySize = 0;
  for (SegmentRecord& segment : runtime.Segments) {
    segment.Done = 0;
    segment.Written = 0;
  }
  {
    std::lock_guard lock(runtime.EndGameMutex);
    runtime.Pieces.clear();
  }
  {
    std::lock_guard lock(runtime.ValidatorMutex);
    runtime.ETag.clear();
    runtime.LastModified.clear();
    runtime.Digest.clear();
  }
  runtime.RemoteChanged = false;
  give_up_claim(runtime);
  ++runtime.Releases;
  // Last: an entry that reads as free is already empty, so CreateTask can take it at once.
  runtime.State = kStateFree;
}

void clear_task_table() {
  const std::int32_t count = task_count();
  published_count.store(0, std::memory_order_release);
  for (int index = 0; index < count; ++index) {
    // Abandoned runs keep their files, but not a claim that never held a byte.
    if (task_slots[index]) give_up_claim(task_slots[index]->runtime);
    task_slots[index].reset();
  }
}

}  // namespace engine
