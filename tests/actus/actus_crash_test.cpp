// A save killed outright (SIGKILL) at any moment leaves a readable workbook: the old one or the new
// one, never a damaged or missing file; a temporary file left behind does not block the next save.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <random>
#include <thread>

#include "actualites/actualites_store.h"
#include "tests/support/test_support.h"

// Runs the ACTUS executable as a child process on a multi-megabyte workbook, kills it after a
// random delay, and then inspects the file it leaves. One uninterrupted run comes first, because
// its duration bounds the delays. After each kill the file must exist, inflate completely and give
// a readable flag. That flag becomes the starting state of the next round, which asks for its
// opposite.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Returns as soon as the child is started; the caller must reap the pid with waitpid.
pid_t start_actus(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ACTUS_EXECUTABLE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers aim into the strings of argv, so argv must not change before the spawn; the
  // closing null marks the end of the list.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Every entry inflates and matches its CRC.
bool intact(const fs::path& path) {
  int err = 0;
  // ZIP_CHECKCONS makes the opening itself fail when the archive's headers and directory disagree.
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) return false;
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; ok && i < zip_get_num_entries(z, 0); ++i) {
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!f) {
      ok = false;
      break;
    }
    zip_int64_t n = 0;
    // The data is thrown away: reading to the end is what makes libzip compare the CRC. The loop
    // ends with 0 at a good end of entry and with a negative value on an error.
    while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
    }
    ok = n == 0;
    zip_fclose(f);
  }
  zip_discard(z);
  return ok;
}

void write_large_workbook(const fs::path& path) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* data = workbook_add_worksheet(wb, "Master_Site");
  // The fixed seed gives the same cells on every run, and random values compress poorly, which
  // helps the file exceed the 2 MiB the test requires.
  std::mt19937 rng(7);
  for (int r = 0; r < 60000; ++r)
    for (int c = 0; c < 6; ++c) {
      if (c % 2) worksheet_write_number(data, r, c, static_cast<double>(rng()), nullptr);
      else worksheet_write_string(data, r, c, ("texte " + std::to_string(rng())).c_str(), nullptr);
    }
  lxw_worksheet* actus = workbook_add_worksheet(wb, "ACTUS");
  const char* headers[] = {"Titre", "Texte", "Date", "Image", "Actif", "ISBN", "Lien"};
  for (int c = 0; c < 7; ++c) worksheet_write_string(actus, 0, c, headers[c], nullptr);
  // Row 1 here is row 2 in Excel's numbering, the number passed to the commands. The item starts
  // active, so the first deactivation is a real change.
  worksheet_write_string(actus, 1, 0, "Une actualité", nullptr);
  worksheet_write_number(actus, 1, 4, 1, nullptr);
  if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter");
}

TEST(ActusCrash, KilledSavesLeaveTheOldOrTheNewWorkbook) {
  test_support::TempDir dir;
  fs::path path = dir / "catalogue.xlsx";
  write_large_workbook(path);
  ASSERT_GT(fs::file_size(path), 2u * 1024 * 1024);

  // A new store is built on each call, so the flag is read from the file as it stands now.
  auto active = [&] { return actualites::ActualitesStore(path).list_actus().at(0).is_active; };
  auto run = [&](bool activate) {
    return start_actus({activate ? "activate" : "deactivate", path.string(), "2"});
  };
  // Only backups are removed. A leftover temporary file stays, so the following saves have to cope
  // with it.
  auto clean_backups = [&] {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".sauvegarde-") != std::string::npos) fs::remove(e.path());
  };
  // How long one whole call takes: the kills fall anywhere within it.
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(run(false), &status, 0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_FALSE(active());

  std::mt19937 rng(2026);
  std::uniform_int_distribution<long> delay(0, whole.count());
  int completed = 0, interrupted = 0;
  bool state = false;
  for (int i = 0; i < 50; ++i) {
    std::string old_bytes = test_support::read_file(path);
    pid_t pid = run(!state);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    // If the child has already ended, it is still waiting to be reaped: the signal changes nothing
    // and waitpid reports its normal exit.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ASSERT_TRUE(fs::exists(path)) << "kill " << i;
    ASSERT_TRUE(intact(path)) << "kill " << i;
    bool now = active();
    if (finished) {
      ASSERT_EQ(now, !state) << "kill " << i;
      ++completed;
    } else if (test_support::read_file(path) == old_bytes) {
      ++interrupted;
    } else {
      ASSERT_EQ(now, !state) << "kill " << i << ": neither the old file nor the new one";
      ++completed;  // killed after the rename
    }
    state = now;
    clean_backups();
  }
  std::cout << completed << " saves done, " << interrupted << " interrupted with the old file in place\n";
  // Without one interrupted save, the loop would have shown nothing about kills that land before
  // the replacement.
  EXPECT_GT(interrupted, 0);

  // A temporary file left by a killed save does not stop the next one.
  waitpid(run(!state), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(active(), !state);
  EXPECT_FALSE(fs::exists(dir / "catalogue.tmp-actus.xlsx"));
}

}  // namespace
