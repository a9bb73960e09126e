/*
 * Exercises the copy functions on real files under the system's temporary folder. The first test
 * covers when a copy is skipped, the second that replacing a hard-linked file leaves its other
 * name alone. Both set time stamps explicitly, so the results do not hang on how fast the steps
 * run or how finely the file system records time.
 */
#include "core/file_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "core/files.h"

namespace core {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// caller sets its time.
void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
std::string get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CopyIfChanged, SkipsUpToDateCopiesOnly) {
  const fs::path dir = fs::temp_directory_path() / ("file_copy_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  put(dir / "src", "abc");
  EXPECT_TRUE(copy_file_if_changed(dir / "src", dir / "dst"));
  EXPECT_FALSE(copy_file_if_changed(dir / "src", dir / "dst"));

  put(dir / "dst", "xyz");  // same size, newer: left alone
  fs::last_write_time(dir / "dst", fs::last_write_time(dir / "src") + std::chrono::hours(1));
  EXPECT_FALSE(copy_file_if_changed(dir / "src", dir / "dst"));
  EXPECT_EQ(get(dir / "dst"), "xyz");

  // The sizes still match, so the older time stamp alone must trigger this copy.
  fs::last_write_time(dir / "dst", fs::last_write_time(dir / "src") - std::chrono::hours(1));  // older
  EXPECT_TRUE(copy_file_if_changed(dir / "src", dir / "dst"));
  EXPECT_EQ(get(dir / "dst"), "abc");
  // The size of a missing source cannot be read, and that error answers false.
  EXPECT_FALSE(is_up_to_date_copy(dir / "missing", dir / "dst"));
  fs::remove_all(dir);
}

// A file whose data is shared with another (a hard link) is replaced, never written into; a tree
// seeded by link_tree shares its files' data with the source.
TEST(ReplaceNotWriteInto, HardLinkedTargetsKeepTheOtherName) {
  const fs::path dir = fs::temp_directory_path() / ("file_link_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Leftovers would spoil the test: with files already in "new", link_tree could not create its
  // links and would copy instead.
  fs::remove_all(dir);
  fs::create_directories(dir / "old/sub");
  put(dir / "old/sub/cover.jpg", "old bytes");
  put(dir / "old/page.html", "old page");
  link_tree(dir / "old", dir / "new");
  // Holds only where the file system supports hard links, since link_tree otherwise falls back to
  // copies.
  EXPECT_TRUE(fs::equivalent(dir / "old/sub/cover.jpg", dir / "new/sub/cover.jpg"));
  const auto old_time = fs::last_write_time(dir / "old/sub/cover.jpg");

  put(dir / "src.jpg", "new bytes, longer");
  // The two-hour gap makes a time stamp written through the shared file show up in the old_time
  // check below.
  fs::last_write_time(dir / "src.jpg", old_time + std::chrono::hours(2));
  copy_file_preserving(dir / "src.jpg", dir / "new/sub/cover.jpg");
  write_file(dir / "new/page.html", "new page");
  EXPECT_EQ(get(dir / "new/sub/cover.jpg"), "new bytes, longer");
  EXPECT_EQ(get(dir / "new/page.html"), "new page");
  EXPECT_EQ(get(dir / "old/sub/cover.jpg"), "old bytes");
  EXPECT_EQ(get(dir / "old/page.html"), "old page");
  EXPECT_EQ(fs::last_write_time(dir / "old/sub/cover.jpg"), old_time);
  // ".~" is the mark that replacement_name puts into its temporary names.
  for (const auto& e : fs::recursive_directory_iterator(dir / "new"))  // no replacement file left behind
    EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace core
