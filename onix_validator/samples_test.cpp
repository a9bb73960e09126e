// The real ONIX samples of the shared test data: our schema verdicts against xmllint's, as the
// samples' manifest records them (libxml2's xmllint --schema / --relaxng on the same schemas).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/regex.h"
#include "onix_validator/kalvet.h"
#include "onix_validator/onix_test_fixtures.h"

namespace kalvet {
namespace {

using Row = std::map<std::string, std::string>;

std::vector<Row> read_manifest(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<Row> rows;
  std::vector<std::string> columns;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (columns.empty()) {
      columns = cells;
      continue;
    }
    Row row;
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) row[columns[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

// "valid" is 0 errors, "invalid (N errors)" is N; nullopt for anything else.
std::optional<std::size_t> error_count(const std::string& verdict) {
  if (verdict == "valid") return 0;
  static const core::Regex invalid(R"(^invalid \((\d+) errors\))");
  auto m = invalid.search(verdict);
  if (!m) return std::nullopt;
  return std::stoul(std::string(m->group(1)));
}

std::size_t count_from(const std::vector<Message>& messages, const std::string& validator) {
  return std::count_if(messages.begin(), messages.end(), [&](const Message& m) { return m.validator == validator; });
}

TEST(Samples, SchemaVerdictsAgreeWithXmllint) {
  KALVET_REQUIRE_SCHEMAS();
  auto samples = test_support::shared_path("onix-samples");
  if (!samples) GTEST_SKIP() << "onix-samples absent from FENDRIL_SHARED_DIR: skipped";
  int compared = 0;
  for (const Row& row : read_manifest(*samples / "MANIFEST.tsv")) {
    const std::string& name = row.at("file");
    SCOPED_TRACE(name);
    auto messages = validate(*samples / name, {"xsd"});
    if (row.at("well_formed") != "yes") {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].level, "CRITICAL");
      EXPECT_EQ(messages[0].error_type, "EXCEPTION");
      continue;
    }
    if (!messages.empty() && messages[0].level == "CRITICAL") {
      // Fragments have a Product root: no ONIX message, and invalid for xmllint too.
      EXPECT_EQ(messages.size(), 1u);
      EXPECT_THAT(messages[0].message, ::testing::StartsWith("Bad root element: "));
      EXPECT_THAT(row.at("xsd_result_if_namespace_fixed"), ::testing::StartsWith("invalid"));
      continue;
    }
    // Files without namespace are checked as if they declared the right one.
    bool declared = row.at("namespace_declared") == "yes";
    auto expected = error_count(row.at(declared ? "xsd_result" : "xsd_result_if_namespace_fixed"));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(count_from(messages, "SCHEMASV"), *expected);
    ++compared;

    if (declared && !row.at("rng_result").starts_with("n/a")) {
      auto rng_expected = error_count(row.at("rng_result"));
      ASSERT_TRUE(rng_expected.has_value());
      EXPECT_EQ(count_from(validate(*samples / name, {"rng"}), "RELAXNGV"), *rng_expected);
    }
  }
  EXPECT_GE(compared, 20) << "the manifest should give most samples a comparable verdict";
}

// A file is checked against its XML Schema as a stream, an open stream through its document: both
// give the same findings, in the same order, with the same lines.
TEST(Samples, StreamedXsdCheckGivesTheDocumentsFindings) {
  KALVET_REQUIRE_SCHEMAS();
  auto samples = test_support::shared_path("onix-samples");
  if (!samples) GTEST_SKIP() << "onix-samples absent from FENDRIL_SHARED_DIR: skipped";
  for (const Row& row : read_manifest(*samples / "MANIFEST.tsv")) {
    const std::string& name = row.at("file");
    SCOPED_TRACE(name);
    std::ifstream in(*samples / name, std::ios::binary);
    for (const std::vector<std::string>& checks : {std::vector<std::string>{"xsd"}, {"google", "xsd"}})
      EXPECT_EQ(validate(*samples / name, checks), validate(in, name, checks));
  }
}

}  // namespace
}  // namespace kalvet
