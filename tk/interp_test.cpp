// Runs under a virtual display (the gui label wraps the test command with xvfb-run).
#include "tk/interp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <thread>

#include "tests/support/test_support.h"
#include "tk/variable.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* APP_NAME = "fendril-tk-test";

// Handles events until `done` holds; a guard against a hang, not a timing check.
template <class Done>
bool pump_until(tk::Interp& ui, Done done, std::chrono::seconds limit = 30s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ui.update();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Each test gets its own Interp, destroyed at its end; the next test can start one because the
// destructor gives back the one-per-process claim.
class InterpTest : public ::testing::Test {
 protected:
  tk::Interp ui{{.app_name = APP_NAME}};
};

TEST_F(InterpTest, UserTextIsNeverParsedAsTcl) {
  // Parts of this would act if parsed: `[exit 3]` would end the process, `$env(HOME)` would be
  // replaced, and the lone brace would upset list splitting.
  const std::string text = "[exit 3] $env(HOME) {unbalanced \\ \"quoted\"";
  ui.call({"ttk::label", ".l", "-text", text});
  EXPECT_EQ(ui.call({".l", "cget", "-text"}), text);
  EXPECT_EQ(tk::split_list(tk::make_list({text, "", "a b"})), (std::vector<std::string>{text, "", "a b"}));
  EXPECT_THROW(ui.call({"no_such_command"}), tk::TkError);
}

TEST_F(InterpTest, TextBeyondTheBasicPlaneIsShownAndReadBackWhole) {
  // U+1F310 lies above U+FFFF: four bytes in UTF-8 and a surrogate pair in UTF-16.
  const std::string globe = "🌐 Serveur local";
  const std::string stop = "🛑";
  ui.call({"ttk::label", ".globe", "-text", globe});
  ui.call({"ttk::label", ".stop", "-text", stop});
  ui.call({"pack", ".globe", ".stop"});
  // Packed widgets are laid out and mapped by the event loop, so `winfo ismapped` needs this
  // first.
  ui.update();
  EXPECT_EQ(ui.call({"winfo", "ismapped", ".globe"}), "1");
  EXPECT_GT(std::stoi(ui.call({"winfo", "reqwidth", ".stop"})), 0);
  EXPECT_EQ(ui.call({".globe", "cget", "-text"}), globe);
  EXPECT_EQ(ui.call({".stop", "cget", "-text"}), stop);

  // Through Tcl's own string handling, a variable and a C++ command as well.
  EXPECT_EQ(ui.call({"string", "range", globe, "0", "end"}), globe);
  tk::Variable<std::string> text(ui, stop + " arrêté");
  ui.call({"ttk::entry", ".e", "-textvariable", text.name()});
  ui.call({".e", "insert", "end", " 🌐"});
  EXPECT_EQ(text.get(), stop + " arrêté 🌐");
  std::string received;
  ui.define("::fendril::echo", [&](const std::vector<std::string>& args) {
    received = args.at(0);
    return args.at(0);
  });
  EXPECT_EQ(ui.call({"::fendril::echo", globe}), globe);
  EXPECT_EQ(received, globe);
}

TEST_F(InterpTest, VariableTracesSeeWidgetAndProgramWrites) {
  tk::Variable<std::string> name(ui, "début");
  std::vector<std::string> seen;
  name.on_change([&](const std::string& value) { seen.push_back(value); });
  ui.call({"ttk::entry", ".name", "-textvariable", name.name()});
  EXPECT_EQ(ui.call({".name", "get"}), "début");
  ui.call({".name", "insert", "end", "!"});
  name.set("remplacé");
  EXPECT_EQ(ui.call({".name", "get"}), "remplacé");
  // The starting value is absent, because on_change was attached after it was set. The widget's
  // insert and the program's set each appear once.
  EXPECT_EQ(seen, (std::vector<std::string>{"début!", "remplacé"}));

  tk::Variable<bool> force(ui, false);
  std::vector<bool> toggles;
  force.on_change([&](bool on) { toggles.push_back(on); });
  ui.call({"ttk::checkbutton", ".force", "-text", "Forcer", "-variable", force.name()});
  ui.call({".force", "invoke"});
  EXPECT_TRUE(force.get());
  ui.call({".force", "invoke"});
  EXPECT_EQ(toggles, (std::vector<bool>{true, false}));

  tk::Variable<int> count(ui, 4);
  ui.call({"incr", count.name(), "3"});
  EXPECT_EQ(count.get(), 7);
  // Tcl code can put text in the variable; get() then gives 0 instead of throwing.
  ui.call({"set", count.name(), "pas un nombre"});
  EXPECT_EQ(count.get(), 0);
}

TEST_F(InterpTest, CancelledTimersNeverRun) {
  int cancelled_runs = 0;
  int periodic_runs = 0;
  bool finished = false;
  tk::Timer cancelled = ui.after(20ms, [&] { ++cancelled_runs; });
  // Declared apart from its assignment, since the closure refers to it. No event runs before
  // every() has returned, so the handle is set when the closure first uses it.
  tk::Timer periodic;
  periodic = ui.every(5ms, [&] {
    if (++periodic_runs == 3) periodic.cancel();  // a periodic timer may stop itself
  });
  // The dropped Timer does not stop it, as the class has no destructor that cancels. By 200 ms the
  // cancelled timer's 20 ms and several 5 ms periods are past, so an unwanted run would show.
  ui.after(200ms, [&] { finished = true; });
  EXPECT_TRUE(cancelled.active());
  cancelled.cancel();
  EXPECT_FALSE(cancelled.active());
  ASSERT_TRUE(pump_until(ui, [&] { return finished; }));
  EXPECT_EQ(cancelled_runs, 0);
  EXPECT_EQ(periodic_runs, 3);
  EXPECT_FALSE(periodic.active());
}

TEST_F(InterpTest, ClosuresPostedFromFourThreadsRunOnTheUiThreadInOrder) {
  constexpr int threads = 4;
  constexpr int per_thread = 2500;
  const auto ui_thread = std::this_thread::get_id();
  // These need no lock: the workers only pass references on, and the closures that change the
  // values run on the UI thread, which is also the one reading them.
  std::map<int, int> next;
  int ran = 0;
  int off_thread = 0;
  int out_of_order = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([poster = ui.poster(), &next, &ran, &off_thread, &out_of_order, ui_thread, t] {
      for (int i = 0; i < per_thread; ++i) {
        poster.post([&next, &ran, &off_thread, &out_of_order, ui_thread, t, i] {
          if (std::this_thread::get_id() != ui_thread) ++off_thread;
          // `next[t]` starts at 0 and holds the number expected from worker t: after its closure 6
          // it is 7, and a different number counts as out of order. In total 4 x 2500 = 10000
          // closures must run.
          if (next[t] != i) ++out_of_order;
          next[t] = i + 1;
          ++ran;
        });
      }
    });
  }
  ASSERT_TRUE(pump_until(ui, [&] { return ran == threads * per_thread; }));
  for (auto& w : workers) w.join();
  EXPECT_EQ(off_thread, 0);
  EXPECT_EQ(out_of_order, 0);
}

TEST_F(InterpTest, QueuedItemsAreDrainedOnTheTimer) {
  core::UiQueue<int> queue;
  std::vector<int> handled;
  tk::Timer drain = tk::drain_every(ui, queue, 10ms, [&](int item) { handled.push_back(item); });
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) queue.push(i);
  });
  worker.join();
  ASSERT_TRUE(pump_until(ui, [&] { return handled.size() == 100; }));
  EXPECT_EQ(handled.front(), 0);
  EXPECT_EQ(handled.back(), 99);
  drain.cancel();
}

TEST_F(InterpTest, OtherThreadsAreRefused) {
  // The refusal is a std::logic_error from check_thread, thrown before Tcl is touched, and not a
  // TkError.
  std::thread other([&] { EXPECT_THROW(ui.call({"set", "x", "1"}), std::logic_error); });
  other.join();
}

TEST_F(InterpTest, CallbackExceptionsBecomeTclErrors) {
  // The exception goes through two forms: run_command makes it a Tcl error, and call() makes that
  // a TkError with the same text.
  std::string name = ui.callback([] { throw std::runtime_error("échec voulu"); });
  try {
    ui.call({name});
    FAIL() << "the callback's failure was lost";
  } catch (const tk::TkError& e) {
    EXPECT_STREQ(e.what(), "échec voulu");
  }
}

// Our acceptance tests drive the windows from another process with Tk's `send`.
TEST_F(InterpTest, AnotherProcessReachesTheWindowThroughSend) {
  EXPECT_EQ(ui.call({"tk", "appname"}), APP_NAME);
  ui.call({"set", "::probe", "é 🌐"});
  // Run aside because this thread must keep handling events: `send` is answered by our event loop,
  // and wish waits for the answer.
  auto asked = std::async(std::launch::async, [] {
    std::string script = "puts [send " + std::string(APP_NAME) + " {set ::probe}]; exit";
    // wish reads the script from its standard input. With 2>&1 a failed send lands in `out` and
    // shows in the comparison.
    std::string command = "echo '" + script + "' | wish8.6 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  });
  ASSERT_TRUE(pump_until(ui, [&] { return asked.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), "é 🌐\n");
}

TEST(InterpStart, ABrokenInitScriptIsReportedWithTclsText) {
  test_support::TempDir scripts;
  // The constructor finds this init.tcl under script_dir and points tcl_library at its folder, so
  // Tcl_Init runs it and fails with its text.
  test_support::write_file(scripts / "tcl8.6/init.tcl", "error {init.tcl abîmé}\n");
  try {
    tk::Interp ui({.app_name = APP_NAME, .script_dir = scripts.path()});
    FAIL() << "started on a broken init.tcl";
  } catch (const tk::TkError& e) {
    EXPECT_NE(std::string(e.what()).find("init.tcl abîmé"), std::string::npos) << e.what();
  }
  // The failure left nothing behind: the next interpreter starts.
  tk::Interp ui({.app_name = APP_NAME});
  EXPECT_EQ(ui.call({"expr", "1+1"}), "2");
}

TEST(InterpStart, TheThemeAndTheFrenchCatalogueAreSet) {
  tk::Interp ui({.app_name = APP_NAME});
  EXPECT_EQ(ui.call({"ttk::style", "theme", "use"}), "clam");
  EXPECT_EQ(ui.call({"::msgcat::mclocale"}), "fr");
  // msgcat looks a string up for the namespace that asks, and Tk's own messages belong to ::tk.
  EXPECT_EQ(ui.eval("namespace eval ::tk {::msgcat::mc Cancel}"), "Annuler");
  EXPECT_NE(ui.call({"font", "names"}).find("FendrilHeading"), std::string::npos);
}

}  // namespace
