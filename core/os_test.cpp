/*
 * Exercises the system layer against the real system: temporary folders, environment variables,
 * sockets and a started program. ScopedEnv changes the environment of the whole test process and
 * restores it at the end of a scope, in reverse order when several are alive. The last test covers
 * the file operations of core/file_ops.h.
 */
#include "core/os.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/file_ops.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string because setenv may replace the storage that getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable for the scope instead of setting it. setenv copies the
    // text, so a temporary is enough as an argument.
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(Os, ExchangeSwapsTwoFoldersAndReplaceOverwritesAFile) {
  TempDir tmp;
  write_file(tmp / "a/which", "a");
  write_file(tmp / "b/which", "b");
  ASSERT_TRUE(core::os::exchange_paths(tmp / "a", tmp / "b"));  // tmpfs and ext4 both can
  EXPECT_EQ(read_file(tmp / "a/which"), "b");
  EXPECT_EQ(read_file(tmp / "b/which"), "a");
  // A missing entry must throw rather than return false, since false tells the caller to fall back
  // to two renames.
  EXPECT_THROW(core::os::exchange_paths(tmp / "a", tmp / "missing"), fs::filesystem_error);

  write_file(tmp / "new.xlsx", "new");
  write_file(tmp / "book.xlsx", "old");
  core::os::replace_file(tmp / "new.xlsx", tmp / "book.xlsx");
  EXPECT_EQ(read_file(tmp / "book.xlsx"), "new");
  EXPECT_FALSE(fs::exists(tmp / "new.xlsx"));
  // The first replacement moved new.xlsx away, so a second one has no source.
  EXPECT_THROW(core::os::replace_file(tmp / "new.xlsx", tmp / "book.xlsx"), fs::filesystem_error);
}

TEST(Os, WritableFollowsThePermissionBits) {
  TempDir tmp;
  EXPECT_TRUE(core::os::is_writable(tmp.path()));
  EXPECT_FALSE(core::os::is_writable(tmp / "missing"));
  fs::create_directory(tmp / "ro");
  fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {  // root may write anywhere
    EXPECT_FALSE(core::os::is_writable(tmp / "ro"));
  }
  fs::permissions(tmp / "ro", fs::perms::owner_all);
}

TEST(Os, LocalTimeIsTheUsersZone) {
  // tzset below makes the C library read the changed variable before local_time is called.
  ScopedEnv tz("TZ", "Europe/Paris");
  ::tzset();
  const std::tm tm = core::os::local_time(0);  // 1970-01-01 00:00 UTC
  EXPECT_EQ(tm.tm_year, 70);
  // Paris was one hour ahead of UTC in January 1970.
  EXPECT_EQ(tm.tm_hour, 1);
  const std::tm now = core::os::local_time();
  EXPECT_GE(now.tm_year + 1900, 2024);
}

TEST(Os, ModulePathNamesTheTestProgram) {
  // The address lies in the test program or in a library it loads; the expected value holds when
  // core is linked into the program.
  const auto path = core::os::module_path(reinterpret_cast<const void*>(&core::os::module_path));
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, fs::canonical("/proc/self/exe"));
}

TEST(Os, HomeAndCacheFolders) {
  ScopedEnv home("HOME", "/home/marie");
  {
    // The inner scope ends before the next value is set, so the fallback to HOME and the explicit
    // folder are checked separately.
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(core::os::home_folder(), fs::path("/home/marie"));
    EXPECT_EQ(core::os::cache_folder(), fs::path("/home/marie/.cache"));
  }
  ScopedEnv cache("XDG_CACHE_HOME", "/var/cache/marie");
  EXPECT_EQ(core::os::cache_folder(), fs::path("/var/cache/marie"));
}

TEST(Os, TerminalNeedsATerminalThatIsNotDumb) {
  // The test's standard error is a file or a pipe under ctest.
  if (!::isatty(2)) {
    EXPECT_FALSE(core::os::is_terminal(core::os::Stream::Error));
  }
  // With TERM set to "dumb" both streams must be refused, even when the tests run in a real
  // terminal.
  ScopedEnv term("TERM", "dumb");
  EXPECT_FALSE(core::os::is_terminal(core::os::Stream::Error));
  EXPECT_FALSE(core::os::is_terminal(core::os::Stream::Output));
}

TEST(Os, Loopback) {
  for (const char* yes : {"127.0.0.1", "127.1.2.3"}) EXPECT_TRUE(core::os::is_ipv4_loopback(yes)) << yes;
  // The list holds other addresses, an IPv6 one, a name, three parts only, an empty text and a
  // trailing blank.
  for (const char* no : {"0.0.0.0", "10.0.0.1", "::1", "localhost", "127.0.0", "", "127.0.0.1 "})
    EXPECT_FALSE(core::os::is_ipv4_loopback(no)) << no;
  const int port = core::os::free_tcp_port("127.0.0.1");
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
  EXPECT_THROW(core::os::free_tcp_port("not an address"), std::system_error);
}

TEST(Os, DesktopHandlerRunsDetached) {
  TempDir tmp;
  // A stand-in xdg-open that records its argument after the caller has had time to go on.
  write_file(tmp / "bin/xdg-open", "#!/bin/sh\nsleep 0.3\nprintf '%s' \"$1\" > \"" + (tmp / "opened").string() +
                                       ".part\"\nmv \"" + (tmp / "opened").string() + ".part\" \"" +
                                       (tmp / "opened").string() + "\"\n");
  fs::permissions(tmp / "bin/xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", ((tmp / "bin").string() + ":/usr/bin:/bin").c_str());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(core::os::open_with_desktop("http://127.0.0.1:8000/livres/l'été.html"));
  // The script sleeps for 0.3 s before it writes, so a call that waited for it could not return
  // within 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "waited for the handler";
  // Polls for at most 100 times 50 ms, about five seconds. The script writes to a .part file and
  // renames it, so the file is complete once it appears.
  for (int i = 0; i < 100 && !fs::exists(tmp / "opened"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(tmp / "opened"), "http://127.0.0.1:8000/livres/l'été.html");

  // No such folder exists, so exec finds no xdg-open and the error comes back through the pipe as
  // false.
  ScopedEnv nowhere("PATH", (tmp / "empty").c_str());
  EXPECT_FALSE(core::os::open_with_desktop("http://127.0.0.1/"));
}

TEST(FileOps, ExistsSeesDanglingLinks) {
  TempDir tmp;
  auto& files = core::real_file_ops();
  EXPECT_FALSE(files.exists(tmp / "nothing"));
  // The target was never created, so a check that followed the link would report nothing there.
  fs::create_symlink(tmp / "nothing", tmp / "link");
  EXPECT_TRUE(files.exists(tmp / "link"));
  files.write_file(tmp / "a/b.txt", "x");
  files.copy_file(tmp / "a/b.txt", tmp / "c.txt");
  // The copy must carry the source's modification time, not the moment of copying.
  EXPECT_EQ(fs::last_write_time(tmp / "c.txt"), fs::last_write_time(tmp / "a/b.txt"));
  files.remove_all(tmp / "link");
  EXPECT_FALSE(files.exists(tmp / "link"));
}
