/*
 * Packs a small temporary folder into a string stream and reads the resulting block back, partly
 * byte by byte and partly with zstd itself. The checks follow the block's layout: magic,
 * compressed frame, zero padding, trailing length, then the records inside the frame. A second
 * test feeds names that are empty, absolute or climb upwards and expects PackError.
 */
#include "launcher/payload_writer.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // frame header inspection
#include <zstd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_support.h"

namespace launcher {
namespace {

// Takes the highest byte first, so the result does not depend on the host's byte order. Eight
// bytes must exist from offset on.
std::uint64_t little_endian_64(const std::string& bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

TEST(PayloadWriterTest, WritesMagicFramePaddingAndTrailer) {
  test_support::TempDir scratch;
  test_support::write_file(scratch / "lib.so", "library");
  std::filesystem::create_directories(scratch / "tree/sub");
  test_support::write_file(scratch / "tree/sub/b.xsd", "b");
  test_support::write_file(scratch / "tree/a.xsd", "a");

  std::ostringstream output;
  PayloadWriter writer(output, 3);
  writer.add_file("app.so", scratch / "lib.so");
  writer.add_tree("schemas", scratch / "tree");
  const std::uint64_t frame_size = writer.finish();
  const std::string block = output.str();

  EXPECT_EQ(block.substr(0, 3), "RJW");
  ASSERT_EQ(block.size() % 8, 0u);
  // The trailer holds the offset at which it starts itself, that is, the block's length without
  // these eight bytes.
  EXPECT_EQ(little_endian_64(block, block.size() - 8), block.size() - 8);
  // Padding only fills up to the next multiple of eight: a 30-byte frame ends at 33 and takes 7
  // bytes to reach 40.
  EXPECT_LE(block.size() - 8 - 3 - frame_size, 7u);
  EXPECT_EQ(block.find_first_not_of('\0', 3 + frame_size), block.size() - 8);

  ZSTD_frameHeader header{};
  ASSERT_EQ(ZSTD_getFrameHeader(&header, block.data() + 3, frame_size), 0u);
  EXPECT_EQ(header.windowSize, 1ull << 27);  // the decoder's default limit, not more
  EXPECT_EQ(header.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
  EXPECT_EQ(header.checksumFlag, 0u);
  EXPECT_EQ(header.dictID, 0u);

  std::string stream(4096, '\0');
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer in{block.data() + 3, frame_size, 0};
  ZSTD_outBuffer out{stream.data(), stream.size(), 0};
  // Zero means the frame was decoded to its end and fully flushed, so the 4096 bytes held
  // everything.
  EXPECT_EQ(ZSTD_decompressStream(context, &out, &in), 0u);
  ZSTD_freeDCtx(context);
  stream.resize(out.pos);
  // The length is built from a single byte and seven zeros, so the data must stay under 256 bytes.
  auto record = [](std::u16string_view name, std::string_view data) {
    std::string bytes;
    for (char16_t unit : name) bytes += {static_cast<char>(unit), '\0'};
    bytes.append(2, '\0');
    bytes.push_back(static_cast<char>(data.size()));
    bytes.append(7, '\0');
    return bytes + std::string(data);
  };
  // The tree comes out sorted although b.xsd was written first, and an empty name closes the
  // stream.
  EXPECT_EQ(stream, record(u"app.so", "library") + record(u"schemas\\a.xsd", "a") + record(u"schemas\\sub\\b.xsd", "b") +
                        std::string(2, '\0'));
}

TEST(PayloadWriterTest, RefusesNamesThatAreNotRelative) {
  std::ostringstream output;
  PayloadWriter writer(output, 1);
  EXPECT_THROW(writer.add_record("", "x"), PackError);
  EXPECT_THROW(writer.add_record("/etc/passwd", "x"), PackError);
  EXPECT_THROW(writer.add_record("\\x", "x"), PackError);
  for (const char* escaping : {"..", "../x", "a/../../x", "a\\..\\x", "a\\../x", "a/..\\x", "x/.."})
    EXPECT_THROW(writer.add_record(escaping, "x"), PackError) << escaping;
  writer.add_record("a/..b/c..", "dots inside names are fine");
}

}  // namespace
}  // namespace launcher
