#pragma once
// Inflates a large part on a second thread while the caller parses what came before, so that the
// two costs overlap. At most a few chunks are held at once: memory stays small and fixed. A small
// part is read directly: a thread would cost more than it saves.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace xlsx {

class PartStream;

class InflateAhead {
 public:
  explicit InflateAhead(PartStream& stream);
  // Parts whose recorded size is below this are read on the caller's thread.
  static constexpr std::uint64_t THREAD_FROM = 1024 * 1024;
  ~InflateAhead();  // stops the inflating thread, even before the end of the part
  InflateAhead(const InflateAhead&) = delete;
  InflateAhead& operator=(const InflateAhead&) = delete;

  // Up to size bytes; 0 at the end. A failure of the inflating thread is rethrown here, after the
  // bytes inflated before it.
  std::size_t read(char* buffer, std::size_t size);

 private:
  void inflate_all();

  PartStream& stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> ready_;
  bool finished_ = false;
  bool cancelled_ = false;
  std::exception_ptr failure_;
  std::string current_;
  std::size_t offset_ = 0;
  std::thread worker_;
};

}  // namespace xlsx
