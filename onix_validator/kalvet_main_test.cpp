// The kalvet command line, run as a program.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "onix_validator/onix_test_fixtures.h"

namespace kalvet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::onix30_message;
using testing::replaced;

struct Run {
  // Exit status of the command, or -1 when it did not end by a normal exit.
  int status;
  std::vector<std::string> lines;  // standard output
};

// The command goes through the shell, so the arguments are split at spaces, and a path holding
// spaces or shell characters would need quotes. Standard error is thrown away.
Run run(const std::string& arguments) {
  std::string command = std::string(KALVET_EXECUTABLE) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  Run result{};
  std::string line;
  // c is an int because EOF has to stay distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      // A line is recorded when its line feed arrives, so an empty list means that no complete
      // line was printed.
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

// Runs kalvet with its standard error on a pseudo-terminal, as a person at a terminal sees it;
// returns what reached the terminal, the standard output going to `stdout_file`.
std::string run_on_terminal(const std::vector<std::string>& arguments, const std::filesystem::path& stdout_file,
                            int& status) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added: standard output goes to the file,
  // standard error to the slave end, then the master end is closed.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, master);
  std::vector<std::string> words{KALVET_EXECUTABLE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of `words`, which must not change until the spawn is done;
  // the list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string term = "TERM=xterm";
  // The child gets TERM and nothing else, so a KALVET_SCHEMA_DIR set around the tests does not
  // reach it and the schema folder has to come from the arguments.
  char* envp[] = {term.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the slave has to go before the reading starts: while it is open, the
  // master never reports the end and the loop below would hang.
  close(slave);
  std::string seen;
  char buffer[4096];
  // On Linux a read from the master fails with EIO once the last slave descriptor is closed, so an
  // error ends the loop just as zero does. Reading comes before waitpid because a child that fills
  // the terminal's buffer would block and never exit.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
  close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return seen;
}

TEST(KalvetCommand, HelpVersionAndUsageErrors) {
  auto help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.lines.at(0), HasSubstr("kalvet [--schemas xsd,rng,google]"));
  // Only the major version is matched, so a minor release does not break the test.
  EXPECT_THAT(run("--version").lines, ElementsAre(HasSubstr("kalvet 1.")));
  EXPECT_THAT(help.lines, ::testing::Contains(HasSubstr("un fichier mal formé (XML illisible)")));
  EXPECT_THAT(help.lines, ::testing::Contains(HasSubstr("il donne une ligne CRITICAL et le code 1")));
  test_support::TempDir no_onix;
  test_support::write_file(no_onix / "notes.txt", "rien");
  // In order: no input at all, an option without its value, an unknown check, an unknown option, a
  // missing file, and a folder that holds no .xml or .onix file.
  const std::string usage_errors[] = {"", "--schemas", "--schemas xsd,dtd feed.xml", "--frobnicate feed.xml",
                                      "/nonexistent/feed.xml", no_onix.path().string()};
  for (const std::string& args : usage_errors) {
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
  // Two faults: a code outside the list, and a title with a line break. The schema's message
  // quotes that title, so the break would split the finding over two lines if it were printed as
  // it stands.
  test_support::write_file(dir / "feeds" / "b_bad.xml",
                           replaced(replaced(onix30_message(), "<NotificationType>03", "<NotificationType>99"),
                                    "<TitleText>Un titre", "<TitleText>Un\ntitre"));
  // The folder scan has to pass over this file by its extension; if it were read, it would add a
  // CRITICAL line to the list expected below.
  test_support::write_file(dir / "feeds" / "notes.txt", "not checked");
  const std::string options = "--schema-dir " + schemas->string() + " ";

  auto valid = run(options + (dir / "feeds" / "a_valid.xml").string());
  EXPECT_EQ(valid.status, 0);
  EXPECT_THAT(valid.lines, IsEmpty());

  auto folder = run(options + "--schemas xsd,google " + (dir / "feeds").string());
  EXPECT_EQ(folder.status, 1);
  // The valid file adds no line. For the bad one the XML Schema findings come before the Google
  // one, as in the --schemas list, and the broken title is printed as 'Un titre'.
  EXPECT_THAT(folder.lines,
              ElementsAre(::testing::StartsWith("ERROR - SCHEMASV - b_bad.xml:11:0 - Element 'NotificationType'"),
                          ::testing::StartsWith("ERROR - SCHEMASV - b_bad.xml:23:0 - Element 'TitleText': [facet 'pattern'] "
                                                "The value 'Un titre' is not accepted"),
                          "ERROR - GOOGLE_ONIX_30 - b_bad.xml:11 - \"99\" not one of \"['01', '02', '03', '05']\""));

  // Neither element is closed, so the parse error is the one finding, and its location is the bare
  // file name.
  test_support::write_file(dir / "malformed.xml", "<ONIXMessage release=\"3.0\"><Header>");
  auto malformed = run(options + (dir / "malformed.xml").string());
  EXPECT_EQ(malformed.status, 1) << "as --help says";
  EXPECT_THAT(malformed.lines, ElementsAre(::testing::StartsWith("CRITICAL - KALVET - malformed.xml - ")));

  test_support::TempDir empty;
  // The file passed as valid above, so status 2 can come only from the empty schema folder.
  auto broken = run("--schema-dir " + empty.path().string() + " " + (dir / "feeds" / "a_valid.xml").string());
  EXPECT_EQ(broken.status, 2) << "a missing schema is not a clean bill of health";
}

TEST(KalvetCommand, VerdictsAndTotalOnATerminalOnly) {
  auto schemas = testing::SchemaFolder::path();
  if (!schemas) GTEST_SKIP() << "onix-schemas absent from FENDRIL_SHARED_DIR: skipped";
  test_support::TempDir dir;
  test_support::write_file(dir / "feeds" / "a_valid.xml", onix30_message());
  test_support::write_file(dir / "feeds" / "b_valid.xml", onix30_message());
  // Both checks reject both values, hence the four findings expected below: two from the XML
  // Schema and two from the Google profile.
  test_support::write_file(dir / "feeds" / "c_bad.xml",
                           replaced(replaced(onix30_message(), "<NotificationType>03", "<NotificationType>99"),
                                    "<ProductForm>EA", "<ProductForm>XX"));
  const std::vector<std::string> arguments{"--schema-dir", schemas->string(), "--schemas", "xsd,google",
                                           (dir / "feeds").string()};
  int status = -1;
  std::string terminal = run_on_terminal(arguments, dir / "out.txt", status);
  EXPECT_EQ(status, 1);
  const std::string folder = (dir / "feeds").string();
  // The terminal turns each \n into \r\n. HasSubstr is used because progress lines such as "[1/3]
  // ..." come before the verdicts when there are several files.
  EXPECT_THAT(terminal, HasSubstr(folder + "/a_valid.xml : valide\r\n" + folder + "/b_valid.xml : valide\r\n" +
                                  folder + "/c_bad.xml : 4 problème(s)\r\n" +
                                  "3 fichiers : 2 valides, 1 avec 4 problème(s)\r\n"));
  std::string findings = test_support::read_file(dir / "out.txt");
  EXPECT_EQ(std::count(findings.begin(), findings.end(), '\n'), 4) << findings;
  EXPECT_THAT(findings, Not(HasSubstr("valide")));

  const std::string piped = std::string(KALVET_EXECUTABLE) + " --schema-dir " + schemas->string() +
                           " --schemas xsd,google " + folder + " >" + (dir / "piped.txt").string() + " 2>" +
                           (dir / "errors.txt").string();
  // std::system returns a wait status, from which the exit code has to be extracted.
  EXPECT_EQ(WEXITSTATUS(std::system(piped.c_str())), 1);
  EXPECT_EQ(test_support::read_file(dir / "piped.txt"), findings) << "scripts see the same lines";
  EXPECT_EQ(test_support::read_file(dir / "errors.txt"), "") << "no verdicts when standard error is not a terminal";

  // The same out.txt is truncated here, which does no harm as its text was already read into
  // `findings`. A single file takes the singular forms.
  std::string one = run_on_terminal({"--schema-dir", schemas->string(), (dir / "feeds" / "a_valid.xml").string()},
                                    dir / "out.txt", status);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(one, HasSubstr("1 fichier : 1 valide\r\n"));
}

}  // namespace
}  // namespace kalvet
