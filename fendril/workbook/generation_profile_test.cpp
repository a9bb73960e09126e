/*
 * Checks the profile code at two levels: the mapping from parsed JSON, and real files in a
 * temporary directory. Two tests run tables of cases, where each row states either the expected
 * result or the expected error, and a trace names the row that failed. The file tests pin the
 * exact bytes written, the read back, the wrapping of load failures and the unwrapped error of a
 * failed save.
 */
#include "fendril/workbook/generation_profile.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/test_support.h"

namespace fendril {
namespace {

using nlohmann::ordered_json;

// `error` has a default so that rows expecting a profile can leave it out.
struct MappingCase {
  const char* json;
  std::optional<GenerationProfile> profile;  // none: fails with `error`
  const char* error = "";
};

// The accepted rows show that 1.0 counts as version 1, that spaces around a path are kept, and
// that null and unknown members are tolerated. The rejected rows compare the complete message.
TEST(ProfileFromMapping, ReadsOrRejectsEachShape) {
  const MappingCase cases[] = {
      {R"({"schema_version": 1})", GenerationProfile{}},
      {R"({"schema_version": 1.0, "excel_path": "a.xlsx"})", GenerationProfile{.excel_path = "a.xlsx"}},
      {R"({"schema_version": 1, "excel_path": " a.xlsx ", "output_dir": null, "covers_dir": "c",
          "assets_dir": "d", "autre": [1]})",
       GenerationProfile{.excel_path = " a.xlsx ", .covers_dir = "c", .assets_dir = "d"}},
      {R"({"schema_version": 1, "output_dir": 5})", std::nullopt,
       "La valeur du champ output_dir doit etre une chaine de caracteres ou null."},
      // The first faulty member in file order is the one named.
      {R"({"schema_version": 1, "assets_dir": false, "covers_dir": {}})", std::nullopt,
       "La valeur du champ covers_dir doit etre une chaine de caracteres ou null."},
      {R"({"schema_version": 2})", std::nullopt, "Version du profil de generation non prise en charge : 2."},
      {R"({"schema_version": 1.5})", std::nullopt, "Version du profil de generation non prise en charge : 1.5."},
      {R"({"schema_version": "1"})", std::nullopt, "Version du profil de generation non prise en charge : 1."},
      {R"({"schema_version": true})", std::nullopt, "Version du profil de generation non prise en charge : true."},
      {R"({"schema_version": null, "excel_path": "a"})", std::nullopt, "Version du profil de generation absente."},
      {R"({"excel_path": "a"})", std::nullopt, "Version du profil de generation absente."},
      {R"([{"schema_version": 1}])", std::nullopt, "Le profil de generation doit etre un objet JSON."},
      {R"("profil")", std::nullopt, "Le profil de generation doit etre un objet JSON."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto data = ordered_json::parse(c.json);
    if (c.profile) {
      EXPECT_EQ(profile_from_mapping(data), *c.profile);
    } else {
      try {
        profile_from_mapping(data);
        // Reached only when nothing was thrown; it records a failure without throwing, so the
        // handler below is not entered.
        ADD_FAILURE() << "no error";
      } catch (const GenerationProfileError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
  }
}

TEST(GenerationProfileFile, IsWrittenByteForByteAndReadsBack) {
  test_support::TempDir dir;
  // The values exercise the escaping: accents must stay as UTF-8, while the backslash and the
  // quotes must be escaped. The empty path must still be written as a member.
  const GenerationProfile profile{.excel_path = "/données/Catalogue été.xlsx",
                                  .output_dir = "~/site",
                                  .covers_dir = "C:\\couv \"2024\"",
                                  .assets_dir = ""};
  save_generation_profile(dir / "p.json", profile);
  // Comparing the whole text also fixes the key order, the indent and the final line feed.
  EXPECT_EQ(test_support::read_file(dir / "p.json"),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"excel_path\": \"/données/Catalogue été.xlsx\",\n"
            "  \"output_dir\": \"~/site\",\n"
            "  \"covers_dir\": \"C:\\\\couv \\\"2024\\\"\",\n"
            "  \"assets_dir\": \"\"\n"
            "}\n");
  EXPECT_EQ(load_generation_profile(dir / "p.json"), profile);

  // An existing file is replaced.
  save_generation_profile(dir / "p.json", GenerationProfile{.excel_path = "b.xlsx"});
  // The second text is shorter than the first, so bytes left over from the old file would make
  // this load fail.
  EXPECT_EQ(load_generation_profile(dir / "p.json"), GenerationProfile{.excel_path = "b.xlsx"});
}

// The message's start, and whether the cause is kept as a nested error.
struct LoadCase {
  // Serves both as the trace label and as the file's base name.
  const char* name;
  std::optional<std::string> content;  // none: no file at all
  const char* message_start;
  bool nested;
};

// The rows stop loading at successive stages: opening, the UTF-8 check, parsing, and mapping. In
// the latin1 row, byte 0xe9 at offset 40 is followed by a quote instead of a continuation byte, so
// it is refused before the parser sees it.
TEST(GenerationProfileFile, ReadingFailuresAreProfileErrors) {
  test_support::TempDir dir;
  const LoadCase cases[] = {
      {"missing", std::nullopt, "Profil de generation illisible : ", true},
      {"latin1", std::string("{\"schema_version\": 1, \"excel_path\": \"caf\xe9\"}"),
       "Profil de generation illisible : ", true},
      {"truncated", std::string("{\"schema_version\": 1,"), "JSON invalide dans le profil de generation : ", true},
      {"empty", std::string(""), "JSON invalide dans le profil de generation : ", true},
      {"array", std::string("[1, 2]\n"), "Le profil de generation doit etre un objet JSON.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (std::string(c.name) + ".json");
    // An empty string still creates a file, which fails in the parser; only nullopt leaves the
    // path missing, which fails on opening.
    if (c.content) test_support::write_file(path, *c.content);
    try {
      load_generation_profile(path);
      ADD_FAILURE() << "no error";
    } catch (const GenerationProfileError& e) {
      const std::string what = e.what();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(what.rfind(c.message_start, 0), 0u) << what;
      // A wrapped failure goes on with the lower error's text.
      if (c.nested)
        EXPECT_GT(what.size(), std::string(c.message_start).size()) << what;
      else
        EXPECT_EQ(what, c.message_start);
      // std::throw_with_nested throws a type derived from both the profile error and
      // std::nested_exception. Catching by reference keeps that dynamic type, so the cast succeeds
      // just for wrapped failures.
      EXPECT_EQ(dynamic_cast<const std::nested_exception*>(&e) != nullptr, c.nested);
      EXPECT_EQ(what.find("[json.exception"), std::string::npos) << what;
    }
  }
}

TEST(GenerationProfileFile, SavingIntoAMissingPlaceReportsTheFileSystemError) {
  test_support::TempDir dir;
  // A regular file stands where the save needs a directory, so the target cannot be created.
  test_support::write_file(dir / "fichier", "x");
  EXPECT_THROW(save_generation_profile(dir / "fichier" / "p.json", GenerationProfile{}),
               std::filesystem::filesystem_error);
  // The failed save must leave the file in its way unchanged.
  EXPECT_EQ(test_support::read_file(dir / "fichier"), "x");
}

}  // namespace
}  // namespace fendril
