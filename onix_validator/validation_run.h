#pragma once
// What the validator window decides and says, without any display: the checks of "Valider", the
// worker's whole job, the status line's texts and the report's saving. The window only shows it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "onix_validator/findings.h"
#include "onix_validator/message.h"

namespace kalvet {

inline constexpr const char* STATUS_READY = "Prêt.";
inline constexpr const char* STATUS_ERROR = "Erreur.";

// A message box the window shows.
struct Box {
  enum class Kind { info, warning, error };
  Kind kind;
  std::string title;
  std::string message;

  bool operator==(const Box&) const = default;
};

// A run that may start: its files and its checks, in order.
struct RunPlan {
  std::vector<std::filesystem::path> files;
  std::vector<std::string> schemas;
};

// The box that says the program cannot validate (its schemas or profile are missing), or nothing
// when it can.
std::optional<Box> missing_dependency();

// "Valider" on the fields as typed: the box that stops it (a missing path, no file to check), or
// the run to start.
std::variant<Box, RunPlan> plan_run(const std::string& path_text, bool recursive, const std::string& ext_text,
                                    const std::string& schemas_text);

// What the worker hands to the window, in order: status lines, then done or error.
struct RunEvent {
  enum class Kind { status, done, error };
  Kind kind;
  std::string text;          // status and error
  std::vector<ErrRow> rows;  // done
  std::size_t total = 0;     // done: the number of findings
  std::size_t files = 0;     // done: the number of files checked
};

using Checker = std::function<std::vector<Message>(const std::filesystem::path&, const std::vector<std::string>&)>;

// The worker: checks each file in turn (with `check`, the engine by default), reports progress
// and ends with done, or with error at the first failure (the rows gathered so far are dropped).
// Never throws.
void check_files(const RunPlan& plan, const std::function<void(RunEvent)>& put, const Checker& check = {});

std::string running_status(std::size_t files);
std::string progress_status(std::size_t number, std::size_t files, const std::filesystem::path& file);
// The status after a run, and whether its findings can be saved.
std::string finished_status(std::size_t total, std::size_t files);
bool report_possible(std::size_t total);

// The box shown when "Enregistrer rapport" has nothing to save.
Box nothing_to_save();
// Writes the rows to the report path as typed ("~" expanded, folders created) and says how it went.
Box save_rows(const std::vector<ErrRow>& rows, const std::string& report_path_text);

}  // namespace kalvet
