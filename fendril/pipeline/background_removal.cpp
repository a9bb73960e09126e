/*
 * Runs queued folder deletions one after another on a worker thread that exists only while there
 * is work. Callers reach one process-wide Remover, whose mutex guards the queue, the running_ flag
 * and the thread handle. add starts a worker when none runs, and wait blocks until running_ falls.
 */
#include "fendril/pipeline/background_removal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fendril {

namespace fs = std::filesystem;

namespace {

struct Removal {
  fs::path path;
  core::FileOps* files;
  std::function<void(const std::string&)> on_failure;
};

class Remover {
 public:
  ~Remover() {
    wait();
    std::thread worker;
    {
      std::lock_guard lock(mutex_);
      worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
  }

  void add(Removal removal) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(removal));
    // The worker ends when it finds the queue empty; a new one starts for the next deletion.
    if (!running_) {
      // running_ fell under this mutex, so the old worker no longer needs it and joining here
      // cannot deadlock; assigning over a joinable thread would terminate the process.
      if (worker_.joinable()) worker_.join();
      running_ = true;
      worker_ = std::thread([this] { work(); });
    }
  }

  void wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !running_; });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
      Removal next = std::move(queue_.front());
      queue_.pop_front();
      // Unlocked during the deletion so that add can queue more meanwhile.
      lock.unlock();
      try {
        next.files->remove_all(next.path);
      } catch (const std::exception& e) {
        if (next.on_failure) next.on_failure(e.what());
      }
      lock.lock();
    }
    running_ = false;
    idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Removal> queue_;
  bool running_ = false;
  std::thread worker_;
};

Remover& remover() {
  static Remover instance;
  return instance;
}

}  // namespace

void remove_tree_in_background(fs::path path, core::FileOps& files,
                               std::function<void(const std::string&)> on_failure) {
  remover().add({std::move(path), &files, std::move(on_failure)});
}

void wait_for_background_removals() { remover().wait(); }

}  // namespace fendril
