#include "engine/autosave_queue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/progress.h"

namespace engine {

namespace {

class Saver {
 public:
  ~Saver() {
    if (thread_.joinable()) thread_.join();
  }

  void queue(int id) {
    {
      std::lock_guard lock(mutex_);
      if (std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end()) return;
      waiting_.push_back(id);
      if (!serving_) {
        // The last saver thread has left (or is leaving: it needs no lock for that).
        if (thread_.joinable()) thread_.join();
        serving_ = true;
        thread_ = std::thread([this] { serve(); });
      }
    }
  }

  // Also waits for the saver thread to leave: once the caller goes on to the program's end, the
  // crypto library may clean up before this object does, and a thread ending after that keeps
  // its state for ever.
  void drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !serving_; });
    std::thread left = std::move(thread_);
    lock.unlock();
    if (left.joinable()) left.join();
  }

 private:
  // Leaves as soon as nothing is waiting: a thread that ends while the program runs gives back
  // what libraries keep per thread (the crypto library's state, for one), which a thread still
  // alive at exit would hold past the library's own clean-up.
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (waiting_.empty()) {
        serving_ = false;
        idle_.notify_all();
        return;
      }
      const int id = waiting_.front();
      waiting_.erase(waiting_.begin());
      lock.unlock();
      autosave_progress(id);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<int> waiting_;  // task ids, each once
  bool serving_ = false;  // a saver thread is running serve(): until nothing waits
  std::thread thread_;
};

Saver& saver() {
  static Saver instance;
  return instance;
}

}  // namespace

void queue_autosave(int id) { saver().queue(id); }

void drain_autosaves() { saver().drain(); }

}  // namespace engine
