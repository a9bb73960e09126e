// A window program must open on a machine without Tcl/Tk's script folders: its payload carries them.
// Here the machine's /usr/share/tcltk is hidden under an empty tmpfs in a private mount namespace.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A status of -1 stands for a shell that could not be started or was ended by a signal.
struct Outcome {
  int status = -1;
  std::string output;
};

Outcome run_shell(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
  int raw = pclose(pipe);
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return outcome;
}

// The command lands inside single quotes, so it must contain none itself. The && keeps it from
// running when the mount fails, and that failure becomes the status.
std::string hidden(const std::string& command) {
  return "unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /usr/share/tcltk && " + command + "'";
}

// Each line is cut at its first "=", so a value may contain others; lines without one are skipped.
// "theme=clam" gives theme → clam, and a last line without a newline still counts.
std::map<std::string, std::string> report(const std::string& output) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return out;
}

void expect_window_from_payload(const Outcome& run) {
  ASSERT_EQ(run.status, 0) << run.output;
  auto seen = report(run.output);
  // With an empty support folder the expected paths below would shrink to "/tcltk/tcl8.6" and
  // "/tcltk/tk8.6".
  ASSERT_FALSE(seen["support"].empty()) << run.output;
  EXPECT_EQ(seen["tcl_library"], seen["support"] + "/tcltk/tcl8.6");
  EXPECT_EQ(seen["tk_library"], seen["support"] + "/tcltk/tk8.6");
  // The probe asks for the translation of "&Open", so the French text shows that Tk's message
  // catalogue was found too.
  EXPECT_EQ(seen["open"], "&Ouvrir");
  EXPECT_EQ(seen["theme"], "clam");
  EXPECT_EQ(seen["mapped"], "1");
  EXPECT_EQ(seen["label"], "🌐 Serveur local");
}

TEST(WindowPayload, TheProgramUsesTheScriptsOfItsOwnPayload) { expect_window_from_payload(run_shell(WINDOW_PROBE)); }

TEST(WindowPayload, TheWindowOpensWhereTheSystemsTclScriptsAreMissing) {
  // A harmless command tries the namespace and the mount first, so a machine that refuses them
  // skips the test.
  if (run_shell(hidden("true")).status != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs CAP_SYS_ADMIN)";
  // The hiding works: Tcl's own shell no longer starts.
  Outcome tclsh = run_shell(hidden("echo exit | tclsh8.6"));
  // Without this check, a mount that hid nothing would let the test pass for the wrong reason.
  EXPECT_NE(tclsh.output.find("init.tcl"), std::string::npos) << tclsh.output;

  expect_window_from_payload(run_shell(hidden(WINDOW_PROBE)));
}

}  // namespace
