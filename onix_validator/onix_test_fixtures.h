#pragma once
// Small ONIX messages for the engine's tests, and the schema folder they run against.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "onix_validator/message.h"
#include "onix_validator/onix30_sample.h"
#include "onix_validator/schema_table.h"
#include "tests/support/test_support.h"

namespace kalvet {
inline void PrintTo(const Message& m, std::ostream* os) { *os << m.plain(); }
}  // namespace kalvet

namespace kalvet::testing {

inline const std::string ONIX30_PRODUCT = onix30_product("9782070368228", "Un titre");

// A 3.0 reference message; `root_attributes` follow the root's name.
inline std::string onix30_message(const std::string& root_attributes = " release=\"3.0\"" + ONIX30_NAMESPACE,
                                  const std::string& body = ONIX30_HEADER + ONIX30_PRODUCT) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ONIXMessage" + root_attributes + ">\n" + body +
         "</ONIXMessage>\n";
}

// Replaces the first `from` with `to`; fails the test when `from` is absent.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A schema folder made of the shared published schemas and our own profiles; nullopt when the
// shared test data is absent.
class SchemaFolder {
 public:
  static std::optional<std::filesystem::path> path() {
    static SchemaFolder folder;
    return folder.ready_ ? std::optional(folder.dir_.path()) : std::nullopt;
  }

 private:
  SchemaFolder() {
    auto schemas = test_support::shared_path("onix-schemas");
    if (!schemas) return;
    for (const auto& entry : std::filesystem::directory_iterator(*schemas))
      std::filesystem::create_symlink(entry.path(), dir_ / entry.path().filename().string());
    std::filesystem::create_directory_symlink(std::filesystem::path(KALVET_PROFILE_DIR) / "google", dir_ / "google");
    ready_ = true;
  }
  test_support::TempDir dir_;
  bool ready_ = false;
};

// Points the engine at the shared schemas for the test, or skips it.
#define KALVET_REQUIRE_SCHEMAS()                                                                  \
  do {                                                                                            \
    auto kalvet_schemas = ::kalvet::testing::SchemaFolder::path();                                \
    if (!kalvet_schemas) GTEST_SKIP() << "onix-schemas absent from FENDRIL_SHARED_DIR: skipped"; \
    ::kalvet::set_schema_dir(*kalvet_schemas);                                                    \
  } while (0)

}  // namespace kalvet::testing
