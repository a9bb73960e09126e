/*
 * Reads a small part straight from the stream, and a large one through a worker thread that fills
 * a bounded queue for read() to drain. mutex_ guards the queue and the finished, cancelled and
 * failure state; changed_ signals in both directions. current_ and offset_ are touched without the
 * lock, so read() must not be called from two threads at once.
 */
#include "xlsx/inflate_ahead.h"

#include <algorithm>
#include <cstring>

#include "xlsx/package.h"

namespace xlsx {

namespace {
constexpr std::size_t CHUNK = 256 * 1024;
constexpr std::size_t CHUNKS_AHEAD = 4;
}  // namespace

InflateAhead::InflateAhead(PartStream& stream) : stream_(stream) {
  if (stream.recorded_size() >= THREAD_FROM) worker_ = std::thread([this] { inflate_all(); });
}

InflateAhead::~InflateAhead() {
  if (!worker_.joinable()) return;
  {
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void InflateAhead::inflate_all() {
  for (;;) {
    std::string chunk(CHUNK, '\0');
    std::size_t got = 0;
    std::exception_ptr failure;
    try {
      got = stream_.read(chunk.data(), chunk.size());
    } catch (...) {
      failure = std::current_exception();
    }
    chunk.resize(got);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || ready_.size() < CHUNKS_AHEAD; });
    if (cancelled_) return;
    if (got > 0) ready_.push_back(std::move(chunk));
    if (failure || got == 0) {
      failure_ = failure;
      finished_ = true;
    }
    changed_.notify_all();
    if (finished_) return;
  }
}

std::size_t InflateAhead::read(char* buffer, std::size_t size) {
  if (!worker_.joinable()) return stream_.read(buffer, size);
  if (offset_ == current_.size()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    // Chunks may remain after finished_ is set, so only an empty queue means the end or a failure.
    if (ready_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return 0;
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    offset_ = 0;
    changed_.notify_all();
  }
  // Stops at the chunk's end, so a result shorter than size does not mean the part is over.
  std::size_t n = std::min(size, current_.size() - offset_);
  std::memcpy(buffer, current_.data() + offset_, n);
  offset_ += n;
  return n;
}

}  // namespace xlsx
