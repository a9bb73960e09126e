/*
 * Checks template expansion through a fixture that fixes the environment and the context, so each
 * expected path can be written out literally. A test changes a variable or the context's argv0,
 * calls expand and compares the UTF-8 result. A refused expansion comes back as nullopt, while an
 * abort is caught by failure_of and judged by its exit code. The random and time values are also
 * read back from the environment, because later expansions must reuse what the first one stored
 * there. The last test exercises read_environment without the fixture.
 */
#include "launcher/path_template.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "launcher/environment.h"
#include "launcher/launcher_test_support.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

using testing::failure_of;
using testing::ScopedEnvironment;

const BuildConstants CONSTANTS{u"ZELQ", u"FENDRIL-ONIX", u"1.0.0", u"1.0.1", u"1.0.2"};

class PathTemplateTest : public ::testing::Test {
 protected:
  PathTemplateTest() {
    // With XDG_CACHE_HOME unset, {CACHE_DIR} falls back to HOME plus "/.cache".
    environment.set("TMPDIR", "/var/scratch");
    environment.set("HOME", "/home/claire");
    environment.unset("XDG_CACHE_HOME");
    // A value inherited from the calling process would replace the computed one, for instance the
    // pid expected for {Pid}.
    for (const char* name : {PARENT_VARIABLE, RANDOM_VARIABLE, TIME_US_VARIABLE, START_VARIABLE})
      environment.unset(name);
  }

  // Folds the success flag and the output into one optional, so a refused template stays distinct
  // from one that expands to an empty string, as u"" does.
  std::optional<std::string> expand(std::u16string_view text, std::size_t capacity = PATH_BUFFER_UNITS) {
    std::u16string output;
    if (!expand_path_template(output, text, capacity, context)) return std::nullopt;
    return to_utf8(output);
  }

  ScopedEnvironment environment;
  TemplateContext context{CONSTANTS, u"/opt/zelq/FENDRIL-ONIX"};
};

TEST_F(PathTemplateTest, ExpandsEveryVariableWhateverTheCaseOfItsName) {
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"{TEMP}/x", "/var/scratch/x"},
      {u"{temp}/x", "/var/scratch/x"},
      {u"{Pid}", pid},
      {u"{HOME}", "/home/claire"},
      {u"{CACHE_DIR}", "/home/claire/.cache"},
      {u"{PROGRAM}", "/opt/zelq/FENDRIL-ONIX"},
      {u"{company}-{Product} {VERSION} {file_version} {PRODUCT_VERSION}", "ZELQ-FENDRIL-ONIX 1.0.0 1.0.1 1.0.2"},
      {u"a}b", "a}b"},           // a lone closing brace is an ordinary character
      {u"{TEMP", ""},            // an unclosed name is dropped with what follows
      {u"x/{TEMP", "x/"},
      {u"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(expand(text), expected) << to_utf8(text);
}

TEST_F(PathTemplateTest, FolderValuesNeverDoubleTheSeparatorThatFollows) {
  // Trailing slashes of the value are cut before the literal goes on: "/var/scratch///"
  // contributes "/var/scratch", and a bare "/" contributes nothing, which leaves "/onefile" and
  // not "//onefile".
  environment.set("TMPDIR", "/var/scratch///");
  EXPECT_EQ(expand(u"{TEMP}/onefile"), "/var/scratch/onefile");
  environment.set("TMPDIR", "/");
  EXPECT_EQ(expand(u"{TEMP}/onefile"), "/onefile");
  environment.unset("TMPDIR");
  EXPECT_EQ(expand(u"{TEMP}/onefile"), "/tmp/onefile");
  environment.set("HOME", "/home/claire/");
  environment.set("XDG_CACHE_HOME", "/srv/cache/");
  EXPECT_EQ(expand(u"{HOME}/a {CACHE_DIR}/b"), "/home/claire/a /srv/cache/b");
  environment.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
  EXPECT_EQ(expand(u"{CACHE_DIR}"), "/home/claire/.cache");
}

TEST_F(PathTemplateTest, ProgramBaseAndProgramDirCutTheProgramName) {
  // PROGRAM_BASE drops ".exe" in either case, but only at the very end, so "Tool.exe.bak" stays
  // whole. PROGRAM_DIR cuts at the last slash and gives the whole name when there is none.
  const std::vector<std::tuple<std::u16string, std::string, std::string>> cases = {
      // argv[0], PROGRAM_BASE, PROGRAM_DIR
      {u"/opt/Apps/Tool.EXE", "/opt/Apps/Tool", "/opt/Apps"},
      {u"abc", "abc", "abc"},
      {u"Tool.exe", "Tool", "Tool.exe"},
      {u".exe", "", ".exe"},
      {u"./run/Tool.exe.bak", "./run/Tool.exe.bak", "./run"},
  };
  for (const auto& [argv0, base, dir] : cases) {
    context.argv0 = argv0;
    EXPECT_EQ(expand(u"{PROGRAM_BASE}"), base) << to_utf8(argv0);
    EXPECT_EQ(expand(u"{PROGRAM_DIR}"), dir) << to_utf8(argv0);
  }
}

TEST_F(PathTemplateTest, PidIsTheParentsOnceHandedOver) {
  environment.set(PARENT_VARIABLE, "4242");
  EXPECT_EQ(expand(u"{PID}"), "4242");
  // Trailing garbage aborts; the leading 42 is not accepted as a number.
  environment.set(PARENT_VARIABLE, "42x");
  EXPECT_EQ(failure_of([&] { expand(u"{PID}"); }).exit_code(), 3);
}

TEST_F(PathTemplateTest, RandomIsElevenUrlSafeCharactersStoredForTheChild) {
  auto first = expand(u"{RANDOM}");
  ASSERT_TRUE(first);
  // The last character carries four bits and two zero bits.
  EXPECT_TRUE(std::regex_match(*first, std::regex("[A-Za-z0-9_-]{10}[AEIMQUYcgkosw048]"))) << *first;
  // The first expansion must store its text, since the second one below has to repeat it and not
  // draw a new one.
  EXPECT_EQ(platform::get_environment(RANDOM_VARIABLE), first);
  EXPECT_EQ(expand(u"{RANDOM}"), first);

  // A stored value is taken as it stands: the final "r" here lies outside the set of last
  // characters matched above.
  environment.set(RANDOM_VARIABLE, "handed-over");
  EXPECT_EQ(expand(u"{random}"), "handed-over");
  EXPECT_EQ(platform::get_environment(RANDOM_VARIABLE), "handed-over");
}

TEST_F(PathTemplateTest, RandomTextDependsOnTheSeedAndZeroCountsAsOne) {
  EXPECT_EQ(random_text_from_seed(0), random_text_from_seed(1));
  EXPECT_NE(random_text_from_seed(1), random_text_from_seed(2));
  EXPECT_EQ(random_text_from_seed(7).size(), 11u);
}

TEST_F(PathTemplateTest, TimeUsIsSixDigitsStoredForTheChild) {
  // The argument counts 100 ns units: 420 of them are 42 microseconds, padded with zeros to six
  // digits.
  EXPECT_EQ(to_utf8(time_us_text(420)), "000042");               // 0.000042 s past the second
  // 1 234 567 890 units are 123.456789 seconds, of which only the fraction is kept.
  EXPECT_EQ(to_utf8(time_us_text(123'456'789'0ull)), "456789");   // whole seconds are dropped
  auto value = expand(u"{TIME_US}");
  ASSERT_TRUE(value);
  EXPECT_TRUE(std::regex_match(*value, std::regex("[0-9]{6}"))) << *value;
  EXPECT_EQ(platform::get_environment(TIME_US_VARIABLE), value);
  // Without the stored value the clock would have moved on between the two expansions.
  EXPECT_EQ(expand(u"{TIME_US}"), value);

  environment.set(TIME_US_VARIABLE, "000007");
  EXPECT_EQ(expand(u"{TIME_US}"), "000007");
}

TEST_F(PathTemplateTest, TimeIsTheWhole100nsCountSince1601) {
  auto value = expand(u"{TIME}");
  ASSERT_TRUE(value);
  // Any moment after 2020 lies beyond 13 228 000 000 seconds since 1601.
  EXPECT_GT(std::stoull(*value), 132'280'000'000'000'000ull);
  EXPECT_EQ(platform::get_environment(START_VARIABLE), value);
  environment.set(START_VARIABLE, "99");
  EXPECT_EQ(expand(u"{TIME}"), "99");
}

TEST_F(PathTemplateTest, FailuresAndAborts) {
  EXPECT_EQ(expand(u"{NOPE}"), std::nullopt);
  // An overlong name is refused just like an unknown one, without an abort.
  EXPECT_EQ(expand(u"{" + std::u16string(100, u'A') + u"}"), std::nullopt);
  EXPECT_EQ(expand(u"abcd", 4), std::nullopt);  // a literal without room
  // The capacity includes one unit beyond the text, so four characters need five.
  EXPECT_EQ(expand(u"abcd", 5), "abcd");
  // A literal that doesn't fit is only refused, but a variable's value that doesn't fit aborts.
  EXPECT_EQ(failure_of([&] { expand(u"{TEMP}", 5); }).exit_code(), 3);  // a value without room

  environment.unset("HOME");
  // The profile folder can stand in for HOME, so a refusal is expected only where neither is
  // found.
  if (!platform::profile_folder()) {
    EXPECT_EQ(expand(u"{HOME}"), std::nullopt);
    EXPECT_EQ(expand(u"{CACHE_DIR}"), std::nullopt);
  }

  context.argv0.reset();
  EXPECT_EQ(failure_of([&] { expand(u"{PROGRAM}"); }).exit_code(), 3);

  LauncherFailure message = failure_of([] { fail_expansion(u"{NOPE}/x"); });
  EXPECT_EQ(message.stream(), FailureStream::Error);
  EXPECT_EQ(message.text(), "Error, couldn't runtime expand spec '{NOPE}/x'.\n");
  EXPECT_EQ(message.exit_code(), 3);
}

TEST(EnvironmentTest, EmptyReadsAsAbsentAndLongNamesAbort) {
  ScopedEnvironment environment;
  environment.set("LAUNCHER_TEST_EMPTY", "");
  EXPECT_EQ(read_environment("LAUNCHER_TEST_EMPTY"), std::nullopt);
  environment.set("LAUNCHER_TEST_VALUE", "été");
  EXPECT_EQ(read_environment("LAUNCHER_TEST_VALUE"), u"été");
  // A value of 40 000 characters reads as absent, whereas a name that is too long aborts.
  environment.set("LAUNCHER_TEST_HUGE", std::string(40000, 'x'));
  EXPECT_EQ(read_environment("LAUNCHER_TEST_HUGE"), std::nullopt);
  EXPECT_EQ(failure_of([] { read_environment(std::string(40, 'N')); }).exit_code(), 3);
  // 39 characters is the longest name accepted; the variable is simply not set.
  EXPECT_EQ(read_environment(std::string(39, 'N')), std::nullopt);
}

}  // namespace
}  // namespace launcher
