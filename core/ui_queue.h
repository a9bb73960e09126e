#pragma once
// The hand-over from background threads to the UI thread: workers push, the UI thread takes everything
// queued so far on its timer. Display-free, so the windows' logic can be tested without Tk.
#include <deque>
#include <mutex>
#include <vector>

namespace core {

template <class T>
class UiQueue {
 public:
  // Any thread. Items from one thread come out in the order that thread pushed them.
  void push(T item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }

  // Everything pushed so far, oldest first; the queue is left empty.
  std::vector<T> take_all() {
    std::deque<T> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(items_);
    }
    return std::vector<T>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  }

  bool empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
};

}  // namespace core
