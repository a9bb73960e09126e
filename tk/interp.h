#pragma once
// The one Tcl/Tk interpreter of a process, owned by the thread that creates it (the UI thread). Only that
// thread calls its members; other threads reach it through a UiPoster.
//
// Commands are passed as words: each word is one list element, so text typed by a user (or read from a
// workbook) is never parsed as Tcl. `eval` is for our own fixed scripts only.
//
//   tk::Interp ui({.app_name = "FENDRIL-ONIX", .script_dir = support_dir});
//   std::string ok = ui.callback([&] { save(); });
//   ui.call({"ttk::button", ".save", "-text", "Enregistrer", "-command", ok});
//   ui.call({"grid", ".save"});
//   ui.run();
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ui_queue.h"

struct Tcl_Interp;

namespace tk {

// A failure inside Tcl or Tk; the message carries Tcl's own text.
class TkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InterpOptions {
  std::string app_name;              // `tk appname` and the window class: the program's name
  std::filesystem::path script_dir;  // holds tcl8.6/ and tk8.6/ (a program's payload); empty: Tcl's own search
};

class Interp;

// A pending `after`; cancel() stops it (a periodic one for good). Valid while its Interp lives.
class Timer {
 public:
  Timer() = default;
  void cancel();
  bool active() const;

 private:
  friend class Interp;
  Timer(Interp* interp, int id) : interp_(interp), id_(id) {}
  Interp* interp_ = nullptr;
  int id_ = 0;
};

// Runs closures on the UI thread; copy it to any thread. Closures posted from one thread run in the order
// they were posted. Once the Interp is gone, posting does nothing.
class UiPoster {
 public:
  void post(std::function<void()> fn) const;
  struct Target;  // the UI thread, and whether its Interp still lives

 private:
  friend class Interp;
  std::shared_ptr<Target> target_;
};

class Interp {
 public:
  // Finds the script libraries (`script_dir` first), starts Tcl and Tk, the `clam` theme, French for Tk's
  // own dialogs and the named fonts. Throws TkError with Tcl's text when a library or the display is missing.
  explicit Interp(const InterpOptions& options);
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Runs one command given as words and returns its result; a Tcl error becomes a TkError.
  std::string call(const std::vector<std::string>& words);
  // Runs a fixed script of ours (never one holding user text).
  std::string eval(const std::string& script);

  // Defines a Tcl command running `fn` with the command's arguments (after its name); what `fn` returns
  // is the command's result, what it throws a Tcl error.
  using Command = std::function<std::string(const std::vector<std::string>& args)>;
  void define(const std::string& name, Command fn);
  // A new command running `fn`, for a widget's -command or a binding; returns its name.
  std::string callback(std::function<void()> fn);

  Timer after(std::chrono::milliseconds delay, std::function<void()> fn);
  Timer every(std::chrono::milliseconds period, std::function<void()> fn);

  UiPoster poster() const { return poster_; }

  // The event loop, until the main window is closed.
  void run();
  // Handles every pending event without waiting (tests, or a progress step on the UI thread).
  void update();

  const std::string& app_name() const { return app_name_; }
  Tcl_Interp* raw() const { return interp_; }
  // Throws std::logic_error when called from another thread than the creator.
  void check_thread() const;

 private:
  friend class Timer;
  struct TimerEntry;
  void cancel_timer(int id);
  bool timer_active(int id) const;
  Timer arm(int id);
  static void fire(void* client_data);

  Tcl_Interp* interp_ = nullptr;
  std::thread::id thread_;
  std::string app_name_;
  UiPoster poster_;
  int next_id_ = 0;
  std::map<int, std::unique_ptr<TimerEntry>> timers_;
};

// Every `period`, hands what background threads queued to `handle`, on the UI thread.
template <class T, class Handler>
Timer drain_every(Interp& ui, core::UiQueue<T>& queue, std::chrono::milliseconds period, Handler handle) {
  return ui.every(period, [&queue, handle]() mutable {
    for (auto& item : queue.take_all()) handle(item);
  });
}

// A Tcl list of `elements` (for an option that takes a list, such as -filetypes or -values).
std::string make_list(const std::vector<std::string>& elements);
// The elements of a Tcl list (for a result that is one, such as a selection).
std::vector<std::string> split_list(const std::string& list);
// The path of child `name` of widget `parent`.
std::string child_path(const std::string& parent, const std::string& name);

}  // namespace tk
