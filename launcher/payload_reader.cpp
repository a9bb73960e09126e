/*
 * Decodes the payload on demand. The constructor checks the magic and places the input behind it,
 * read_payload_bytes hands out bytes from the window, and refill decodes the next portion once the
 * window is used up. The positions persist between calls, so each read goes on where the last one
 * ended.
 */
#include "launcher/payload_reader.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "launcher/failure.h"
#include "launcher/payload_format.h"

namespace launcher {
namespace {

[[noreturn]] void fail_decoding() { fail_plain("Error, couldn't decode attached data."); }

}  // namespace

PayloadReader::PayloadReader(const unsigned char* block, std::size_t block_size) {
  // The length is tested first, so that memcmp doesn't read past a short block.
  if (block_size < sizeof PAYLOAD_MAGIC || std::memcmp(block, PAYLOAD_MAGIC, sizeof PAYLOAD_MAGIC) != 0)
    fail_plain("Error, couldn't find attached data header.");
  window_.reset(new (std::nothrow) unsigned char[WINDOW_SIZE]);
  if (!window_) fail_plain("Error, couldn't allocate memory.");
  context_ = ZSTD_createDCtx();
  if (!context_) fail_plain("Error, couldn't allocate memory.");
  input_ = block + sizeof PAYLOAD_MAGIC;
  input_size_ = block_size - sizeof PAYLOAD_MAGIC;
}

PayloadReader::~PayloadReader() { release(); }

void PayloadReader::release() {
  // zstd accepts a null context, so the destructor may call this again after an explicit release.
  ZSTD_freeDCtx(context_);
  context_ = nullptr;
  window_.reset();
}

void PayloadReader::read_payload_bytes(void* destination, std::size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  while (count > 0) {
    if (read_position_ < window_fill_) {
      std::size_t n = std::min(count, window_fill_ - read_position_);
      std::memcpy(out, window_.get() + read_position_, n);
      out += n;
      read_position_ += n;
      count -= n;
    } else if ((input_position_ < input_size_ || window_was_filled_) && context_) {
      refill();
    } else {
      fail_decoding();
    }
  }
}

void PayloadReader::refill() {
  ZSTD_inBuffer in{input_, input_size_, input_position_};
  ZSTD_outBuffer out{window_.get(), WINDOW_SIZE, 0};
  if (ZSTD_isError(ZSTD_decompressStream(context_, &out, &in))) fail_decoding();
  input_position_ = in.pos;
  window_fill_ = out.pos;
  read_position_ = 0;
  // A full window can mean that the decoder still holds output although all input is consumed;
  // read_payload_bytes then refills once more before it reports an early end.
  window_was_filled_ = out.pos == WINDOW_SIZE;
}

}  // namespace launcher
