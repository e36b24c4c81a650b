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
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void queue(int id) {
    {
      std::lock_guard lock(mutex_);
      if (std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end()) return;
      waiting_.push_back(id);
      if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
    }
    wake_.notify_all();
  }

  void drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !saving_; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // ending, with nothing left to save
      const int id = waiting_.front();
      waiting_.erase(waiting_.begin());
      saving_ = true;
      lock.unlock();
      autosave_progress(id);
      lock.lock();
      saving_ = false;
      if (waiting_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<int> waiting_;  // task ids, each once
  bool saving_ = false;
  bool ending_ = false;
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
