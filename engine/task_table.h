// The engine's task table: one record per task id, shared by every engine object, the progress
// timer and the worker threads.
//
// Records live at stable addresses: a slot, once filled, is never moved or freed while a task can
// run (only clear_task_table frees them, after every thread has left), so workers and the timer index
// the table without a lock. Counters that several threads change are atomics; the texts of a
// task's spec are read and changed under the record's own mutex.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_lock.h"
#include "platform/inet/inet.h"

namespace engine {

// What a client fills to start a download; the engine keeps its own normalised copy.
struct DownloadTaskSpec {
  std::string Url;        // address of the file
  std::string DownUrl;    // the page the file belongs to, sent as the Referer
  std::string LocatName;  // local file; while the task runs the temporary name (+ "!BT")
  std::int32_t Size = 0;  // receive block size in bytes
  std::uint8_t InitThreadCount = 0;
  std::string ExtraHeaders;  // further request-header lines, sent verbatim
  // The wait before each block's read, in ms. The window keeps 1 (its workers yield to the
  // UI thread); a client without a window may set 0, as the wait then only costs throughput.
  std::int32_t ReadWaitMs = 1;
};

// One worker's byte range. Done is written by its worker while the timer and the savers read it.
struct SegmentRecord {
  std::atomic<std::int32_t> Start{0};
  std::atomic<std::int32_t> End{0};  // inclusive
  std::atomic<std::int32_t> Done{0};
  // Done and the CRC-32C of the segment's first Done bytes, packed into one value
  // (engine/written_checksum.h) so that a saver never pairs a count with another count's checksum.
  std::atomic<std::uint64_t> Written{0};
  // The end game (engine/end_game.h), guarded by the task's EndGameMutex: the offset after the
  // last byte its worker may write (End + 1 until a helper takes over the back of the range),
  // the offset after the read in flight, and whether a worker transfers the range now.
  std::int32_t Limit = 0;
  std::int32_t Reserved = 0;
  bool Owned = false;
  // When its worker took the range, and Done then: the rate the end game weighs a split with.
  std::int64_t OwnedSinceUs = 0;
  std::int32_t DoneWhenOwned = 0;

  SegmentRecord() = default;
  SegmentRecord(const SegmentRecord& other);
  SegmentRecord& operator=(const SegmentRecord& other);
};

enum TaskState : std::int32_t {
  kStateReset = 0,        // transient while a released entry is reused
  kStateDownloading = 2,  // worker 1's ranged request was accepted
  kStatePausing = 4,      // workers stop after their current block, then save and release
  kStateStopping = 6,     // handled like kStatePausing
  kStateFree = 90,        // released; the id may be handed out again
  kStateError = 98,
  kStateStarting = 99,
};

// Ids are one byte and 255 names "no task" in notifications, so a table holds at most 254 tasks.
inline constexpr int kMaxTasks = 254;
inline constexpr std::uint8_t kNoTaskId = 255;

// Shorter addresses cannot name a file on a server.
inline constexpr std::size_t kShortestUrl = 10;

struct TaskRuntime {
  // Resized only while no worker of the task runs: by worker 1 before it starts the others, or by
  // the resume loader before the task is started.
  std::vector<SegmentRecord> Segments = std::vector<SegmentRecord>(1);
  std::atomic<std::int32_t> State{kStateReset};
  std::atomic<std::int32_t> ActiveThreads{0};  // workers that have not left yet
  std::atomic<std::int32_t> StartTime{0};      // UnixNow seconds; saved as "StatrTime"
  std::atomic<std::int32_t> AlreadyTime{0};    // transfer seconds before the last pause or error
  std::atomic<std::int32_t> FileSize{0};       // -1 after a failed size probe
  std::atomic<std::int32_t> AlreadySize{0};    // bytes received, all segments together

  // Ranges taken over in the end game: a helper fetches the back of another worker's range,
  // which then ends where the piece begins. Pieces lie inside planned segments and never move
  // (a deque keeps their addresses); structure, Limit, Reserved and Owned of every range are
  // guarded by EndGameMutex.
  std::mutex EndGameMutex;
  std::deque<SegmentRecord> Pieces;
  // Ranged requests of the run and how many of them took over a range (for the clients' reports).
  std::atomic<std::int32_t> Requests{0};
  std::atomic<std::int32_t> TakeOvers{0};

  // A cooperative stop: a worker that sees it aborts its transfer and leaves at once, without
  // saving, notifying or releasing — the stopping side finishes the task once every thread left.
  std::atomic<bool> StopRequested{false};
  // Threads of the task that have not returned yet; the launcher counts a thread before it
  // exists, so the count reaches 0 only when no thread of the run can start another.
  std::atomic<std::int32_t> LiveThreads{0};
  // Bumped by every ReleaseTask, so a waiting operation can tell that the run ended meanwhile.
  std::atomic<std::uint32_t> Releases{0};

  std::mutex ThreadsMutex;
  std::vector<std::thread> Threads;  // guarded by ThreadsMutex
  // Aborts the run's transfers in progress when the task is stopped; a new one per run, as
  // firing is permanent. Guarded by ThreadsMutex.
  std::shared_ptr<platform::inet::AbortSignal> Abort;
  // Aborts the size probe on a stop and also on a pause (which lets transfers end their block).
  // Made with Abort, guarded by ThreadsMutex.
  std::shared_ptr<platform::inet::AbortSignal> PreparationAbort;
  // The run's claim on its temporary file, against a second run from this process or another;
  // taken before the run touches any file and given up by ReleaseTask. Guarded by ThreadsMutex.
  std::unique_ptr<platform::files::FileLock> TempFileLock;

  // The remote file's validators (ETag, Last-Modified) from the run's first accepted answer or
  // from the resume file; requests carry them in If-Range, so a changed file answers 200 instead
  // of mixing its bytes with the old ones. Guarded by ValidatorMutex.
  std::mutex ValidatorMutex;
  std::string ETag;
  std::string LastModified;
  // A digest of the whole file the server announced ("sha-256:<hex>" or "md5:<hex>"), from the
  // first accepted answer or the resume file; the finished file must match it. Guarded by
  // ValidatorMutex.
  std::string Digest;
  // Set by a worker that found the remote file changed: the run's bytes are worthless.
  std::atomic<bool> RemoteChanged{false};

  // The autosave and the end of a run exclude each other: from the moment a run ends (before
  // its finished file takes the final name, or at its release) until the next run starts, no
  // autosave writes a resume file for it. Guarded by SaveMutex.
  std::mutex SaveMutex;
  bool AutosaveClosed = false;
  // The whole third of a percent (floor(whole percent / 3)) the last progress report of this run
  // was in; -1 before the run's first report.
  std::atomic<int> ReportedThird{-1};
};

// Length of the table (ids 1..task_count() name records).
std::int32_t task_count();
bool task_exists(int id);  // 1 <= id <= task_count()

// The record of an existing id (task_exists(id)).
TaskRuntime& runtime_of(int id);
DownloadTaskSpec spec_of(int id);  // a copy taken under the record's lock
std::string locat_name_of(int id);
void edit_spec(int id, const std::function<void(DownloadTaskSpec&)>& edit);

// Appends a record holding a copy of the client's task; returns its id, or -1 when the table is
// full.
int append_task(const DownloadTaskSpec& spec);

// Lowest id in state kStateFree, or -1.
int find_free_task_id();

inline bool is_pause_state(std::int32_t state) {
  return state == kStatePausing || state == kStateStopping;
}

// State changes that can race: a pause asked for on the UI thread while worker 1 reports its
// accepted request. Each is one compare-and-swap, so neither undoes the other.
// Starting or downloading -> pausing; false when the task was in neither state.
bool request_pause(TaskRuntime& runtime);
// Starting -> downloading; false (and nothing changes) when a pause, a stop or an error came first.
bool mark_downloading(TaskRuntime& runtime);

// Returns the task to kStateFree: its claim on the temporary file given up (an empty temporary
// file that no run wrote is deleted first), texts, validators and digest emptied, Size, times,
// sizes and every Done (with its checksum) zeroed;
// InitThreadCount, ExtraHeaders and the segment bounds stay. ActiveThreads is left to the workers
// that it counts: each takes itself off as it leaves, and zeroing it under them would drive it
// below 0; a new run starts it from 0 once no thread of the last one is left.
void ReleaseTask(int id);

// Ends the autosaves of the task's run (waiting for one that is being written), or lets them
// begin for a new run.
void close_autosave(TaskRuntime& runtime);
void open_autosave(TaskRuntime& runtime);

// Frees every record; the caller has made sure that no thread of any task is left.
void clear_task_table();

}  // namespace engine
