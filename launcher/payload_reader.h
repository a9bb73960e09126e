#pragma once
// Streams the decompressed payload a few bytes at a time through a 128 KiB window; the payload is never
// held in memory whole.
#include <cstddef>
#include <cstdint>
#include <memory>

struct ZSTD_DCtx_s;

namespace launcher {

class PayloadReader {
 public:
  static constexpr std::size_t WINDOW_SIZE = 131072;

  // Checks the magic ("Error, couldn't find attached data header.") and allocates the window and the
  // decompression context ("Error, couldn't allocate memory."); both fail with exit code 2.
  PayloadReader(const unsigned char* block, std::size_t block_size);
  ~PayloadReader();
  PayloadReader(const PayloadReader&) = delete;
  PayloadReader& operator=(const PayloadReader&) = delete;

  // Copies exactly `count` decompressed bytes; a decoder error or an early end of the stream fails
  // with "Error, couldn't decode attached data." (exit code 2).
  void read_payload_bytes(void* destination, std::size_t count);

  // Releases the window and the context once the last record was read.
  void release();

 private:
  void refill();

  const unsigned char* input_ = nullptr;
  std::size_t input_size_ = 0;
  std::size_t input_position_ = 0;
  std::unique_ptr<unsigned char[]> window_;
  std::size_t window_fill_ = 0;
  std::size_t read_position_ = 0;
  bool window_was_filled_ = false;
  ZSTD_DCtx_s* context_ = nullptr;
};

}  // namespace launcher
