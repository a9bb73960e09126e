#pragma once
// Builds a payload block at build time: magic, one Zstandard frame of records, padding and trailer.
// The frame declares a 128 MiB window and carries no content size, checksum or dictionary id.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

struct ZSTD_CCtx_s;

namespace launcher {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PayloadWriter {
 public:
  PayloadWriter(std::ostream& output, int compression_level);
  ~PayloadWriter();
  PayloadWriter(const PayloadWriter&) = delete;
  PayloadWriter& operator=(const PayloadWriter&) = delete;

  // `name` is relative, "/" or "\" between folders; it is stored with backslashes.
  void add_record(std::string_view name, std::string_view data);
  void add_file(std::string_view name, const std::filesystem::path& source);
  // Every regular file under `folder`, in name order, under `name`.
  void add_tree(std::string_view name, const std::filesystem::path& folder);

  // Writes the end marker, the padding and the trailer; returns the size of the frame alone.
  std::uint64_t finish();

 private:
  void begin_record(std::string_view name, std::uint64_t size);
  void compress(std::string_view data);

  std::ostream& output_;
  ZSTD_CCtx_s* context_;
  std::string buffer_;
  std::uint64_t frame_size_ = 0;
};

}  // namespace launcher
