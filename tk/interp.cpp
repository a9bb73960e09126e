/*
 * Runs one Tcl/Tk interpreter for the process and carries C++ calls into it and back. Words and
 * scripts go in through call() and eval(), whose failures come out as TkError; C++ closures come
 * back as Tcl commands, timers or events posted from other threads. Timers live in the `timers_`
 * map under an id, and `fire` and `cancel_timer` look them up there, so the id of a finished timer
 * is simply not found. Posted closures share a `Target` that can outlive the interpreter and tells
 * whether it still runs.
 */
#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>

#include <atomic>
#include <mutex>

#include "tk/tcl_text.h"

namespace tk {
namespace {

std::atomic<bool> interp_exists{false};

// Our fixed start-up script: the theme, named fonts, and the text-input dialog (user text reaches it
// only as arguments).
const char* const SETUP_SCRIPT = R"tcl(
namespace eval ::fendril {}
ttk::style theme use clam
font create FendrilHeading {*}[font configure TkDefaultFont]
font configure FendrilHeading -weight bold -size [expr {[font actual TkDefaultFont -size] < 0
    ? [font actual TkDefaultFont -size] - 2 : [font actual TkDefaultFont -size] + 2}]
font create FendrilMono {*}[font configure TkFixedFont]

proc ::fendril::ask_text {parent title prompt initial} {
    set w [expr {$parent eq "." ? ".fendril_ask" : "$parent.fendril_ask"}]
    destroy $w
    toplevel $w
    wm title $w $title
    if {[winfo viewable [winfo toplevel $parent]]} { wm transient $w [winfo toplevel $parent] }
    ttk::frame $w.f -padding 12
    ttk::label $w.f.prompt -text $prompt -wraplength 420 -justify left
    ttk::entry $w.f.entry -width 48
    $w.f.entry insert 0 $initial
    ttk::frame $w.f.buttons
    ttk::button $w.f.buttons.ok -text OK -default active -command [list set ::fendril::ask_done($w) ok]
    ttk::button $w.f.buttons.cancel -text Annuler -command [list set ::fendril::ask_done($w) cancel]
    grid $w.f -sticky nsew
    grid $w.f.prompt -sticky w -pady {0 6}
    grid $w.f.entry -sticky ew
    grid $w.f.buttons -sticky e -pady {10 0}
    pack $w.f.buttons.cancel $w.f.buttons.ok -side right -padx {6 0}
    bind $w <Return> [list $w.f.buttons.ok invoke]
    bind $w <Escape> [list $w.f.buttons.cancel invoke]
    wm protocol $w WM_DELETE_WINDOW [list $w.f.buttons.cancel invoke]
    set ::fendril::ask_done($w) ""
    focus $w.f.entry
    catch {grab $w}
    vwait ::fendril::ask_done($w)
    set answer $::fendril::ask_done($w)
    set text [$w.f.entry get]
    unset ::fendril::ask_done($w)
    destroy $w
    if {$answer eq "ok"} { return [list $text] }
    return {}
}
)tcl";

// Tcl treats this block as raw memory, so no destructor runs on it. The closure and the target are
// therefore held by plain pointers that run_posted deletes.
struct PostedEvent {
  Tcl_Event header;  // first, as Tcl requires
  std::function<void()>* fn;
  std::shared_ptr<void>* target;
};

}  // namespace

// Shared by the Interp, the copies of its poster and the events in the queue. `mutex` guards
// `alive`, which goes from true to false once.
struct UiPoster::Target {
  Tcl_ThreadId thread{};
  std::mutex mutex;
  bool alive = true;
};

namespace {

int run_posted(Tcl_Event* event, int) {
  auto* posted = reinterpret_cast<PostedEvent*>(event);
  auto target = std::static_pointer_cast<UiPoster::Target>(*posted->target);
  bool alive;
  {
    // The lock ends before the closure runs: a closure that posts another one takes the same
    // mutex, and would deadlock if it were still held here.
    std::lock_guard lock(target->mutex);
    alive = target->alive;
  }
  if (alive) (*posted->fn)();
  delete posted->fn;
  delete posted->target;
  return 1;  // Tcl frees the event itself
}

}  // namespace

void UiPoster::post(std::function<void()> fn) const {
  if (!target_) return;
  // Held until the event is queued, so the destructor cannot mark the target dead between the test
  // of `alive` and the queueing.
  std::lock_guard lock(target_->mutex);
  if (!target_->alive) return;
  auto* event = reinterpret_cast<PostedEvent*>(Tcl_Alloc(sizeof(PostedEvent)));
  event->header.proc = run_posted;
  event->header.nextPtr = nullptr;
  event->fn = new std::function<void()>(std::move(fn));
  event->target = new std::shared_ptr<void>(target_);
  // Queued at the tail under Tcl's lock: one thread's closures keep their order.
  Tcl_ThreadQueueEvent(target_->thread, &event->header, TCL_QUEUE_TAIL);
  // Wakes the UI thread if it is waiting in its event loop; queueing alone does not.
  Tcl_ThreadAlert(target_->thread);
}

struct Interp::TimerEntry {
  std::shared_ptr<std::function<void()>> fn;
  std::chrono::milliseconds period{0};  // zero: runs once
  Tcl_TimerToken token = nullptr;
  Interp* owner = nullptr;
  int id = 0;
};

void Timer::cancel() {
  if (interp_) interp_->cancel_timer(id_);
  interp_ = nullptr;
}

bool Timer::active() const { return interp_ && interp_->timer_active(id_); }

namespace {

void set_global(Tcl_Interp* interp, const char* name, const std::string& value) {
  Tcl_SetVar2Ex(interp, name, nullptr, to_tcl(value), TCL_GLOBAL_ONLY);
}

std::string result_of(Tcl_Interp* interp) { return from_tcl(Tcl_GetObjResult(interp)); }

int eval_words(Tcl_Interp* interp, const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objects;
  objects.reserve(words.size());
  for (const auto& word : words) {
    Tcl_Obj* object = to_tcl(word);
    Tcl_IncrRefCount(object);
    objects.push_back(object);
  }
  int status = Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
  return status;
}

}  // namespace

Interp::Interp(const InterpOptions& options) : thread_(std::this_thread::get_id()), app_name_(options.app_name) {
  if (interp_exists.exchange(true)) throw std::logic_error("tk::Interp: one interpreter per process at a time");
  start_tcl();

  interp_ = Tcl_CreateInterp();
  // A constructor that throws gets no destructor call, so this undoes the work itself: it copies
  // Tcl's message while the interpreter exists, deletes the interpreter, and gives back the
  // one-per-process claim.
  auto fail = [this](const std::string& what) {
    std::string text = what + result_of(interp_);
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    interp_exists = false;
    throw TkError(text);
  };

  // A program's own copy of the scripts wins over the system's, which a user's machine may not have.
  if (!options.script_dir.empty()) {
    auto tcl_dir = options.script_dir / "tcl8.6";
    auto tk_dir = options.script_dir / "tk8.6";
    // Each folder is tested on its own, and one without its main script leaves the usual search in
    // place. The variables must be set before Tcl_Init and Tk_Init, which read them.
    if (std::filesystem::exists(tcl_dir / "init.tcl")) set_global(interp_, "tcl_library", tcl_dir.string());
    if (std::filesystem::exists(tk_dir / "tk.tcl")) set_global(interp_, "tk_library", tk_dir.string());
  }
  // Tk takes its window class and default application name from argv0, and would parse argv as options.
  set_global(interp_, "argv0", app_name_);
  set_global(interp_, "argv", "");
  set_global(interp_, "argc", "0");

  if (Tcl_Init(interp_) != TCL_OK) fail("Les scripts de Tcl (init.tcl) sont introuvables : ");
  // Debian's tm.tcl names its own module folder (msgcat lives there); a copy in a payload brings its own.
  // File names are UTF-8 whatever the locale says; Tk's dialogs speak French (set before Tk loads its messages).
  if (Tcl_Eval(interp_, R"tcl(
      set modules [file join [info library] tcl8]
      if {[file isdirectory $modules] && $modules ni [::tcl::tm::path list]} { ::tcl::tm::path add $modules }
      unset modules
      encoding system utf-8
      package require msgcat
      ::msgcat::mclocale fr
      )tcl") != TCL_OK)
    fail("Le catalogue de messages de Tcl est introuvable : ");
  if (Tk_Init(interp_) != TCL_OK) fail("Tk n'a pas pu ouvrir la fenêtre : ");
  // Needs Tk's fonts and ttk, so it comes after Tk_Init. Its ask_text returns a list: one element
  // after OK, none after Cancel. OK on an empty entry thus gives a list holding one empty string,
  // distinct from the empty list.
  if (Tcl_Eval(interp_, SETUP_SCRIPT) != TCL_OK) fail("Tk n'a pas pu préparer la fenêtre : ");
  if (!app_name_.empty() && eval_words(interp_, {"tk", "appname", app_name_}) != TCL_OK)
    fail("Tk n'a pas pu nommer l'application : ");

  auto target = std::make_shared<UiPoster::Target>();
  target->thread = Tcl_GetCurrentThread();
  poster_.target_ = std::move(target);
}

Interp::~Interp() {
  {
    // Marked dead first: closures still queued are then dropped by run_posted, and later posts
    // return at once.
    std::lock_guard lock(poster_.target_->mutex);
    poster_.target_->alive = false;
  }
  for (auto& [id, entry] : timers_) {
    // Tcl holds a bare pointer to the entry, so the handler goes before clear() frees it.
    if (entry->token) Tcl_DeleteTimerHandler(entry->token);
  }
  timers_.clear();
  Tcl_Eval(interp_, "catch {destroy .}");
  Tcl_DeleteInterp(interp_);
  interp_exists = false;
}

void Interp::check_thread() const {
  if (std::this_thread::get_id() != thread_)
    throw std::logic_error("tk::Interp used from a thread other than the UI thread");
}

std::string Interp::call(const std::vector<std::string>& words) {
  check_thread();
  int status = eval_words(interp_, words);
  std::string result = result_of(interp_);
  if (status != TCL_OK) throw TkError(result);
  return result;
}

std::string Interp::eval(const std::string& script) {
  check_thread();
  Tcl_Obj* object = to_tcl(script);
  Tcl_IncrRefCount(object);
  int status = Tcl_EvalObjEx(interp_, object, TCL_EVAL_GLOBAL);
  Tcl_DecrRefCount(object);
  std::string result = result_of(interp_);
  if (status != TCL_OK) throw TkError(result);
  return result;
}

namespace {

int run_command(void* client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto& fn = *static_cast<Interp::Command*>(client_data);
  std::vector<std::string> args;
  args.reserve(objc > 0 ? objc - 1 : 0);
  for (int i = 1; i < objc; ++i) args.push_back(from_tcl(objv[i]));
  try {
    Tcl_SetObjResult(interp, to_tcl(fn(args)));
    return TCL_OK;
  } catch (const std::exception& e) {
    // An exception must not unwind through Tcl's C frames. As an error result it reaches an
    // enclosing call() or eval(), which throws it again as a TkError with the same text.
    Tcl_SetObjResult(interp, to_tcl(e.what()));
    return TCL_ERROR;
  }
}

void delete_command(void* client_data) { delete static_cast<Interp::Command*>(client_data); }

// An exception out of a timer goes where Tk reports errors of event handlers (bgerror).
void report_in_background(Tcl_Interp* interp, const std::string& message) {
  Tcl_SetObjResult(interp, to_tcl(message));
  Tcl_BackgroundException(interp, TCL_ERROR);
}

}  // namespace

void Interp::define(const std::string& name, Command fn) {
  check_thread();
  Tcl_CreateObjCommand(interp_, to_tcl_string(name).c_str(), run_command, new Command(std::move(fn)), delete_command);
}

std::string Interp::callback(std::function<void()> fn) {
  std::string name = "::fendril::callback" + std::to_string(++next_id_);
  define(name, [fn = std::move(fn)](const std::vector<std::string>&) {
    fn();
    return std::string();
  });
  return name;
}

Timer Interp::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  check_thread();
  auto entry = std::make_unique<TimerEntry>();
  entry->fn = std::make_shared<std::function<void()>>(std::move(fn));
  entry->owner = this;
  entry->id = ++next_id_;
  // Tcl keeps the bare entry pointer. It stays good because the map owns the entry through a
  // unique_ptr, and moving that does not move the entry.
  entry->token = Tcl_CreateTimerHandler(static_cast<int>(delay.count()), fire, entry.get());
  int id = entry->id;
  timers_.emplace(id, std::move(entry));
  return Timer(this, id);
}

Timer Interp::every(std::chrono::milliseconds period, std::function<void()> fn) {
  Timer timer = after(period, std::move(fn));
  // Set before control returns to the event loop, so the first firing already sees a period. Zero
  // means once to fire(), hence the raise to 1 ms for a zero or negative period.
  timers_.at(timer.id_)->period = period.count() > 0 ? period : std::chrono::milliseconds(1);
  return timer;
}

void Interp::fire(void* client_data) {
  auto* entry = static_cast<TimerEntry*>(client_data);
  Interp* self = entry->owner;
  int id = entry->id;
  // Tcl has used this token up; null tells cancel_timer and the destructor that there is no
  // handler to delete.
  entry->token = nullptr;
  auto fn = entry->fn;  // the closure may cancel its own timer, which frees the entry
  // This frees the entry of a one-shot timer, so the code below uses `self`, `id` and `fn`
  // instead. Such a timer's active() is already false inside its own closure.
  if (entry->period.count() == 0) self->timers_.erase(id);
  try {
    (*fn)();
  } catch (const std::exception& e) {
    report_in_background(self->interp_, e.what());
  }
  // Looked up again because the closure may have cancelled its timer. The wait starts after the
  // closure ends: with a 20 ms period and a closure of 30 ms, runs start about 50 ms apart. A
  // timer's runs do not overlap, even if the closure handles events itself.
  auto again = self->timers_.find(id);
  if (again != self->timers_.end() && !again->second->token)
    again->second->token =
        Tcl_CreateTimerHandler(static_cast<int>(again->second->period.count()), fire, again->second.get());
}

void Interp::cancel_timer(int id) {
  check_thread();
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  if (found->second->token) Tcl_DeleteTimerHandler(found->second->token);
  timers_.erase(found);
}

bool Interp::timer_active(int id) const { return timers_.count(id) != 0; }

void Interp::run() {
  check_thread();
  Tk_MainLoop();
}

void Interp::update() {
  check_thread();
  // Tcl_DoOneEvent returns 0 once nothing is ready. Events queued by the handlers are taken in the
  // same loop.
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
}

std::string make_list(const std::vector<std::string>& elements) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(list);
  for (const auto& element : elements) Tcl_ListObjAppendElement(nullptr, list, to_tcl(element));
  // Tcl quotes as needed: the elements `a b` and an empty string give `{a b} {}`.
  std::string out = from_tcl(list);
  Tcl_DecrRefCount(list);
  return out;
}

std::vector<std::string> split_list(const std::string& text) {
  Tcl_Obj* list = to_tcl(text);
  Tcl_IncrRefCount(list);
  int count = 0;
  Tcl_Obj** items = nullptr;
  std::vector<std::string> out;
  if (Tcl_ListObjGetElements(nullptr, list, &count, &items) != TCL_OK) {
    Tcl_DecrRefCount(list);
    throw TkError("liste Tcl mal formée : " + text);
  }
  // `items` points into `list`, so the strings are copied out before the reference is dropped.
  for (int i = 0; i < count; ++i) out.push_back(from_tcl(items[i]));
  Tcl_DecrRefCount(list);
  return out;
}

std::string child_path(const std::string& parent, const std::string& name) {
  // The root is `.` itself, so its child `f` is `.f`, not `..f`; child `ok` of `.f` is `.f.ok`.
  return parent == "." ? "." + name : parent + "." + name;
}

}  // namespace tk
