// The kalvet command line, run as a program.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "onix_validator/onix_test_fixtures.h"

namespace kalvet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::onix30_message;
using testing::replaced;

struct Run {
  int status;
  std::vector<std::string> lines;  // standard output
};

Run run(const std::string& arguments) {
  std::string command = std::string(KALVET_EXECUTABLE) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  Run result{};
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      result.lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

TEST(KalvetCommand, HelpVersionAndUsageErrors) {
  auto help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.lines.at(0), HasSubstr("kalvet [--schemas xsd,rng,google]"));
  EXPECT_THAT(run("--version").lines, ElementsAre(HasSubstr("kalvet 1.")));
  const char* usage_errors[] = {"", "--schemas", "--schemas xsd,dtd feed.xml", "--frobnicate feed.xml",
                                "/nonexistent/feed.xml"};
  for (const char* args : usage_errors) {
    auto r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_THAT(r.lines, IsEmpty()) << args;
  }
}

TEST(KalvetCommand, PrintsOneFindingPerLineAndTellsByItsStatus) {
  auto schemas = testing::SchemaFolder::path();
  if (!schemas) GTEST_SKIP() << "onix-schemas absent from FENDRIL_SHARED_DIR: skipped";
  test_support::TempDir dir;
  test_support::write_file(dir / "feeds" / "a_valid.xml", onix30_message());
  test_support::write_file(dir / "feeds" / "b_bad.xml",
                           replaced(replaced(onix30_message(), "<NotificationType>03", "<NotificationType>99"),
                                    "<TitleText>Un titre", "<TitleText>Un\ntitre"));
  test_support::write_file(dir / "feeds" / "notes.txt", "not checked");
  const std::string options = "--schema-dir " + schemas->string() + " ";

  auto valid = run(options + (dir / "feeds" / "a_valid.xml").string());
  EXPECT_EQ(valid.status, 0);
  EXPECT_THAT(valid.lines, IsEmpty());

  auto folder = run(options + "--schemas xsd,google " + (dir / "feeds").string());
  EXPECT_EQ(folder.status, 1);
  EXPECT_THAT(folder.lines,
              ElementsAre(::testing::StartsWith("ERROR - SCHEMASV - b_bad.xml:11:0 - Element 'NotificationType'"),
                          ::testing::StartsWith("ERROR - SCHEMASV - b_bad.xml:23:0 - Element 'TitleText': [facet 'pattern'] "
                                                "The value 'Un titre' is not accepted"),
                          "ERROR - GOOGLE_ONIX_30 - b_bad.xml:11 - \"99\" not one of \"['01', '02', '03', '05']\""));

  test_support::TempDir empty;
  auto broken = run("--schema-dir " + empty.path().string() + " " + (dir / "feeds" / "a_valid.xml").string());
  EXPECT_EQ(broken.status, 2) << "a missing schema is not a clean bill of health";
}

}  // namespace
}  // namespace kalvet
