/*
 * Checks on real temporary folders which assets source folders are refused, what copying such a
 * folder leaves out, and what survives when an existing site folder is prepared for a new build.
 * The refusal messages are compared as whole strings, so a change of wording in the pipeline has
 * to be repeated here.
 */
#include <gtest/gtest.h>

#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_internal.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace fendril;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {
// Turns a refusal into a plain string so that a case fits in one EXPECT_EQ. "(accepted)" means
// nothing was thrown, so a folder accepted by mistake shows up as a text mismatch. An exception of
// another type is not caught and fails the test.
std::string asset_error(const fs::path& src, const fs::path& out) {
  try {
    validate_assets_source(src, out);
  } catch (const AssetSourceError& e) {
    return e.what();
  }
  return "(accepted)";
}
}  // namespace

TEST(AssetsSource, ForbiddenRelationsEachHaveTheirMessage) {
  TempDir tmp;
  // These folders must exist, otherwise the cases below would meet the "introuvable" message
  // instead of the one for their relation.
  fs::create_directories(tmp / "site/assets/sub");
  fs::create_directories(tmp / "src/site");
  write_file(tmp / "file.txt", "x");
  const fs::path site = tmp / "site";
  EXPECT_EQ(asset_error(site, site), "Le dossier source des assets ne peut pas être le dossier de sortie.");
  // site/assets also lies inside site, so the more specific message has to win over the general
  // one expected for site/assets/sub.
  EXPECT_EQ(asset_error(site / "assets", site),
            "Le dossier source des assets ne peut pas être le dossier assets/ de sortie.");
  EXPECT_EQ(asset_error(site / "assets/sub", site),
            "Le dossier source des assets ne peut pas être situé dans le dossier de sortie.");
  EXPECT_EQ(asset_error(tmp / "src", tmp / "src/site"),
            "Le dossier de sortie ne peut pas être situé dans le dossier source des assets.");
  EXPECT_EQ(asset_error(tmp / "missing", site), "Dossier des assets introuvable : " + (tmp / "missing").string());
  EXPECT_EQ(asset_error(tmp / "file.txt", site),
            "Le chemin des assets n'est pas un dossier : " + (tmp / "file.txt").string());
  // A sibling whose name merely starts like the output folder is not inside it.
  fs::create_directories(tmp / "site-assets");
  EXPECT_EQ(validate_assets_source(tmp / "site-assets", site), _resolve_path(tmp / "site-assets"));
  EXPECT_EQ(validate_assets_source(std::nullopt, site), std::nullopt);
  EXPECT_EQ(validate_assets_source(fs::path(), site), std::nullopt);
}

TEST(AssetsSource, CopySkipsReservedJsonAndNestedAssetsFolder) {
  TempDir tmp;
  const fs::path src = tmp / "src";
  write_file(src / "catalogue.json", "[]");
  write_file(src / "logo.png", "png");
  // Same name as the reserved file but one level down: the reservation holds only at the top of
  // the source folder.
  write_file(src / "docs/catalogue.json", "kept");
  write_file(src / "assets/inner.png", "nested");
  // A time one day in the past cannot be confused with the moment of copying, so the equality
  // below shows that the copy keeps the source's time.
  auto stamp = fs::last_write_time(src / "logo.png") - std::chrono::hours(24);
  fs::last_write_time(src / "logo.png", stamp);

  copy_assets_tree(src, tmp / "out");
  EXPECT_EQ(read_file(tmp / "out/assets/logo.png"), "png");
  EXPECT_EQ(fs::last_write_time(tmp / "out/assets/logo.png"), stamp);
  EXPECT_EQ(read_file(tmp / "out/assets/docs/catalogue.json"), "kept");
  EXPECT_FALSE(fs::exists(tmp / "out/assets/catalogue.json"));
  EXPECT_FALSE(fs::exists(tmp / "out/assets/assets"));
  EXPECT_EQ(ignored_reserved_asset_json(src), std::vector<fs::path>{_resolve_path(src) / "catalogue.json"});
}

TEST(StagingPreparation, KeepsOnlyAssetsAndCoversAndDropsLegacyJson) {
  TempDir tmp;
  const fs::path t = tmp / "staging";
  write_file(t / "index.html", "old");
  write_file(t / "livres/a.html", "old");
  write_file(t / "covers/a.jpg", "jpg");
  write_file(t / "assets/logo.png", "png");
  write_file(t / "assets/catalogue.json", "legacy");
  fs::create_directories(tmp / "elsewhere");
  write_file(tmp / "elsewhere/keep.txt", "not mine");
  fs::create_directory_symlink(tmp / "elsewhere", t / "linked");

  clean_generated_output(t);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t)) names.push_back(e.path().filename().string());
  // directory_iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"assets", "covers"}));
  EXPECT_TRUE(fs::exists(t / "covers/a.jpg"));
  EXPECT_TRUE(fs::exists(t / "assets/logo.png"));
  EXPECT_FALSE(fs::exists(t / "assets/catalogue.json"));
  EXPECT_EQ(read_file(tmp / "elsewhere/keep.txt"), "not mine");  // a link is removed, never followed
}

TEST(StagingPreparation, FilesWhereFoldersBelongStopWithAClearMessage) {
  TempDir tmp;
  write_file(tmp / "covers", "a file");
  try {
    clean_generated_output(tmp.path());
    // FAIL() returns from the test instead of throwing, so the handler below does not catch it.
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Le chemin " + (tmp / "covers").string() +
                                         " existe mais n'est pas un dossier. Impossible de préparer le dossier de sortie.");
  }
  fs::remove(tmp / "covers");
  // A folder bearing a reserved JSON name must raise an error.
  fs::create_directories(tmp / "assets/actualites.json");
  EXPECT_THROW(remove_legacy_asset_json(tmp.path()), std::runtime_error);
}
