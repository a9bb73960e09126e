#pragma once
// The payload block compiled into each launcher: the magic "RJW", one Zstandard frame holding the
// record stream, zero padding up to a multiple of 8, and an 8-byte little-endian trailer giving the
// count of bytes before it. Records: a NUL-terminated UTF-16LE name with backslash separators, a
// 64-bit little-endian size, the data; an empty name ends the stream.
namespace launcher {

inline constexpr unsigned char PAYLOAD_MAGIC[3] = {'R', 'J', 'W'};
// The decoder keeps zstd's default window limit, so the packer must not use a larger window.
inline constexpr int PAYLOAD_WINDOW_LOG = 27;
inline constexpr char16_t RECORD_NAME_SEPARATOR = u'\\';

}  // namespace launcher
