/*
 * Writes a payload block front to back into a stream. The constructor emits the magic, each added
 * record passes its name, size and data through one compression context, and finish closes the
 * frame and appends padding and trailer. compress counts the frame's bytes in frame_size_, from
 * which finish derives the padding. Call finish once, after the last record; until then the block
 * is incomplete. Errors are thrown as PackError.
 */
#include "launcher/payload_writer.h"

#include <zstd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "launcher/payload_format.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

// zstd returns sizes and error codes in the same integer, so each result has to be tested.
void check(std::size_t result, const char* what) {
  if (ZSTD_isError(result)) throw PackError(std::string(what) + ": " + ZSTD_getErrorName(result));
}

std::string little_endian_64(std::uint64_t value) {
  std::string bytes(8, '\0');
  // The low byte goes first: 513 becomes 01 02 and six zeros.
  for (char& byte : bytes) {
    byte = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

std::string record_name(std::string_view name) {
  // Names stay inside the temporary folder: relative, without ".." steps.
  std::string steps = "/" + std::string(name) + "/";
  std::replace(steps.begin(), steps.end(), '\\', '/');
  // The added slashes let one search find ".." at the start, middle or end: "../a" was turned into
  // "/../a/", while "a..b" passes. An absolute "/etc" became "//etc/" and is caught by its double
  // slash.
  if (name.empty() || steps.rfind("//", 0) == 0 || steps.find("/../") != std::string::npos)
    throw PackError("bad record name: " + std::string(name));
  std::string encoded;
  // "a/b" is stored as 61 00 5C 00 62 00, followed by the two zero bytes of the terminator.
  for (char16_t unit : to_utf16(name)) {
    if (unit == u'/') unit = RECORD_NAME_SEPARATOR;
    encoded.push_back(static_cast<char>(unit & 0xFF));
    encoded.push_back(static_cast<char>(unit >> 8));
  }
  return encoded + std::string(2, '\0');
}

}  // namespace

PayloadWriter::PayloadWriter(std::ostream& output, int compression_level)
    : output_(output), context_(ZSTD_createCCtx()), buffer_(ZSTD_CStreamOutSize(), '\0') {
  if (!context_) throw PackError("cannot allocate the compression context");
  // The parameters must be in place before the first data is compressed, because they shape the
  // frame.
  check(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, compression_level), "compression level");
  check(ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, PAYLOAD_WINDOW_LOG), "window log");
  check(ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 0), "content size flag");
  check(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0), "checksum flag");
  check(ZSTD_CCtx_setParameter(context_, ZSTD_c_dictIDFlag, 0), "dictionary flag");
  output_.write(reinterpret_cast<const char*>(PAYLOAD_MAGIC), sizeof PAYLOAD_MAGIC);
}

PayloadWriter::~PayloadWriter() { ZSTD_freeCCtx(context_); }

void PayloadWriter::compress(std::string_view data) {
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  // One call may stop early when the output buffer is full, so it repeats until all input is
  // taken. It may also emit nothing yet and keep the data inside the encoder.
  while (in.pos < in.size) {
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    check(ZSTD_compressStream2(context_, &out, &in, ZSTD_e_continue), "compression");
    output_.write(buffer_.data(), static_cast<std::streamsize>(out.pos));
    frame_size_ += out.pos;
  }
}

// The size precedes the data, and the extractor takes exactly that many bytes, so the caller must
// then supply neither more nor fewer.
void PayloadWriter::begin_record(std::string_view name, std::uint64_t size) {
  compress(record_name(name));
  compress(little_endian_64(size));
}

void PayloadWriter::add_record(std::string_view name, std::string_view data) {
  begin_record(name, data.size());
  compress(data);
}

void PayloadWriter::add_file(std::string_view name, const std::filesystem::path& source) {
  std::ifstream input(source, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(source, error);
  if (!input || error) throw PackError("cannot read " + source.string());
  begin_record(name, size);
  std::vector<char> chunk(1 << 20);
  std::uint64_t remaining = size;
  while (remaining > 0) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk.size()));
    // A file that shrank since its size was taken fails here, before the stream gets out of step.
    // Bytes added to it later are left out.
    if (!input.read(chunk.data(), static_cast<std::streamsize>(n))) throw PackError("cannot read " + source.string());
    compress(std::string_view(chunk.data(), n));
    remaining -= n;
  }
}

void PayloadWriter::add_tree(std::string_view name, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  // Only regular files become records, so an empty folder leaves no trace.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory iteration has no defined order; sorting gives the same tree the same record order
  // each time.
  std::sort(files.begin(), files.end());
  for (const auto& file : files)
    add_file(std::string(name) + "/" + file.lexically_relative(folder).generic_string(), file);
}

std::uint64_t PayloadWriter::finish() {
  compress(std::string(2, '\0'));
  ZSTD_inBuffer in{nullptr, 0, 0};
  std::size_t left;
  // Ending the frame may take several rounds: the result is the number of bytes still to be
  // flushed, and zero means done.
  do {
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    left = ZSTD_compressStream2(context_, &out, &in, ZSTD_e_end);
    check(left, "compression");
    output_.write(buffer_.data(), static_cast<std::streamsize>(out.pos));
    frame_size_ += out.pos;
  } while (left != 0);
  const std::uint64_t before_padding = sizeof PAYLOAD_MAGIC + frame_size_;
  // Rounds up to a multiple of 8: a frame of 18 bytes makes 21 with the magic, so three zeros
  // follow and the trailer says 24.
  const std::uint64_t padded = (before_padding + 7) / 8 * 8;
  output_.write(std::string(padded - before_padding, '\0').data(), static_cast<std::streamsize>(padded - before_padding));
  output_ << little_endian_64(padded);
  // A failed stream stays failed, so this one test also covers the earlier writes.
  if (!output_) throw PackError("cannot write the payload");
  return frame_size_;
}

}  // namespace launcher
