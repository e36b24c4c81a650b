/*
 * Fixture for engine tests. SetUp brings up the model-only window runtime, installs idle_worker
 * and clears the records. Initialise hands the engine record_state and record_progress, which
 * append to process-wide vectors under one mutex, and readers get copies under the same lock.
 * TearDown releases the engine state and removes the worker entry and the local clock.
 * blocking_worker finds its task from the number its argument begins with.
 */
#include "tests/support/engine_fixture.h"

#include <charconv>
#include <mutex>
#include <ostream>
#include <thread>

#include "engine/clock.h"
#include "engine/task_table.h"
#include "engine/worker_threads.h"
#include "platform/files/files.h"

namespace test_support {

namespace {

// Shared by all tests in the process and guarded by events_mutex, since recording and reading may
// happen on different threads; ClearEvents empties them at each SetUp.
std::mutex events_mutex;
std::vector<StateEvent> state_events;
std::vector<ProgressEvent> progress_events;
std::vector<std::string> recorded_arguments;

void record_state(std::int32_t id, std::int32_t code, std::string_view path,
                  std::string_view text) {
  std::lock_guard lock(events_mutex);
  state_events.push_back({id, code, std::string(path), std::string(text)});
}

void record_progress(std::int32_t id, std::int32_t file_size, std::int32_t received, float speed,
                     float percent, float total_speed) {
  std::lock_guard lock(events_mutex);
  progress_events.push_back({id, file_size, received, speed, percent, total_speed});
}

int task_id_of(const std::string& argument) {
  int id = 0;
  // from_chars reads the leading digits and leaves id at 0 when the argument does not start with a
  // number.
  std::from_chars(argument.data(), argument.data() + argument.size(), id);
  return id;
}

}  // namespace

void PrintTo(const StateEvent& event, std::ostream* out) {
  *out << "{" << event.id << ", " << event.code << ", \"" << event.path << "\", \"" << event.text
       << "\"}";
}

void idle_worker(std::string) {}

void recording_worker(std::string argument) {
  std::lock_guard lock(events_mutex);
  recorded_arguments.push_back(std::move(argument));
}

std::vector<std::string> worker_arguments() {
  std::lock_guard lock(events_mutex);
  return recorded_arguments;
}

void blocking_worker(std::string argument) {
  const engine::TaskRuntime& runtime = engine::runtime_of(task_id_of(argument));
  // Polls every 5 ms through a reference, so it sees StopRequested change, and gives up after
  // 60000 ms of sleeping.
  for (int waited = 0; waited < 60000 && !runtime.StopRequested; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void EngineTest::SetUp() {
  // A function-local static runs the initialisation once per process; each test after that only
  // resets the model runtime.
  static const bool runtime_ready = [] {
    platform::ui::init_runtime(platform::ui::Backend::ModelOnly);
    return true;
  }();
  (void)runtime_ready;
  platform::ui::reset_model_runtime();
  engine::set_worker_entry(idle_worker);
  ClearEvents();
}

void EngineTest::TearDown() {
  engine::release_engine_state();
  engine::set_worker_entry(nullptr);
  engine::set_local_clock(nullptr);
  platform::ui::reset_model_runtime();
}

void EngineTest::Initialise(bool encrypt_url) {
  // A failed ASSERT here returns only from this helper, so the calling test goes on unless it
  // checks for fatal failures.
  ASSERT_EQ(engine_.BT_初始化(window_, record_progress, record_state, encrypt_url), 1);
}

engine::DownloadTaskSpec EngineTest::SpecFor(const std::string& name,
                                             const std::string& url) const {
  engine::DownloadTaskSpec spec;
  spec.Url = url;
  spec.LocatName = WindowsPath(name);
  spec.Size = 2048;
  spec.InitThreadCount = 5;
  return spec;
}

std::string EngineTest::WindowsPath(const std::string& name) const {
  return platform::files::windows_path(HostPath(name));
}

std::string EngineTest::HostPath(const std::string& name) const { return (folder_ / name).string(); }

bool EngineTest::FileThere(const std::string& name) const {
  return std::filesystem::exists(folder_ / name);
}

void EngineTest::PutFile(const std::string& name, const std::string& bytes) const {
  write_host_file(folder_ / name, bytes);
}

std::vector<StateEvent> EngineTest::StateEvents() const {
  std::lock_guard lock(events_mutex);
  return state_events;
}

std::vector<ProgressEvent> EngineTest::ProgressEvents() const {
  std::lock_guard lock(events_mutex);
  return progress_events;
}

void EngineTest::ClearEvents() {
  std::lock_guard lock(events_mutex);
  state_events.clear();
  progress_events.clear();
  recorded_arguments.clear();
}

}  // namespace test_support
