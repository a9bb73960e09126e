#pragma once
// The ONIX validator's window: pick a file or a folder, the extensions, sub-folders and checks,
// validate on a worker thread, list the findings in a table and save them as a CSV report. Every
// decision and text comes from validation_run; this class only shows them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui_queue.h"
#include "onix_validator/findings.h"
#include "onix_validator/validation_run.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/variable.h"

namespace kalvet {

inline constexpr const char* WINDOW_TITLE = "Validateur ONIX (kalvet)";
inline constexpr const char* SCHEMA_CHOICES[] = {"xsd", "xsd,rng", "xsd,rng,google"};

class OnixValidatorGUI {
 public:
  // Builds the window in the main window "." of `ui` and starts the 120 ms pump; says at once,
  // in a box, when the program's schemas are missing (then "Valider" stays refused).
  OnixValidatorGUI(tk::Interp& ui, tk::Dialogs& dialogs);
  ~OnixValidatorGUI();
  OnixValidatorGUI(const OnixValidatorGUI&) = delete;
  OnixValidatorGUI& operator=(const OnixValidatorGUI&) = delete;

  // The window's operations, as its buttons run them.
  void pick_file();
  void pick_dir();
  void pick_report();
  void clear_results();
  void run_validation();
  void save_report();

  bool running() const { return _running; }
  const std::vector<ErrRow>& rows() const { return _rows; }

  tk::Variable<std::string> path_var;
  tk::Variable<bool> recursive_var;
  tk::Variable<std::string> ext_var;
  tk::Variable<std::string> schemas_var;
  tk::Variable<std::string> report_path_var;
  tk::Variable<std::string> status_var;

  // Widget paths, for the program's own tests and for `send`.
  static constexpr const char* tree = ".results.tree";
  static constexpr const char* btn_validate = ".top.actions.validate";
  static constexpr const char* btn_clear = ".top.actions.clear";
  static constexpr const char* btn_save = ".bottom.report.save";

 private:
  void _build_ui();
  void _ui_pump();
  void _show(const Box& box);
  void _set_enabled(const char* button, bool enabled);

  tk::Interp& ui_;
  tk::Dialogs& dialogs_;
  std::optional<Box> missing_dependency_;
  // Shared with the worker, which may outlive the window when the program is closed mid-run.
  std::shared_ptr<core::UiQueue<RunEvent>> _uiq = std::make_shared<core::UiQueue<RunEvent>>();
  std::vector<ErrRow> _rows;
  bool _running = false;
  tk::Timer pump_;
};

}  // namespace kalvet
