/*
 * Builds the Tk window of the validator and connects its buttons to the display-free logic of the
 * run. "Valider" turns the fields into a plan and starts a detached thread, which pushes its
 * events into a queue. A periodic timer on the interface side empties that queue and updates the
 * status line, the table and the buttons, so that Tk is never called from the worker. `_running`
 * and `_rows` belong to the interface side; the queue is the only thing both sides touch.
 */
#include "onix_validator/window/onix_validator.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/unicode.h"

namespace kalvet {

namespace {

// The queue is emptied about eight times a second, so a status line shows up to roughly 120 ms
// late.
constexpr std::chrono::milliseconds PUMP_PERIOD{120};

// One table column. The anchor is Tk's: "w" aligns text to the left, "e" numbers to the right. The
// widths add up to 70 + 145 + 275 + 55 + 45 + 420 = 1010 pixels, which with the table's padding of
// 10 on each side makes 1030.
struct Column {
  const char* id;
  const char* heading;
  int width;
  const char* anchor;
};
// The code column is wider than 90 so that the profile's name (GOOGLE_ONIX_30) is not cut; the
// file column gives up that room, so that the six columns still fit the window's 1050 pixels.
constexpr Column COLUMNS[] = {
    {"level", "Niveau", 70, "w"}, {"code", "Code", 145, "w"},  {"file", "Fichier", 275, "w"},
    {"line", "Ligne", 55, "e"},   {"col", "Col", 45, "e"},    {"message", "Message", 420, "w"},
};

// A table cell shows one line; the report keeps the text as it is.
std::string one_line(std::string text) {
  // Each character is replaced one for one, so "a\r\nb" becomes "a", two spaces and "b".
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

}  // namespace

// The schemas are looked for once, here, so files added later are not noticed by this window. The
// variables must exist before _build_ui, which ties the widgets to them by name.
OnixValidatorGUI::OnixValidatorGUI(tk::Interp& ui, tk::Dialogs& dialogs)
    : path_var(ui, ""),
      recursive_var(ui, true),
      ext_var(ui, "xml,onix,onx"),
      schemas_var(ui, "xsd"),
      report_path_var(ui, ""),
      status_var(ui, STATUS_READY),
      ui_(ui),
      dialogs_(dialogs),
      missing_dependency_(missing_dependency()) {
  _build_ui();
  pump_ = ui_.every(PUMP_PERIOD, [this] { _ui_pump(); });
  if (missing_dependency_) {
    // Disabled before the box is shown; the button stays so, as no run can start and enable it
    // again.
    _set_enabled(btn_validate, false);
    _show(*missing_dependency_);
  }
}

// The timer's callback uses `this`, so it must stop before the members go. A worker still running
// is not waited for.
OnixValidatorGUI::~OnixValidatorGUI() { pump_.cancel(); }

// Widgets are tied to the variables by name, so fields and code see the same values. The order of
// the pack calls matters: the top and bottom areas claim their space first, and the table gets
// what is left.
void OnixValidatorGUI::_build_ui() {
  auto& ui = ui_;
  ui.call({"wm", "title", ".", WINDOW_TITLE});
  ui.call({"wm", "geometry", ".", "1050x680"});
  ui.call({"wm", "minsize", ".", "950", "620"});

  // Lines 1 to 3: what to check and how.
  ui.call({"ttk::frame", ".top", "-padding", "10 6"});
  ui.call({"pack", ".top", "-side", "top", "-fill", "x"});

  ui.call({"ttk::frame", ".top.path"});
  ui.call({"ttk::label", ".top.path.label", "-text", "Fichier ou dossier :", "-width", "18"});
  ui.call({"ttk::entry", ".top.path.entry", "-textvariable", path_var.name()});
  ui.call({"ttk::button", ".top.path.file", "-text", "Choisir fichier…", "-command", ui.callback([this] { pick_file(); })});
  ui.call({"ttk::button", ".top.path.dir", "-text", "Choisir dossier…", "-command", ui.callback([this] { pick_dir(); })});
  ui.call({"pack", ".top.path.label", "-side", "left"});
  ui.call({"pack", ".top.path.entry", "-side", "left", "-fill", "x", "-expand", "1", "-padx", "8"});
  ui.call({"pack", ".top.path.file", ".top.path.dir", "-side", "left", "-padx", "2 0"});
  ui.call({"pack", ".top.path", "-fill", "x", "-pady", "0 6"});

  ui.call({"ttk::frame", ".top.options"});
  ui.call({"ttk::checkbutton", ".top.options.recursive", "-text", "Inclure sous-dossiers (récursif)", "-variable",
           recursive_var.name()});
  ui.call({"ttk::label", ".top.options.ext_label", "-text", "Extensions :"});
  ui.call({"ttk::entry", ".top.options.ext", "-textvariable", ext_var.name(), "-width", "18"});
  ui.call({"ttk::label", ".top.options.schemas_label", "-text", "Schémas :"});
  // Read-only, so the user can pick one of SCHEMA_CHOICES but not type another value.
  ui.call({"ttk::combobox", ".top.options.schemas", "-textvariable", schemas_var.name(), "-state", "readonly",
           "-width", "14", "-values", tk::make_list({std::begin(SCHEMA_CHOICES), std::end(SCHEMA_CHOICES)})});
  ui.call({"pack", ".top.options.recursive", "-side", "left"});
  ui.call({"pack", ".top.options.ext_label", "-side", "left", "-padx", "12 0"});
  ui.call({"pack", ".top.options.ext", "-side", "left", "-padx", "4 0"});
  ui.call({"pack", ".top.options.schemas_label", "-side", "left", "-padx", "12 0"});
  ui.call({"pack", ".top.options.schemas", "-side", "left", "-padx", "4 0"});
  ui.call({"pack", ".top.options", "-fill", "x", "-pady", "0 6"});

  ui.call({"ttk::frame", ".top.actions"});
  ui.call({"ttk::button", btn_validate, "-text", "Valider", "-command", ui.callback([this] { run_validation(); })});
  ui.call({"ttk::button", btn_clear, "-text", "Effacer", "-command", ui.callback([this] { clear_results(); })});
  ui.call({"pack", btn_validate, "-side", "left"});
  ui.call({"pack", btn_clear, "-side", "left", "-padx", "6 0"});
  ui.call({"pack", ".top.actions", "-fill", "x"});

  ui.call({"ttk::separator", ".separator", "-orient", "horizontal"});
  ui.call({"pack", ".separator", "-side", "top", "-fill", "x", "-pady", "8"});

  // Report line and status at the bottom, packed before the table so that they keep their room
  // when the window shrinks.
  ui.call({"ttk::frame", ".bottom", "-padding", "10 0 10 6"});
  ui.call({"pack", ".bottom", "-side", "bottom", "-fill", "x"});
  ui.call({"ttk::frame", ".bottom.report"});
  ui.call({"ttk::label", ".bottom.report.label", "-text", "Rapport CSV :"});
  ui.call({"ttk::entry", ".bottom.report.entry", "-textvariable", report_path_var.name()});
  ui.call({"ttk::button", ".bottom.report.pick", "-text", "Choisir…", "-command", ui.callback([this] { pick_report(); })});
  // Starts disabled, since there is nothing to save until a run ends with findings.
  ui.call({"ttk::button", btn_save, "-text", "Enregistrer rapport", "-state", "disabled", "-command",
           ui.callback([this] { save_report(); })});
  ui.call({"pack", ".bottom.report.label", "-side", "left"});
  ui.call({"pack", ".bottom.report.entry", "-side", "left", "-fill", "x", "-expand", "1", "-padx", "8"});
  // The literal path must name the same widget as btn_save, created just above.
  ui.call({"pack", ".bottom.report.pick", ".bottom.report.save", "-side", "left", "-padx", "2 0"});
  ui.call({"pack", ".bottom.report", "-fill", "x", "-pady", "0 6"});
  ui.call({"ttk::label", ".bottom.status", "-textvariable", status_var.name(), "-anchor", "w"});
  ui.call({"pack", ".bottom.status", "-fill", "x"});

  // The findings: six columns shown by their headings, with both scroll bars.
  ui.call({"ttk::frame", ".results"});
  std::vector<std::string> ids;
  for (const Column& c : COLUMNS) ids.push_back(c.id);
  // "-show headings" hides the tree's own first column, leaving the six declared ones.
  ui.call({"ttk::treeview", tree, "-columns", tk::make_list(ids), "-show", "headings", "-xscrollcommand",
           ".results.x set", "-yscrollcommand", ".results.y set"});
  for (const Column& c : COLUMNS) {
    ui.call({tree, "heading", c.id, "-text", c.heading, "-anchor", c.anchor});
    // Only the message column takes up extra width when the window grows.
    ui.call({tree, "column", c.id, "-width", std::to_string(c.width), "-anchor", c.anchor, "-stretch",
             std::string(c.id) == "message" ? "1" : "0"});
  }
  // Tk appends the scrolling arguments to this command, so it has to end in "yview" for the
  // vertical bar and "xview" for the horizontal one.
  ui.call({"ttk::scrollbar", ".results.y", "-orient", "vertical", "-command", std::string(tree) + " yview"});
  ui.call({"ttk::scrollbar", ".results.x", "-orient", "horizontal", "-command", std::string(tree) + " xview"});
  ui.call({"grid", tree, "-row", "0", "-column", "0", "-sticky", "nsew"});
  ui.call({"grid", ".results.y", "-row", "0", "-column", "1", "-sticky", "ns"});
  ui.call({"grid", ".results.x", "-row", "1", "-column", "0", "-sticky", "ew"});
  // The weight gives spare room to the table's cell, while the scroll bars keep their thickness.
  ui.call({"grid", "rowconfigure", ".results", "0", "-weight", "1"});
  ui.call({"grid", "columnconfigure", ".results", "0", "-weight", "1"});
  ui.call({"pack", ".results", "-side", "top", "-fill", "both", "-expand", "1", "-padx", "10", "-pady", "0 6"});
}

void OnixValidatorGUI::_show(const Box& box) {
  switch (box.kind) {
    case Box::Kind::info:
      dialogs_.info(box.title, box.message);
      break;
    case Box::Kind::warning:
      dialogs_.warning(box.title, box.message);
      break;
    case Box::Kind::error:
      dialogs_.error(box.title, box.message);
      break;
  }
}

void OnixValidatorGUI::_set_enabled(const char* button, bool enabled) {
  ui_.call({button, "configure", "-state", enabled ? "normal" : "disabled"});
}

// A cancelled dialog gives no value or an empty one, and the field then keeps its text; the two
// other pickers do the same.
void OnixValidatorGUI::pick_file() {
  auto file = dialogs_.open_file({.title = "Choisir un fichier ONIX",
                                  .types = {{"ONIX / XML", {".xml", ".onix", ".onx"}}, {"Tous fichiers", {"*"}}}});
  if (file && !file->empty()) path_var.set(*file);
}

void OnixValidatorGUI::pick_dir() {
  auto folder = dialogs_.choose_folder("Choisir un dossier contenant des ONIX", "");
  if (folder && !folder->empty()) path_var.set(*folder);
}

void OnixValidatorGUI::pick_report() {
  auto file = dialogs_.save_file(
      {.title = "Enregistrer le rapport CSV", .types = {{"CSV", {".csv"}}}, .default_extension = ".csv"});
  if (file && !file->empty()) report_path_var.set(*file);
}

void OnixValidatorGUI::clear_results() {
  // "children" of the root item lists all rows, and "delete" takes that list in one call, even
  // when it is empty.
  ui_.call({tree, "delete", ui_.call({tree, "children", ""})});
  _rows.clear();
  _set_enabled(btn_save, false);
  status_var.set(STATUS_READY);
}

// Refuses a second run while one is going, then shows the box that stops it or starts the worker.
// The fields are read here, on the interface side, so later typing does not affect the run.
void OnixValidatorGUI::run_validation() {
  if (_running) return;
  if (missing_dependency_) {
    _show(*missing_dependency_);
    return;
  }
  auto outcome = plan_run(path_var.get(), recursive_var.get(), ext_var.get(), schemas_var.get());
  if (const Box* box = std::get_if<Box>(&outcome)) {
    _show(*box);
    return;
  }
  RunPlan plan = std::get<RunPlan>(std::move(outcome));
  // Comes before the status and button changes, because it sets the status back to ready.
  clear_results();
  _running = true;
  _set_enabled(btn_validate, false);
  status_var.set(running_status(plan.files.size()));
  // Detached: the worker never keeps the program alive, and only ever touches the queue.
  std::thread([plan = std::move(plan), queue = _uiq] {
    // Without a checker argument the engine does the work. The thread has its own copies of the
    // plan and of the queue pointer, so it needs nothing from the window object.
    check_files(plan, [&queue](RunEvent event) { queue->push(std::move(event)); });
  }).detach();
}

// Handles the waiting events in the order they were pushed. Both closing events clear `_running`
// and enable "Valider" again, which allows the next run.
void OnixValidatorGUI::_ui_pump() {
  for (RunEvent& event : _uiq->take_all()) {
    switch (event.kind) {
      case RunEvent::Kind::status:
        status_var.set(event.text);
        break;
      case RunEvent::Kind::error:
        _running = false;
        _set_enabled(btn_validate, true);
        status_var.set(STATUS_ERROR);
        // Shown last, when the button and status are already up to date behind the dialog. The
        // rows were emptied at the start of the run, and saving stays disabled.
        dialogs_.error("Erreur validation", event.text);
        break;
      case RunEvent::Kind::done:
        // The full messages are kept for the report; only the table's copy is flattened to one
        // line.
        _rows = std::move(event.rows);
        for (const ErrRow& r : _rows)
          ui_.call({tree, "insert", "", "end", "-values",
                    tk::make_list({r.level, r.code, r.file, r.line, r.col, one_line(r.message)})});
        _running = false;
        _set_enabled(btn_validate, true);
        status_var.set(finished_status(event.total, event.files));
        _set_enabled(btn_save, report_possible(event.total));
        break;
    }
  }
}

// With a blank path, the file picker opens first; if the path is still blank after it, the save is
// dropped without a message.
void OnixValidatorGUI::save_report() {
  if (_rows.empty()) {
    _show(nothing_to_save());
    return;
  }
  if (core::unicode::trim(report_path_var.get()).empty()) {
    pick_report();
    if (core::unicode::trim(report_path_var.get()).empty()) return;
  }
  // The text goes on as typed, since save_rows does the trimming and expansion and returns a box
  // for success or failure.
  _show(save_rows(_rows, report_path_var.get()));
}

}  // namespace kalvet
