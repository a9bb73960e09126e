/*
 * Runs staged_output on real temporary folders and checks what remains on disk after a commit, a
 * failure or a missing commit. The work callback changes the staging folder, then the test reads
 * the output folder, often using leftovers to show that no hidden sibling stayed behind.
 * FailingFiles makes chosen swaps, renames or deletions fail, to reach the restore, warning and
 * cleanup error paths.
 */
#include "fendril/pipeline/output_transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using fendril::StagedOutput;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Names of the hidden siblings left next to the output folder.
std::set<std::string> leftovers(const fs::path& parent) {
  // Staging and backup names both start with a dot, so one prefix test finds either, while "site"
  // itself is left out.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(parent))
    if (e.path().filename().string().starts_with(".")) names.insert(e.path().filename().string());
  return names;
}

// Real file operations, except those a test makes fail on purpose.
struct FailingFiles : core::FileOps {
  bool atomic_exchange = true;  // false: as on a file system without an atomic swap
  std::function<bool(const fs::path& src, const fs::path& dst)> rename_fails = [](auto&, auto&) { return false; };
  std::function<bool(const fs::path&)> remove_fails = [](auto&) { return false; };

  // Returning false, not throwing, is what sends swap_with_backup to its two renames.
  bool exchange(const fs::path& a, const fs::path& b) override { return atomic_exchange && FileOps::exchange(a, b); }
  void rename(const fs::path& src, const fs::path& dst) override {
    if (rename_fails(src, dst)) throw std::runtime_error("disk says no");
    FileOps::rename(src, dst);
  }
  void remove_all(const fs::path& p) override {
    // The two texts tell a backup deletion from any other, so a test can check which failure
    // reached the message.
    if (remove_fails(p)) throw std::runtime_error(p.filename().string().find(".backup-") != std::string::npos ? "busy" : "locked");
    FileOps::remove_all(p);
  }
};

}  // namespace

// Neither "a" nor "a/b" exists at the start, so staged_output has to create the parents. With no
// old site the commit is one rename, which leaves backup_dir unset.
TEST(OutputTransaction, FirstGenerationCreatesParentsAndNoBackup) {
  TempDir tmp;
  fs::path out = tmp / "a/b/site";
  bool saw_empty_staging = false;
  fendril::staged_output(out, [&](StagedOutput& tx) {
    saw_empty_staging = fs::is_empty(tx.staging_dir());
    EXPECT_TRUE(tx.staging_dir().filename().string().starts_with(".site.build-"));
    // The suffix is the 32 hexadecimal digits of the unique name.
    EXPECT_EQ(tx.staging_dir().filename().string().size(), std::string(".site.build-").size() + 32);
    write_file(tx.staging_dir() / "index.html", "new");
    tx.commit();
    EXPECT_FALSE(tx.backup_dir().has_value());
  });
  EXPECT_TRUE(saw_empty_staging);
  EXPECT_EQ(read_file(out / "index.html"), "new");
  EXPECT_TRUE(leftovers(tmp / "a/b").empty());
}

TEST(OutputTransaction, CommitReplacesExistingSiteAndLeavesNoSiblings) {
  TempDir tmp;
  fs::path out = tmp / "site";
  write_file(out / "old.html", "old");
  write_file(out / "covers/c.jpg", "jpg");
  // Set two days back so that a copy stamped with the current time could not pass for a preserved
  // one.
  auto stamp = fs::last_write_time(out / "covers/c.jpg") - std::chrono::hours(48);
  fs::last_write_time(out / "covers/c.jpg", stamp);
  fendril::staged_output(out, [&](StagedOutput& tx) {
    // The staging folder starts as a copy of the old site, timestamps included.
    EXPECT_EQ(read_file(tx.staging_dir() / "old.html"), "old");
    EXPECT_EQ(fs::last_write_time(tx.staging_dir() / "covers/c.jpg"), stamp);
    fs::remove(tx.staging_dir() / "old.html");
    write_file(tx.staging_dir() / "index.html", "new");
    tx.commit();
    // The staging folder is gone by now, so without the committed_ test this call would try to
    // swap a missing folder.
    tx.commit();  // a second call does nothing
    EXPECT_TRUE(tx.committed());
  });
  EXPECT_FALSE(fs::exists(out / "old.html"));
  EXPECT_EQ(read_file(out / "index.html"), "new");
  EXPECT_EQ(read_file(out / "covers/c.jpg"), "jpg");
  EXPECT_TRUE(leftovers(tmp.path()).empty());
}

// Covers the two ways out without a commit: the first run throws and its error is passed on, the
// second simply returns. Both overwrite index.html in the staging folder, which is a full copy
// here, so the old file keeps its content.
TEST(OutputTransaction, FailureOrMissingCommitLeavesOldSiteUntouched) {
  TempDir tmp;
  fs::path out = tmp / "site";
  write_file(out / "index.html", "old");
  EXPECT_THROW(fendril::staged_output(out,
                                      [&](StagedOutput& tx) {
                                        write_file(tx.staging_dir() / "index.html", "half");
                                        throw std::runtime_error("boom");
                                      }),
               std::runtime_error);
  fendril::staged_output(out, [&](StagedOutput& tx) { write_file(tx.staging_dir() / "index.html", "x"); });
  EXPECT_EQ(read_file(out / "index.html"), "old");
  EXPECT_TRUE(leftovers(tmp.path()).empty());
}

// The check comes before the staging folder is created, so the work never runs and no sibling
// appears.
TEST(OutputTransaction, OutputPathThatIsAFileIsRefusedBeforeAnythingIsCreated) {
  TempDir tmp;
  write_file(tmp / "site", "a file");
  try {
    fendril::staged_output(tmp / "site", [](StagedOutput&) { FAIL() << "work must not run"; });
    FAIL() << "expected OutputTransactionError";
  } catch (const fendril::OutputTransactionError& e) {
    EXPECT_EQ(std::string(e.what()), "Le chemin de sortie existe mais n'est pas un dossier : " + (tmp / "site").string());
  }
  EXPECT_TRUE(leftovers(tmp.path()).empty());
}

// Without an atomic exchange (another file system), the swap is two renames with a restore.
TEST(OutputTransaction, FailedSwapRestoresTheOldSite) {
  FailingFiles files;
  files.atomic_exchange = false;
  // Only moving the staging folder fails. The old site is moved aside, the install throws, and the
  // rename back from ".site.backup-" still works, so the caller gets the install error with the
  // old site restored.
  files.rename_fails = [](const fs::path& src, const fs::path&) {
    return src.filename().string().starts_with(".site.build-");
  };
  TempDir tmp;
  fs::path out = tmp / "site";
  write_file(out / "index.html", "old");
  EXPECT_THROW(fendril::staged_output(
                   out,
                   [&](StagedOutput& tx) {
                     write_file(tx.staging_dir() / "index.html", "new");
                     tx.commit();
                   },
                   std::nullopt, files),
               std::runtime_error);
  EXPECT_EQ(read_file(out / "index.html"), "old");
  EXPECT_TRUE(leftovers(tmp.path()).empty());
}

TEST(OutputTransaction, FailedRestoreNamesTheBackup) {
  TempDir tmp;
  fs::path out = tmp / "site";
  write_file(out / "index.html", "old");
  FailingFiles files;
  files.atomic_exchange = false;
  // Only moving the old site aside works.
  files.rename_fails = [&](const fs::path& src, const fs::path&) { return src != out; };
  try {
    fendril::staged_output(out, [&](StagedOutput& tx) { tx.commit(); }, std::nullopt, files);
    FAIL() << "expected OutputTransactionError";
  } catch (const fendril::OutputTransactionError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("la restauration automatique a échoué aussi. Sauvegarde : " + (tmp / ".site.backup-").string()),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("Dossier attendu : " + out.string() + ". Intervention manuelle possible."), std::string::npos);
  }
  // The old site survives in the backup; the scope removes the staging folder as after any failure.
  auto rest = leftovers(tmp.path());
  // Stops the test here if the set is empty, since the next lines dereference begin().
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(rest.begin()->starts_with(".site.backup-"));
  EXPECT_EQ(read_file(tmp / *rest.begin() / "index.html"), "old");
}

// The same scenario goes through the exchange and through the two renames; the printed flag tells
// which pass failed. Where the file system cannot exchange folders, both passes take the renames.
TEST(OutputTransaction, BothSwapsGiveTheSameResult) {
  for (bool atomic : {true, false}) {
    FailingFiles files;
    files.atomic_exchange = atomic;
    TempDir tmp;
    fs::path out = tmp / "site";
    write_file(out / "index.html", "old");
    fendril::staged_output(out, [&](StagedOutput& tx) {
      write_file(tx.staging_dir() / "index.html", "new");
      tx.commit();
      // backup_dir keeps its path after the folder has been deleted, so the test can check that it
      // is gone.
      ASSERT_TRUE(tx.backup_dir().has_value());
      EXPECT_FALSE(fs::exists(*tx.backup_dir()));
    }, std::nullopt, files);
    EXPECT_EQ(read_file(out / "index.html"), "new") << atomic;
    EXPECT_TRUE(leftovers(tmp.path()).empty()) << atomic;
  }
}

// By the time the deletion fails the new site is in place, so the failure becomes one warning and
// staged_output returns normally. The " (busy)" ending shows that the cause is carried through.
TEST(OutputTransaction, UndeletableBackupStillCommitsWithAWarning) {
  TempDir tmp;
  fs::path out = tmp / "site";
  write_file(out / "index.html", "old");
  std::vector<std::string> warnings;
  FailingFiles files;
  files.remove_fails = [](const fs::path& p) { return p.filename().string().find(".backup-") != std::string::npos; };
  fendril::staged_output(
      out,
      [&](StagedOutput& tx) {
        write_file(tx.staging_dir() / "index.html", "new");
        tx.commit();
      },
      std::nullopt, files, [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(read_file(out / "index.html"), "new");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Le nouveau site est en place, mais la sauvegarde temporaire n'a pas pu être "
                                      "supprimée : "));
  EXPECT_TRUE(warnings[0].ends_with(" (busy)"));
}

TEST(OutputTransaction, CleanupFailureAfterErrorNamesTheResidualStaging) {
  TempDir tmp;
  FailingFiles files;
  // Every deletion fails, so removing the staging folder after "bad page" fails too.
  // OutputCleanupError then replaces the first exception, whose readable type name and text must
  // survive in the message.
  files.remove_fails = [](const fs::path&) { return true; };
  try {
    fendril::staged_output(
        tmp / "site", [](StagedOutput&) { throw std::invalid_argument("bad page"); }, std::nullopt, files);
    FAIL() << "expected OutputCleanupError";
  } catch (const fendril::OutputCleanupError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("Erreur initiale : std::invalid_argument: bad page. Staging résiduel : "), std::string::npos)
        << msg;
    EXPECT_TRUE(msg.ends_with(". Nettoyage manuel possible."));
  }
}

// The three names take the three seeding paths: "assets" is a file and is copied, "covers" is a
// folder and is linked, "missing" does not exist and is skipped. index.html is not listed, so it
// is absent from the staging folder, yet it stays in the old site because nothing is committed.
TEST(OutputTransaction, SeedingCanBeLimitedToTheEntriesThatPersist) {
  TempDir tmp;
  fs::path out = tmp / "site";
  write_file(out / "index.html", "old");
  write_file(out / "covers/a.jpg", "jpg");
  write_file(out / "assets", "a file where a folder is expected");
  fendril::staged_output(
      out,
      [&](StagedOutput& tx) {
        EXPECT_FALSE(fs::exists(tx.staging_dir() / "index.html"));
        EXPECT_EQ(read_file(tx.staging_dir() / "covers/a.jpg"), "jpg");
        // Whatever the entry is, it is carried over as it is, so later checks still see it.
        EXPECT_EQ(read_file(tx.staging_dir() / "assets"), "a file where a folder is expected");
      },
      std::set<std::string>{"assets", "covers", "missing"});
  EXPECT_EQ(read_file(out / "index.html"), "old");
}
