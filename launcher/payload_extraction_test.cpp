/*
 * Runs the extractor over payload blocks held in memory and checks the files, messages and exit
 * codes that result. Blocks come either from PayloadWriter through pack, or from hand-built record
 * bytes compressed by block_of_stream, which can also be malformed. The fixture supplies a home
 * and a scratch folder, and its extract method builds a new reader and extractor for each call,
 * since a reader can't go back in its block. Tests that depend on the extractor's remembered
 * folders, or on another target folder, build the pair themselves.
 */
#include "launcher/payload_extraction.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "launcher/launcher_test_support.h"
#include "launcher/payload_writer.h"
#include "launcher/utf16.h"
#include "tests/support/test_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using test_support::read_file;
using test_support::TempDir;

// RecordExtractor keeps a reference to its context, so this one lives at namespace scope and
// outlasts each extractor.
const TemplateContext CONTEXT{{u"ZELQ", u"FENDRIL", u"1.0.0", u"1.0.0", u"1.0.0"}, u"FENDRIL"};

std::string pack(const std::vector<std::pair<std::string, std::string>>& records) {
  std::ostringstream block;
  PayloadWriter writer(block, 3);
  for (const auto& [name, data] : records) writer.add_record(name, data);
  // Must come before str(): the encoder may still hold compressed data, and the end marker and
  // trailer are written only here.
  writer.finish();
  return block.str();
}

// A record stream written byte by byte and compressed on its own, so the reader is not only checked
// against our writer.
std::string record_bytes(std::u16string_view name, std::uint64_t size, std::string_view data) {
  // The size is passed apart from the data, so that a record can promise more than it holds, such
  // as 10 bytes with only "abc" behind them.
  std::string bytes;
  for (char16_t unit : name) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  bytes.append(2, '\0');
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  return bytes + std::string(data);
}

std::string block_of_stream(const std::string& stream) {
  std::string frame(ZSTD_compressBound(stream.size()), '\0');
  // The buffer was sized for the worst case and is cut to the length the frame really took.
  frame.resize(ZSTD_compress(frame.data(), frame.size(), stream.data(), stream.size(), 1));
  // Padding and trailer are left out, because PayloadReader checks the magic and then decodes
  // whatever follows it.
  return "RJW" + frame;
}

class PayloadExtractionTest : public ::testing::Test {
 protected:
  // The extractor expands HOME_TEMPLATE when it first needs a folder. The body runs after all
  // members are initialised, so `home` is ready although it is declared after `environment`.
  PayloadExtractionTest() { environment.set("HOME", home.path().string()); }

  std::u16string extract(const std::string& block, ExtractionMode mode = ExtractionMode::Extract) {
    // The reader points into `block` and does not copy it, so the block must outlive the reader.
    PayloadReader reader(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    RecordExtractor extractor(reader, CONTEXT);
    return extractor.extract_records(to_utf16(folder.string()), mode);
  }

  LauncherFailure extraction_failure(const std::string& block) {
    return failure_of([&] { extract(block); });
  }

  testing::ScopedEnvironment environment;
  TempDir home;
  TempDir scratch;
  // Must stay below `scratch`, because members are initialised in declaration order. Only the path
  // is formed here; the folder itself is left for the extractor to create.
  fs::path folder = scratch.path() / "onefile_1_000001_AAAAAAAAAAA";
};

TEST_F(PayloadExtractionTest, WritesEveryRecordAndReturnsTheFirstOnesPath) {
  const std::string big(300'000, 'z');  // decompresses to more than two windows from little input
  std::string varied;
  // Spans more than one window with changing bytes, so a misplaced chunk would show. The largest
  // product, 199 999 × 7919, is about 1.58 billion and still fits a 32-bit int.
  for (int i = 0; i < 200'000; ++i) varied.push_back(static_cast<char>((i * 7919) % 251));
  // The sizes sit at the edges of the write buffer: 32 768 bytes fill it exactly and 32 769 need a
  // second chunk of one byte. The ELF literal is split because "E" would otherwise be read as part
  // of the hex escape.
  const std::vector<std::pair<std::string, std::string>> records = {
      {"app.so", "\x7f" "ELF library"},
      {"empty", ""},
      {"exact", std::string(32768, 'a')},
      {"one more", std::string(32769, 'b')},
      {"tcl\\tk8.6\\ttk\\clam.tcl", "clam"},
      {"tcl\\tk8.6\\ttk\\alt.tcl", "alt"},
      {"données\\résumé.txt", "é"},
      {"big", big},
      {"varied", varied},
  };
  const std::u16string first = extract(pack(records));
  EXPECT_EQ(to_utf8(first), (folder / "app.so").string());
  for (const auto& [name, data] : records) {
    std::string path = name;
    // Stored names use backslashes, the files on disk use slashes.
    std::replace(path.begin(), path.end(), '\\', '/');
    ASSERT_TRUE(fs::is_regular_file(folder / path)) << path;
    EXPECT_EQ(read_file(folder / path), data) << path;
  }
}

TEST_F(PayloadExtractionTest, LoadFirstModeOnlyNamesTheLibrary) {
  const std::u16string first = extract(pack({{"lib\\app.so", "x"}, {"b", "y"}}), ExtractionMode::LoadFirst);
  EXPECT_EQ(to_utf8(first), (folder / "lib/app.so").string());
  // Not even the parent folders may be created in this mode.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PayloadExtractionTest, AnExistingFileIsOverwrittenNotAppendedTo) {
  fs::create_directories(folder);
  // The old file is longer than the new one, so bytes left over from it would show.
  test_support::write_file(folder / "app.so", std::string(1000, 'o'));
  extract(pack({{"app.so", "new"}}));
  EXPECT_EQ(read_file(folder / "app.so"), "new");
}

TEST_F(PayloadExtractionTest, AFolderIsCreatedOnceThenTakenFromTheCache) {
  // The second record's folder is known, so its removal in between is not noticed.
  const std::string block = pack({{"sub\\a", "1"}, {"sub\\b", "2"}});
  PayloadReader reader(reinterpret_cast<const unsigned char*>(block.data()), block.size());
  RecordExtractor extractor(reader, CONTEXT);
  // The known folders belong to one extractor, so the same object has to do the extraction below.
  ASSERT_TRUE(extractor.ensure_directory(to_utf16(folder.string())));
  ASSERT_TRUE(extractor.ensure_directory(to_utf16((folder / "sub").string())));
  fs::remove_all(folder / "sub");
  // "sub" is still listed as existing, so it isn't created again and opening the file fails. That
  // failure is the proof that the list was used.
  LauncherFailure failure = failure_of([&] { extractor.extract_records(to_utf16(folder.string()), ExtractionMode::Extract); });
  EXPECT_EQ(failure.text(), "Error, failed to open '" + (folder / "sub/a").string() + "' for writing.\n");
}

TEST_F(PayloadExtractionTest, BadMagicInAnyPositionIsRefusedBeforeAnythingIsWritten) {
  const std::string good = pack({{"app.so", "x"}});
  for (std::size_t position = 0; position < 3; ++position) {
    std::string bad = good;
    bad[position] = 'X';
    LauncherFailure failure = extraction_failure(bad);
    EXPECT_EQ(failure.stream(), FailureStream::Output);
    EXPECT_EQ(failure.text(), "Error, couldn't find attached data header.\n");
    EXPECT_EQ(failure.exit_code(), 2);
  }
  // Shorter than the magic itself, so the length alone must decide.
  EXPECT_EQ(extraction_failure("RJ").text(), "Error, couldn't find attached data header.\n");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PayloadExtractionTest, TruncatedOrCorruptStreamsGiveTheDecodingMessage) {
  const std::string good = pack({{"app.so", std::string(5000, 'q')}, {"b", "y"}});
  std::string corrupt_header = good;
  corrupt_header[3] ^= 0x55;  // the frame's own magic number
  // The cuts are counted in bytes. "app.so" takes 12 bytes plus 2 for the terminator, so keeping
  // 16 leaves 2 of the 8 size bytes. "a\0p" is one whole unit and half of the next, and needs its
  // explicit length because of the embedded zero. In the last case the record is complete, and the
  // error comes from asking for the next name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"frame cut short", good.substr(0, good.size() / 2)},
      {"nothing after the magic", "RJW"},
      {"corrupt frame header", corrupt_header},
      {"stream ends inside a record's data", block_of_stream(record_bytes(u"app.so", 10, "abc"))},
      {"stream ends inside a size", block_of_stream(record_bytes(u"app.so", 10, "").substr(0, 16))},
      {"stream ends inside a name", block_of_stream(std::string("a\0p", 3))},
      {"no end marker", block_of_stream(record_bytes(u"app.so", 1, "x"))},
  };
  for (const auto& [what, block] : cases) {
    LauncherFailure failure = extraction_failure(block);
    EXPECT_EQ(failure.stream(), FailureStream::Output) << what;
    EXPECT_EQ(failure.text(), "Error, couldn't decode attached data.\n") << what;
    EXPECT_EQ(failure.exit_code(), 2) << what;
  }
}

TEST_F(PayloadExtractionTest, AnIndependentlyCompressedStreamIsRead) {
  // The two zero bytes at the end are an empty name, the end marker.
  const std::string stream = record_bytes(u"app.so", 3, "abc") + record_bytes(u"d\\e", 0, "") + std::string(2, '\0');
  extract(block_of_stream(stream));
  EXPECT_EQ(read_file(folder / "app.so"), "abc");
  EXPECT_EQ(read_file(folder / "d/e"), "");
}

TEST_F(PayloadExtractionTest, FilesThatCannotBeCreatedOrWrittenNameThePath) {
  // The parent folders all exist, so only opening the file can fail.
  fs::create_directories(folder / "app.so");  // a folder where the file should go
  LauncherFailure open_failure = extraction_failure(pack({{"app.so", "x"}}));
  EXPECT_EQ(open_failure.stream(), FailureStream::Error);
  EXPECT_EQ(open_failure.text(), "Error, failed to open '" + (folder / "app.so").string() + "' for writing.\n");
  EXPECT_EQ(open_failure.exit_code(), 2);

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to provoke a failed write";
  // With "/dev" as the folder, this record's target is /dev/full, which opens normally but refuses
  // each write for lack of space.
  const std::string block = pack({{"full", "x"}});
  PayloadReader reader(reinterpret_cast<const unsigned char*>(block.data()), block.size());
  RecordExtractor extractor(reader, CONTEXT);
  LauncherFailure write_failure = failure_of([&] { extractor.extract_records(u"/dev", ExtractionMode::Extract); });
  EXPECT_EQ(write_failure.stream(), FailureStream::Error);
  EXPECT_EQ(write_failure.text(), "Error, couldn't unpack file to target path. ([Error 28] No space left on device)\n");
  EXPECT_EQ(write_failure.exit_code(), 2);
}

TEST_F(PayloadExtractionTest, TheTemporaryFolderIsCreatedPrivateAndNeverTakenOver) {
  const std::string block = pack({{"app.so", "x"}});
  PayloadReader reader(reinterpret_cast<const unsigned char*>(block.data()), block.size());
  RecordExtractor extractor(reader, CONTEXT);
  // The parent is missing too, so it has to be created along the way.
  const fs::path fresh = scratch.path() / "missing parent" / "onefile_fresh";
  extractor.create_temporary_folder(to_utf16(fresh.string()));
  // Equals mode 0700: the owner may read, write and enter, nobody else.
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);

  fs::create_directories(scratch.path() / "planted");
  fs::create_directory_symlink(scratch.path() / "planted", scratch.path() / "onefile_link");
  // Covers the folder just created, an ordinary folder and a symbolic link to a folder. The link
  // must be refused as well and not followed.
  for (const fs::path& existing : {fresh, scratch.path() / "planted", scratch.path() / "onefile_link"}) {
    LauncherFailure failure = failure_of([&] { extractor.create_temporary_folder(to_utf16(existing.string())); });
    EXPECT_EQ(failure.stream(), FailureStream::Error);
    EXPECT_EQ(failure.text(), "Error, couldn't create temporary folder '" + existing.string() + "'. ([Error 17] File exists)\n");
    EXPECT_EQ(failure.exit_code(), 2);
  }
}

TEST_F(PayloadExtractionTest, OverlongNamesAbort) {
  // With the folder in front, the target reaches PATH_BUFFER_UNITS. That is an abort with code 3,
  // not a reported failure with code 2.
  const std::string block = pack({{std::string(4095, 'n'), "x"}});
  EXPECT_EQ(extraction_failure(block).exit_code(), 3);
}

}  // namespace
}  // namespace launcher
