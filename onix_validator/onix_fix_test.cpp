/*
 * Runs OnixFix on small ONIX messages, first with profiles written for each case, then with the
 * Google profile found under KALVET_PROFILE_DIR. The fixture writes the YAML to a temporary folder
 * and parses the XML from a string. Most checks compare the complete list of message texts, so an
 * extra or reordered error fails them as surely as a missing one. The profile has to be on disk
 * when OnixFix is constructed, as that is when it is read.
 */
#include "onix_validator/onix_fix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "onix_validator/onix_error.h"
#include "onix_validator/onix_test_fixtures.h"

namespace kalvet {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::onix30_message;
using testing::replaced;

const std::filesystem::path GOOGLE = std::filesystem::path(KALVET_PROFILE_DIR) / "google" / "google_onix_30.yaml";

std::vector<std::string> texts(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.message);
  return out;
}

class ProfileTest : public ::testing::Test {
 protected:
  // Each call overwrites the same file. That is enough because OnixFix reads the profile in its
  // constructor and does not go back to it; the file's stem is what makes TEST_PROFILE the
  // validator name.
  std::filesystem::path profile(const std::string& yaml) {
    auto path = dir_ / "test_profile.yaml";
    test_support::write_file(path, yaml);
    return path;
  }
  // The name given here becomes the first half of locations such as t.xml:4.
  static OnixFile file(const std::string& xml) {
    std::istringstream in(xml);
    return OnixFile(in, "t.xml");
  }
  test_support::TempDir dir_;
};

// Each row pairs rules with content that breaks or satisfies them, edge values included, such as 1
// and 99 for the range [1, 100]. The ISBN-10 207036822X is valid because its weighted sum is 166
// plus 10 for the X, which makes 176, or 16 times 11; ending in 8 it gives 174 and fails.
TEST_F(ProfileTest, EveryRuleType) {
  struct Case {
    const char* rules;    // the block of element X under Product
    const char* product;  // the Product's content
    std::vector<std::string> errors;
  } cases[] = {
      {"required: true", "<Y/>", {"Missing element X within Product"}},
      {"required: true", "<X/>", {}},
      {"required: false", "<Y/>", {}},
      {"multiple: false", "<X/><X/><X/>",
       {R"(Only one "X" allowed per "Product" found 3)", R"(Only one "X" allowed per "Product" found 3)",
        R"(Only one "X" allowed per "Product" found 3)"}},
      {"multiple: false", "<X/>", {}},
      {"multiple: true", "<X/><X/>", {}},
      {"requires_one_of: [A, B]", "<X><A/><B/></X>", {"Exactly one of ['A', 'B'] must be within X"}},
      {"requires_one_of: [A, B]", "<X/>", {"Exactly one of ['A', 'B'] must be within X"}},
      {"requires_one_of: [A, B]", "<X><B/><B/></X>", {}},
      {"content: '03'", "<X>04</X>", {R"(Expected content "03" does not match "04")"}},
      {"content: '03'", "<X>03</X>", {}},
      {"length: 3", "<X>EURO</X>", {R"(Expected 3 characters for "EURO")"}},
      {"length: 3", "<X>€UR</X>", {}},  // characters, not bytes
      {"choice: ['EA', 'EB']", "<X>XX</X><X>EB</X>", {R"("XX" not one of "['EA', 'EB']")"}},
      {"dateformat: '%Y%m%d'", "<X>2024-01-31</X>", {R"(time data "2024-01-31" does not match format "%Y%m%d")"}},
      {"dateformat: '%Y%m%d'", "<X>20240131</X>", {}},
      {"range: [1, 100]", "<X>100</X><X>0</X><X>abc</X>",
       {R"("100" out of range)", R"("0" out of range)", R"("abc" out of range)"}},
      {"range: [1, 100]", "<X>1</X><X>99</X>", {}},
      {"type: int", "<X>1a2ba</X>", {"Not an Integer. Invalid chars ['a', 'b']."}},
      {"type: int", "<X>0123</X>", {}},
      {"type: isbn13", "<X>9782070368229</X><X>207036822X</X>",
       {"Invalid ISBN13: 9782070368229", "Invalid ISBN13: 207036822X"}},
      {"type: isbn13", "<X>978-2-07-036822-8</X>", {}},
      {"type: isbn", "<X>9782070368229</X><X>2070368228</X>",
       {"Invalid ISBN: 9782070368229", "Invalid ISBN: 2070368228"}},
      {"type: isbn", "<X>9782070368228</X><X>207036822X</X>", {}},
      {"type: decimal", "<X>9,99</X><X>NaN</X>", {"Invalid decimal value 9,99", "Invalid decimal value NaN"}},
      {"type: decimal", "<X>9.99</X><X>-12</X><X>1e3</X>", {}},
      {"description: a text\n    example: '01'", "<X>anything</X>", {}},
      {"/Y:\n      content: a", "<X><Y>b</Y></X><X><Y>a</Y></X>", {R"(Expected content "a" does not match "b")"}},
  };
  for (const auto& c : cases) {
    // The rules are spliced in after four spaces, so a row with a second line must indent it
    // itself: four spaces for another rule of X, six for a rule of a nested block.
    auto path = profile(std::string("//Product:\n  /X:\n    ") + c.rules + "\n");
    auto onix = file(std::string("<ONIXMessage release=\"3.0\"><Product>") + c.product + "</Product></ONIXMessage>");
    EXPECT_THAT(texts(OnixFix(onix, path).validate()), ElementsAreArray(c.errors)) << c.rules << " / " << c.product;
  }
}

TEST_F(ProfileTest, PathsWithSeveralStepsAndLocations) {
  auto path = profile("//Product:\n  /Title/Text:\n    required: true\n    content: a\n");
  auto onix = file("<ONIXMessage release=\"3.0\">\n<Product>\n<Title>\n<Text>b</Text>\n</Title>\n</Product>\n"
                   "<Product><Title/></Product>\n</ONIXMessage>");
  OnixFix fix(onix, path);
  auto errors = fix.validate();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (Message{"ERROR", "TEST_PROFILE", "t.xml:4", R"(Expected content "a" does not match "b")",
                                "SPECIFICATION ERROR"}));
  // The second Product has no Text to point at, so the error carries the Product's line, and the
  // content rule has nothing to check there.
  EXPECT_EQ(errors[1], (Message{"ERROR", "TEST_PROFILE", "t.xml:7", "Missing element Title/Text within Product",
                                "SPECIFICATION ERROR"}));
}

TEST_F(ProfileTest, RecommendedElementsAreWarningsKeptApart) {
  // Wanted stands first in the profile, yet its warning comes second in messages(), as errors go
  // first whatever the profile's order.
  auto path = profile("//Product:\n  /Wanted:\n    recommended: true\n  /Needed:\n    required: true\n");
  auto onix = file("<ONIXMessage release=\"3.0\"><Product/></ONIXMessage>");
  OnixFix fix(onix, path);
  EXPECT_THAT(texts(fix.validate()), ElementsAre("Missing element Needed within Product"));
  auto all = fix.messages();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].level, "WARNING");
  EXPECT_EQ(all[1].message, "Missing recommended element Wanted within Product");
  EXPECT_THAT(texts(fix.validate()), ElementsAre("Missing element Needed within Product")) << "a second run restarts";
}

TEST_F(ProfileTest, UnusableProfilesRaise) {
  // In turn: an unknown type, an unknown rule, a value that is no boolean, a range with one bound,
  // and YAML that does not parse.
  const char* profiles[] = {
      "//Product:\n  /X:\n    type: float\n",
      "//Product:\n  /X:\n    colour: blue\n",
      "//Product:\n  /X:\n    required: maybe\n",
      "//Product:\n  /X:\n    range: [1]\n",
      "//Product: [\n",
  };
  auto onix = file("<ONIXMessage release=\"3.0\"><Product><X/></Product></ONIXMessage>");
  for (const char* yaml : profiles) EXPECT_THROW(OnixFix(onix, profile(yaml)), ProfileError) << yaml;
  EXPECT_THROW(OnixFix(onix, dir_ / "absent.yaml"), ProfileError);
}

TEST_F(ProfileTest, GoogleProfileOnAGoodMessage) {
  auto onix = file(onix30_message());
  OnixFix fix(onix, GOOGLE);
  EXPECT_EQ(fix.name(), "GOOGLE_ONIX_30");
  EXPECT_THAT(fix.validate(), IsEmpty());
  // Needed beside the next check, because Each also holds for an empty list.
  EXPECT_THAT(fix.messages(), Not(IsEmpty()));
  EXPECT_THAT(fix.messages(), Each(Field(&Message::level, "WARNING")));
}

// Each message departs from the good one in a single place, which must produce these errors and no
// others. The ISBN case changes the check digit: the first twelve digits sum to 112 with weights 1
// and 3, so only 8 completes them to 120. Without a Product there is one error alone, since nested
// blocks run only on matches.
TEST_F(ProfileTest, GoogleProfileFindings) {
  struct Case {
    std::string xml;
    std::vector<std::string> errors;
  } cases[] = {
      {onix30_message(" release=\"3.0\"", testing::ONIX30_HEADER + testing::ONIX30_HEADER + testing::ONIX30_PRODUCT),
       {R"(Only one "Header" allowed per "ONIXMessage" found 2)", R"(Only one "Header" allowed per "ONIXMessage" found 2)"}},
      {replaced(onix30_message(), "<IDValue>9782070368228", "<IDValue>9782070368229"),
       {"Invalid ISBN: 9782070368229"}},
      {replaced(onix30_message(), "<RegionsIncluded>WORLD</RegionsIncluded>",
                "<RegionsIncluded>WORLD</RegionsIncluded><CountriesIncluded>FR</CountriesIncluded>"),
       {"Exactly one of ['CountriesIncluded', 'RegionsIncluded'] must be within Territory"}},
      {onix30_message(" release=\"3.0\"", testing::ONIX30_HEADER), {"Missing element Product within ONIXMessage"}},
  };
  for (const auto& c : cases) {
    auto onix = file(c.xml);
    EXPECT_THAT(texts(OnixFix(onix, GOOGLE).validate()), ElementsAreArray(c.errors));
  }
}

}  // namespace
}  // namespace kalvet
