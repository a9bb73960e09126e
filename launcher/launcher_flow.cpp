#include "launcher/launcher_flow.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launcher/environment.h"
#include "launcher/failure.h"
#include "launcher/payload_extraction.h"
#include "launcher/platform.h"
#include "launcher/run_code.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

constexpr auto CHILD_GRACE = std::chrono::milliseconds(5000);
constexpr auto KILLED_CHILD_WAIT = std::chrono::milliseconds(1000);
constexpr int DELETE_RETRIES = 20;
constexpr auto DELETE_RETRY_PAUSE = std::chrono::milliseconds(100);

// Shared by the main thread and the signal thread, which do not lock: the child is taken by whichever
// path exchanges it first, and removing an absent folder is harmless. Never destroyed, so that a late
// clean-up on the signal thread cannot outlive it.
struct LauncherState {
  std::string temporary_folder;
  std::atomic<bool> folder_in_use{false};
  std::atomic<long> child_pid{0};
  std::atomic<bool> signal_received{false};
  bool is_parent = false;
};
LauncherState& state = *new LauncherState;

std::string own_executable() {
  auto path = platform::own_executable_path();
  if (!path) runtime_abort();
  return *path;
}

void remove_temporary_folder() {
  if (long pid = state.child_pid.exchange(0); pid != 0) {
    platform::ChildProcess child{pid};
    if (!platform::wait_for_exit(child, CHILD_GRACE)) {
      platform::terminate(child);
      platform::wait_for_exit(child, KILLED_CHILD_WAIT);
    }
  }
  if (!state.folder_in_use) return;
  // Something may still hold a file for a moment (a scanner, a dying child): try again for ~2 s.
  platform::remove_tree(state.temporary_folder);
  for (int retry = 0; retry < DELETE_RETRIES && platform::is_directory(state.temporary_folder); ++retry) {
    platform::sleep_for(DELETE_RETRY_PAUSE);
    platform::remove_tree(state.temporary_folder);
  }
}

void on_console_signal(int signal_number, bool from_process) {
  state.signal_received = true;
  // A terminal reaches the child itself; a signal sent to the parent alone is passed on to it.
  if (long pid = state.child_pid.load(); from_process && pid != 0)
    platform::send_signal(platform::ChildProcess{pid}, signal_number);
  remove_temporary_folder();
}

// True when TORVAK_ONEFILE_PARENT names a running process of this very executable.
bool started_by_own_parent() {
  auto value = read_environment(PARENT_VARIABLE);
  if (!value) return false;
  const std::string text = to_utf8(*value);
  long pid = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid, 10);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  auto other = platform::process_executable_path(pid);
  if (!other) return false;
  auto other_normalised = platform::normalised_path(*other);
  auto own_normalised = platform::normalised_path(own_executable());
  return other_normalised && own_normalised && *other_normalised == *own_normalised;
}

std::u16string temporary_folder(const TemplateContext& context) {
  std::u16string expanded;
  if (!expand_path_template(expanded, TEMPORARY_FOLDER_TEMPLATE, PATH_BUFFER_UNITS, context))
    fail_expansion(TEMPORARY_FOLDER_TEMPLATE);
  auto absolute = platform::absolute_path(to_utf8(expanded));
  if (!absolute || absolute->empty()) runtime_abort();
  std::u16string folder = to_utf16(*absolute);
  if (folder.size() >= PATH_BUFFER_UNITS) runtime_abort();
  return folder;
}

// The parent's last step. Once a signal arrived, its thread cleans up and ends the process through the
// signal's default action; the main thread leaves it that ending instead of racing it with an exit.
[[noreturn]] void end_parent(int exit_code) {
  remove_temporary_folder();
  while (state.signal_received) platform::sleep_for(std::chrono::milliseconds(100));
  platform::exit_process(exit_code);
}

[[noreturn]] void run_parent(int argc, char** argv, const Deliverable& deliverable, const TemplateContext& context) {
  state.is_parent = true;
  unset_environment(START_VARIABLE);
  unset_environment(TIME_US_VARIABLE);
  unset_environment(RANDOM_VARIABLE);
  set_environment(PARENT_VARIABLE, to_utf16(std::to_string(platform::current_process_id())));

  const std::u16string folder = temporary_folder(context);
  state.temporary_folder = to_utf8(folder);
  if (!platform::watch_console_signals(on_console_signal)) fail_plain("Error, failed to register signal handler.");

  PayloadReader reader(deliverable.payload, deliverable.payload_size);
  RecordExtractor extractor(reader, context);
  // In use, and removed by the clean-up, only once it is known to be ours.
  extractor.create_temporary_folder(folder);
  state.folder_in_use = true;
  extractor.extract_records(folder, ExtractionMode::Extract);

  const std::string executable = own_executable();
  set_environment(DIRECTORY_VARIABLE, to_utf16(executable.substr(0, executable.rfind('/'))));
  set_environment(ORIGINAL_ARGV0_VARIABLE, context.argv0.value_or(u""));

  // The arguments travel as a vector, byte for byte; only argv[0] becomes the full path.
  std::vector<std::string> arguments{executable};
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  platform::SystemError error;
  auto child = platform::spawn_self(arguments, error);
  if (!child) fail_system("Error, couldn't launch child", error);
  state.child_pid = child->pid;

  const int exit_code = platform::wait_for_exit(*child);
  state.child_pid.exchange(0);
  end_parent(exit_code);
}

// An exit status keeps 8 bits here: a code such as 256 would read as success, so codes outside
// 0-255 become 255.
int process_exit_code(std::int32_t code) { return code >= 0 && code <= 255 ? code : 255; }

[[noreturn]] void run_child(int argc, char** argv, const Deliverable& deliverable, const TemplateContext& context) {
  const std::u16string folder = temporary_folder(context);
  PayloadReader reader(deliverable.payload, deliverable.payload_size);
  RecordExtractor extractor(reader, context);
  const std::u16string library_path = extractor.extract_records(folder, ExtractionMode::LoadFirst);
  reader.release();

  // Libraries shipped beside the application library are found through its own RUNPATH ($ORIGIN).
  platform::SystemError error;
  void* library = platform::load_library(to_utf8(library_path), error);
  if (!library) fail_system("Error, load DLL.", error);
  auto entry = reinterpret_cast<RunCode>(platform::find_symbol(library, RUN_CODE_SYMBOL));
  if (!entry) fail_plain("Error, DLL entry point not found.");

  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(to_utf16(argv[i]));
  std::vector<char16_t*> argument_pointers;
  for (std::u16string& argument : arguments) argument_pointers.push_back(argument.data());
  argument_pointers.push_back(nullptr);
  platform::exit_process(process_exit_code(entry(argc, argument_pointers.data(), library_path.c_str())));
}

}  // namespace

void run_launcher(int argc, char** argv, const Deliverable& deliverable) {
  try {
    TemplateContext context{deliverable.constants, std::nullopt};
    if (argc > 0 && argv[0]) context.argv0 = to_utf16(argv[0]);
    if (started_by_own_parent())
      run_child(argc, argv, deliverable, context);
    else
      run_parent(argc, argv, deliverable, context);
  } catch (const LauncherFailure& failure) {
    print_failure(failure);
    // Unlike the normal end, a failure leaves nothing behind either.
    if (state.is_parent) end_parent(failure.exit_code());
    platform::exit_process(failure.exit_code());
  } catch (const std::exception&) {
    platform::exit_process(3);
  }
}

}  // namespace launcher
