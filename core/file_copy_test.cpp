#include "core/file_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace core {
namespace {

namespace fs = std::filesystem;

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

  fs::last_write_time(dir / "dst", fs::last_write_time(dir / "src") - std::chrono::hours(1));  // older
  EXPECT_TRUE(copy_file_if_changed(dir / "src", dir / "dst"));
  EXPECT_EQ(get(dir / "dst"), "abc");
  EXPECT_FALSE(is_up_to_date_copy(dir / "missing", dir / "dst"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace core
