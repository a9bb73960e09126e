/*
 * Builds the generation window and runs what stands behind its buttons. run_build goes through
 * checks and questions on the UI thread, then start_build_thread hands copies of the settings to a
 * detached thread. Log lines and page progress come back from there as posted calls, while FTP
 * events go into a queue that _ui_pump empties every 100 ms. The FTP controls follow the workbook
 * field through a delayed check. At most one preview server is kept, stopped before a build and on
 * closing. Widgets and tk variables belong to the UI thread, so code running elsewhere has to go
 * through ui_poster.
 */
#include "fendril/gui/gui_tk.h"

#include <atomic>
#include <thread>
#include <typeinfo>

#include "core/os.h"
#include "core/unicode.h"
#include "fendril/gui/build_decisions.h"
#include "fendril/gui/ftp_check.h"
#include "fendril/gui/prebuild_validation.h"
#include "fendril/gui/progress_view.h"
#include "fendril/gui/slug_change_dialog.h"
#include "fendril/onix_export/export_onix_py.h"
#include "fendril/pipeline/build_observer.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/output_folder_guard.h"
#include "fendril/workbook/excel_data.h"
#include "xlsx/workbook.h"

namespace fendril {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string ASSETS_HELP_TEXT =
    "Ce dossier est facultatif.\n\n"
    "Son contenu sera copié dans le dossier « assets » du site.\n\n"
    "Placez directement à sa racine les logos et les sous-dossiers utiles, par exemple :\n\n"
    "logo_zelq.jpg\nlogo_univ.png\ndocs/\nimages/\nactu/\nsocial/\n\n"
    "Ne placez pas ces fichiers dans un second dossier nommé « assets » :\n"
    "le dossier sélectionné représente déjà le contenu futur de « assets ».\n\n"
    "Les couvertures de livres restent dans le dossier des couvertures, sélectionné séparément.\n\n"
    "Les fichiers catalogue.json et actualites.json sont générés automatiquement par FENDRIL à la racine du site "
    "et ne doivent pas être placés dans ce dossier.";

namespace {

const std::string MISSING_OUT_TITLE = "Dossier de sortie manquant";
const std::string MISSING_OUT_TEXT = "Choisissez le dossier dans lequel le site doit être généré.";
const std::vector<tk::FileType> PROFILE_TYPES = {{"Profil JSON", {"*.json"}}, {"Tous fichiers", {"*.*"}}};

std::string trimmed(const std::string& s) { return core::unicode::trim(s); }

// Also resolves "." and ".." by text alone, so "/a/b/../c" becomes "/a/c" without following links.
// If no absolute form can be made, the path comes back unchanged instead of raising.
fs::path absolute_of(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::absolute(p, ec);
  return ec ? p : out.lexically_normal();
}

// The error and the errors it was raised from, one per line, with their types.
std::string trace_text(const std::exception& e) {
  std::string out = std::string(typeid(e).name()) + ": " + e.what();
  try {
    // Does nothing unless the error carries a nested one; then it throws that one and the handler
    // below recurses, adding one "cause" line per level.
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    out += "\n  cause : " + trace_text(cause);
  } catch (...) {
  }
  return out;
}

}  // namespace

// What the build and FTP-test threads share with the window; it outlives the window while they run.
struct App::Shared {
  core::UiQueue<FtpEvent> uiq;
};

// The build's progress on its way to the window: FTP events through the queue that the pump drains,
// everything else as posted calls. Called on the build thread (pages from the page writers too).
class App::WindowObserver : public BuildObserver {
 public:
  WindowObserver(PostFn post_ui, std::function<void(std::function<void(App&)>)> on_app, std::shared_ptr<Shared> shared)
      : post_ui_(std::move(post_ui)), on_app_(std::move(on_app)), shared_(std::move(shared)) {}

  void stage_started(BuildStage stage, std::size_t items) override { post_log(stage_text(stage, items)); }
  void pages_written(std::size_t done, std::size_t total) override {
    // One update per percent: thousands of pages must not flood the window.
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    // exchange stores the new percent and returns the old one in a single step, so when several
    // page writers reach the same percent at once, one of them posts. With 2000 pages, counts 20
    // to 39 all give 1 and lead to one update. The start value -1 lets 0 through.
    if (pages_percent_.exchange(percent) == percent) return;
    post_app([done, total, percent](App& app) {
      app.var_prog.set(percent);
      app.var_status.set("Pages livres : " + std::to_string(done) + "/" + std::to_string(total));
    });
  }
  void warning(const BuildWarning& warning) override { post_log("⚠️ " + warning.message); }
  void ftp_event(FtpEventType, const FtpEvent& event) override { shared_->uiq.push(event); }
  void log_line(Severity, const std::string& text) override { post_log(text); }

 private:
  void post_log(std::string line) {
    post_app([line = std::move(line)](App& app) { app.log(line); });
  }
  void post_app(std::function<void(App&)> fn) {
    // Copies on_app_ and the function into the posted call, so it can run on the UI thread after
    // the observer itself is gone.
    post_ui_([on_app = on_app_, fn = std::move(fn)] { on_app(fn); });
  }
  PostFn post_ui_;
  std::function<void(std::function<void(App&)>)> on_app_;
  std::shared_ptr<Shared> shared_;
  std::atomic<int> pages_percent_{-1};
};

App::App(tk::Interp& ui, AppOptions options)
    : var_excel(ui, ""),
      var_out(ui, ""),
      var_covers(ui, ""),
      var_assets(ui, DEFAULT_ASSETS_VALUE),
      var_validate_only(ui, false),
      var_export_onix(ui, false),
      var_publish_ftp(ui, false),
      var_start_server(ui, true),
      var_port(ui, 8000),
      var_status(ui, "Prêt."),
      var_prog(ui, 0.0),
      ui_(ui),
      options_(std::move(options)),
      shared_(std::make_shared<Shared>()) {
  // Dialogs given in the options stay the caller's and must outlive their use here; otherwise the
  // App makes and owns its own.
  if (options_.dialogs) {
    dialogs_ = options_.dialogs;
  } else {
    own_dialogs_ = std::make_unique<tk::TkDialogs>(ui, ".");
    dialogs_ = own_dialogs_.get();
  }
  build_layout();
  var_excel.on_change([this](const std::string&) { _on_excel_changed(); });
  // The first check runs from the event loop, so the constructor itself reads no workbook.
  start_timer_ = ui_.after(50ms, [this] { refresh_ftp_state(); });
  // After the first run the one-shot timer is replaced by the repeating one in the same member, so
  // the destructor cancels whichever is current.
  pump_timer_ = ui_.after(100ms, [this] {
    _ui_pump();
    pump_timer_ = ui_.every(100ms, [this] { _ui_pump(); });
  });
}

App::~App() {
  _ftp_check_job.cancel();
  pump_timer_.cancel();
  start_timer_.cancel();
  // The widgets may be gone already: stop the server without touching them.
  if (_preview_server) {
    // An exception leaving a destructor would end the program, so a failing stop is swallowed.
    try {
      _preview_server->stop();
    } catch (const std::exception&) {
    }
  }
  // Posted calls of the threads still running find no window any more.
  shared_.reset();
}

// Creates the widgets from top to bottom: pack places them in call order, so moving a block moves
// it on screen. The fields are tied to tk variables by name, which lets the code read and set them
// without asking the widgets.
void App::build_layout() {
  auto& ui = ui_;
  ui.call({"wm", "title", ".", WINDOW_TITLE});
  ui.call({"wm", "geometry", ".", "900x610"});
  // Closing the window goes through on_close, so that the preview server is stopped before the
  // widgets are destroyed.
  ui.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ui.callback([this] { on_close(); })});

  auto row = [&](const std::string& name) {
    ui.call({"ttk::frame", name});
    ui.call({"pack", name, "-fill", "x", "-padx", "10", "-pady", "6"});
    return name;
  };
  auto path_row = [&](const std::string& name, const std::string& label, const std::string& variable,
                      std::function<void()> pick) {
    row(name);
    ui.call({"ttk::label", name + ".label", "-text", label, "-width", "30", "-anchor", "w"});
    ui.call({"ttk::entry", name + ".entry", "-textvariable", variable});
    ui.call({"ttk::button", name + ".pick", "-text", "Choisir…", "-command", ui.callback(std::move(pick))});
    ui.call({"pack", name + ".label", "-side", "left"});
    ui.call({"pack", name + ".entry", "-side", "left", "-fill", "x", "-expand", "1"});
    ui.call({"pack", name + ".pick", "-side", "left", "-padx", "6 0"});
  };
  auto check_row = [&](const std::string& name, const std::string& text, const std::string& variable) {
    row(name);
    ui.call({"checkbutton", name + ".check", "-text", text, "-variable", variable, "-justify", "left", "-anchor", "w",
             "-wraplength", "820"});
    ui.call({"pack", name + ".check", "-side", "left"});
  };

  path_row(".excel", "Fichier Excel (.xlsx recommandé) :", var_excel.name(), [this] { pick_excel(); });
  path_row(".out", "Dossier de sortie :", var_out.name(), [this] { pick_out(); });
  path_row(".covers", "Dossier des couvertures (optionnel) :", var_covers.name(), [this] { pick_covers(); });
  path_row(".assets", "Dossier source des assets (optionnel) :", var_assets.name(), [this] { pick_assets(); });
  ui.call({"ttk::button", ".assets.help", "-text", "?", "-width", "3", "-command",
           ui.callback([this] { show_assets_help(); })});
  ui.call({"pack", ".assets.help", "-side", "left", "-padx", "6 0"});

  row(".profile");
  ui.call({"ttk::label", ".profile.label", "-text", "Profil de génération :", "-width", "30", "-anchor", "w"});
  ui.call({"ttk::button", ".profile.load", "-text", "Charger un profil…", "-command",
           ui.callback([this] { load_profile(); })});
  ui.call({"ttk::button", ".profile.save", "-text", "Enregistrer le profil…", "-command",
           ui.callback([this] { save_profile(); })});
  ui.call({"pack", ".profile.label", "-side", "left"});
  ui.call({"pack", ".profile.load", "-side", "left"});
  ui.call({"pack", ".profile.save", "-side", "left", "-padx", "6 0"});

  check_row(".validate", "Validation seulement (ne génère que validation.csv + catalogue.json)",
            var_validate_only.name());
  check_row(".onix", "Générer l’export ONIX (onix/zelq_onix.xml + onix/zelq_onix_QA.csv)", var_export_onix.name());

  row(".ftp");
  ui.call({"checkbutton", cb_publish_ftp, "-text", "Publier en FTP après génération (selon l’onglet CONFIG)",
           "-variable", var_publish_ftp.name(), "-state", "disabled", "-anchor", "w"});
  ui.call({"ttk::label", lbl_ftp_light, "-text", "●", "-foreground", "gray"});
  ui.call({"ttk::label", lbl_ftp_status, "-text", "(FTP non configuré)"});
  ui.call({"ttk::button", btn_ftp_test, "-text", "Tester", "-state", "disabled", "-command",
           ui.callback([this] { test_ftp(); })});
  ui.call({"pack", cb_publish_ftp, "-side", "left"});
  ui.call({"pack", lbl_ftp_light, "-side", "left", "-padx", "8 2"});
  ui.call({"pack", lbl_ftp_status, "-side", "left"});
  ui.call({"pack", btn_ftp_test, "-side", "left", "-padx", "8 0"});

  row(".server");
  ui.call({"checkbutton", ".server.start", "-text", "Lancer le serveur local après génération", "-variable",
           var_start_server.name(), "-anchor", "w"});
  ui.call({"ttk::label", ".server.port_label", "-text", "Port :"});
  // -from and -to limit the arrows, not what is typed, so preferred_port checks the number again.
  ui.call({"ttk::spinbox", ".server.port", "-from", "1024", "-to", "65535", "-textvariable", var_port.name(), "-width",
           "8"});
  ui.call({"pack", ".server.start", "-side", "left"});
  ui.call({"pack", ".server.port_label", "-side", "left", "-padx", "12 4"});
  ui.call({"pack", ".server.port", "-side", "left"});

  row(".actions");
  ui.call({"ttk::button", btn_run, "-text", "Générer le site", "-command", ui.callback([this] { run_build(); })});
  ui.call({"ttk::button", ".actions.open", "-text", "Ouvrir le dossier de sortie", "-command",
           ui.callback([this] { open_out_folder(); })});
  ui.call({"ttk::button", btn_server_toggle, "-text", "Arrêter le serveur", "-state", "disabled", "-command",
           ui.callback([this] { toggle_server(); })});
  ui.call({"ttk::button", ".actions.browser", "-text", "Ouvrir dans le navigateur", "-command",
           ui.callback([this] { open_in_browser(); })});
  for (const std::string& w :
       {btn_run, std::string(".actions.open"), btn_server_toggle, std::string(".actions.browser")})
    ui.call({"pack", w, "-side", "left", "-padx", "0 8"});

  row(".state");
  ui.call({"ttk::label", ".state.status", "-textvariable", var_status.name(), "-anchor", "w"});
  // clam draws the bar in the window's own grey: a colour of its own makes 100 % readable.
  ui.call({"ttk::style", "configure", "Fendril.Horizontal.TProgressbar", "-background", "#3a6ea5"});
  ui.call({"ttk::progressbar", pbar, "-mode", "determinate", "-maximum", "100", "-length", "260", "-variable",
           var_prog.name(), "-style", "Fendril.Horizontal.TProgressbar"});
  // The bar is packed before the expanding label, so it keeps its width when the window gets
  // narrow.
  ui.call({"pack", pbar, "-side", "right"});
  ui.call({"pack", ".state.status", "-side", "left", "-fill", "x", "-expand", "1"});

  row(".journal");
  ui.call({"ttk::label", ".journal.label", "-text", "Journal :"});
  ui.call({"pack", ".journal.label", "-side", "left"});

  ui.call({"ttk::frame", ".log"});
  ui.call({"pack", ".log", "-fill", "both", "-expand", "1", "-padx", "10", "-pady", "6"});
  ui.call({"text", txt, "-height", "20", "-wrap", "word", "-undo", "0", "-yscrollcommand", ".log.scroll set"});
  ui.call({"ttk::scrollbar", ".log.scroll", "-orient", "vertical", "-command", txt + " yview"});
  ui.call({"pack", ".log.scroll", "-side", "right", "-fill", "y"});
  ui.call({"pack", txt, "-side", "left", "-fill", "both", "-expand", "1"});

  log("Prêt. Choisis un Excel, puis clique sur “Générer le site”.");
}

// Returns a function that other threads may call: it only queues the work for the UI thread. The
// weak pointer is tested when the work comes up, not when it is posted, so a call whose Shared has
// expired meanwhile is dropped without running.
App::PostFn App::ui_poster() const {
  std::weak_ptr<Shared> alive = shared_;
  tk::UiPoster poster = ui_.poster();
  return [alive, poster](std::function<void()> fn) {
    poster.post([alive, fn = std::move(fn)] {
      if (!alive.expired()) fn();
    });
  };
}

void App::post(std::function<void()> fn) { ui_poster()(std::move(fn)); }

// Must run on the UI thread because it calls Tk; the build thread gets here through posted calls.
// The view is scrolled so that the newest line stays visible.
void App::log(const std::string& msg) {
  ui_.call({txt, "insert", "end", msg + "\n"});
  ui_.call({txt, "see", "end"});
}

void App::set_enabled(const std::string& widget, bool enabled) {
  ui_.call({widget, "configure", "-state", enabled ? "normal" : "disabled"});
}

// Both steps count: run_build reads the variable, not the widget state, so a box that was disabled
// but still ticked would ask for publishing.
void App::untick_publish() {
  var_publish_ftp.set(false);
  set_enabled(cb_publish_ftp, false);
}

bool App::open_with_desktop(const std::string& target) {
  if (options_.open_with_desktop) return options_.open_with_desktop(target);
  return core::os::open_with_desktop(target);
}

// ---- Paths and profile

void App::pick_excel() {
  const auto path = dialogs_->open_file({.title = "Choisir le classeur Excel",
                                         .types = {{"Excel", {"*.xlsx", "*.xls"}},
                                                   {"Excel xlsx", {"*.xlsx"}},
                                                   {"Excel xls", {"*.xls"}},
                                                   {"Tous fichiers", {"*.*"}}}});
  // A cancelled dialog may give no value or an empty string; both leave the field as it was.
  if (path && !path->empty()) var_excel.set(*path);
}

void App::pick_out() {
  if (const auto path = dialogs_->choose_folder("Choisir le dossier de sortie", ""); path && !path->empty())
    var_out.set(*path);
}

void App::pick_covers() {
  if (const auto path = dialogs_->choose_folder("Choisir le dossier des couvertures", ""); path && !path->empty())
    var_covers.set(*path);
}

void App::pick_assets() {
  if (const auto path = dialogs_->choose_folder("Choisir le dossier source des assets", ""); path && !path->empty())
    var_assets.set(*path);
}

void App::show_assets_help() { dialogs_->info("Structure du dossier des assets", ASSETS_HELP_TEXT); }

// Takes the four path fields only; the ticked boxes and the port are not part of a profile.
GenerationProfile App::_current_generation_profile() const {
  return {.excel_path = trimmed(var_excel.get()),
          .output_dir = trimmed(var_out.get()),
          .covers_dir = trimmed(var_covers.get()),
          .assets_dir = trimmed(var_assets.get())};
}

// Fields the profile leaves empty are cleared, not kept. The FTP state is refreshed at once
// instead of after the typing delay.
void App::_apply_generation_profile(const GenerationProfile& profile) {
  var_excel.set(profile.excel_path);
  var_out.set(profile.output_dir);
  var_covers.set(profile.covers_dir);
  var_assets.set(profile.assets_dir);
  refresh_ftp_state();
}

void App::load_profile() {
  const auto path = dialogs_->open_file({.title = "Charger un profil de génération", .types = PROFILE_TYPES});
  if (!path || path->empty()) return;
  try {
    // The profile is fully loaded before a field is set, so a refused file leaves the window
    // unchanged.
    _apply_generation_profile(load_generation_profile(*path));
  } catch (const GenerationProfileError& e) {
    dialogs_->error("Profil de génération invalide", e.what());
    return;
  }
  dialogs_->info("Profil de génération", "Profil de génération chargé.");
}

void App::save_profile() {
  const auto path = dialogs_->save_file(
      {.title = "Enregistrer le profil de génération", .types = PROFILE_TYPES, .default_extension = ".json"});
  if (!path || path->empty()) return;
  try {
    save_generation_profile(*path, _current_generation_profile());
  } catch (const std::exception& e) {
    dialogs_->error("Profil de génération", std::string("Impossible d'enregistrer le profil :\n\n") + e.what());
    return;
  }
  dialogs_->info("Profil de génération", "Profil de génération enregistré.");
}

// ---- FTP controls

void App::_on_excel_changed() {
  // Debounce: ne relit pas l'Excel à chaque frappe.
  _ftp_check_job.cancel();
  // Each change restarts the wait: keys at 0, 200 and 400 ms lead to one check at 850 ms.
  _ftp_check_job = ui_.after(450ms, [this] { refresh_ftp_state(); });
}

void App::_set_ftp_ui(const std::string& color, const std::string& text) {
  ui_.call({lbl_ftp_light, "configure", "-foreground", color});
  ui_.call({lbl_ftp_status, "configure", "-text", text});
}

// Reads the workbook again and sets the FTP controls from the result. Enabling the box does not
// tick it, and a tick the user already made stays; when publishing is not possible the tick is
// removed as well.
void App::refresh_ftp_state() {
  _ftp_check_job = tk::Timer();
  ++ftp_state_checks_;
  const FtpControls controls = ftp_controls_for(var_excel.get());
  if (!controls.publish_enabled)
    untick_publish();
  else
    set_enabled(cb_publish_ftp, true);
  set_enabled(btn_ftp_test, controls.test_enabled);
  _set_ftp_ui(controls.light_color, controls.status);
}

// Checks the settings on the UI thread first, then connects on a separate thread so that a slow
// server does not freeze the window. An incomplete CONFIG sheet ends the test early without
// disabling the button, so the user can fill the sheet and try again.
void App::test_ftp() {
  const std::string path = trimmed(var_excel.get());
  if (path.empty()) {
    untick_publish();
    set_enabled(btn_ftp_test, false);
    _set_ftp_ui("gray", "(FTP indisponible : classeur non sélectionné)");
    return;
  }
  const fs::path excel = expand_user(path);
  const FtpConfigStatus status = ftp_config_status(excel);
  if (!status.ok) {
    _set_ftp_ui("red", "(FTP indisponible : " + status.reason + ")");
    return;
  }
  // Keeps a second test from starting while this one runs; show enables the button again on
  // success and on failure.
  set_enabled(btn_ftp_test, false);
  _set_ftp_ui("gray", "(Test FTP en cours…)");
  const FtpTlsOptions tls = options_.ftp_tls;
  // show may be called from the test thread: it only copies the texts into a posted call, and the
  // widgets are changed when that call runs on the UI thread.
  auto show = [this, post_ui = ui_poster()](std::string color, std::string text) {
    post_ui([this, color = std::move(color), text = std::move(text)] {
      _set_ftp_ui(color, text);
      set_enabled(btn_ftp_test, true);
    });
  };
  // The thread works on its own copies and reads the workbook again. With no security argument,
  // explicit TLS is tried before plain FTP. An exception leaving a std::thread would end the
  // program, so failures are turned into the red text.
  std::thread([excel, tls, show] {
    try {
      const FtpTestOutcome outcome = ftp_try_connect(read_cfg_from_excel(excel), tls);
      if (outcome.ok)
        show("green", "(OK) " + outcome.message);
      else
        show("red", "(KO) " + outcome.message);
    } catch (const std::exception& e) {
      show("red", std::string("(KO) ") + e.what());
    }
  }).detach();
}

// ---- Generation

void App::run_build() {
  // Everything up to start_build_thread runs on the UI thread, in an order that matters: field and
  // folder checks, validation, questions to the user, then the build. Settings are read into
  // locals here because the tk variables must not be read from the build thread.
  const fs::path excel = absolute_of(expand_user(var_excel.get()));
  const std::string out_value = trimmed(var_out.get());
  if (out_value.empty()) {
    dialogs_->error(MISSING_OUT_TITLE, MISSING_OUT_TEXT);
    return;
  }
  const fs::path out_dir = absolute_of(expand_user(out_value));
  std::optional<fs::path> covers;
  if (!trimmed(var_covers.get()).empty()) covers = expand_user(var_covers.get());

  std::optional<fs::path> assets_dir;
  try {
    assets_dir = resolve_assets_dir_for_gui(var_assets.get(), out_dir);
  } catch (const AssetSourceError& e) {
    dialogs_->error("Dossier des assets invalide", e.what());
    return;
  }

  const bool validate_only = var_validate_only.get();
  std::error_code ec;
  if (!fs::exists(excel, ec)) {
    dialogs_->error("Erreur", "Choisis un fichier Excel existant.");
    return;
  }
  try {
    // The guard comes before the first write below, so a refused folder receives neither the
    // marker nor the report.
    check_output_folder(out_dir, excel, covers);
  } catch (const OutputFolderRefusedError& e) {
    dialogs_->error("Dossier de sortie refusé", e.what());
    return;
  }
  const int new_months = configured_new_months(excel);

  PrebuildValidation checked;
  try {
    checked = validate_before_build(excel, out_dir, covers);
  } catch (const std::exception& e) {
    dialogs_->error("Validation impossible", std::string("La validation a échoué :\n\n") + e.what());
    return;
  }
  const ValidationReport& report = checked.report;
  log(format_validation_summary(report));

  if (report.has_blocking_issues()) {
    const BlockingMessage blocking = format_blocking_validation_message(report, &checked.books);
    log(blocking.log_text);
    dialogs_->error(blocking.title, blocking.message);
    return;
  }
  // Slug changes have their own dialog, and this flag then takes them out of the next question. A
  // report with a slug change and an unreadable published catalogue gives the dialog for the first
  // and a yes/no question for the second alone.
  const bool slug_changes_shown = !checked.slug_changes.empty();
  if (slug_changes_shown) {
    log(format_slug_changes_log(checked.slug_changes));
    if (!confirm_slug_changes(ui_, ".", checked.slug_changes)) {
      log("Génération annulée : corrigez les slugs dans l'Excel puis relancez.");
      return;
    }
  }
  const ConfirmAlerts ask = [this](const ValidationReport& alerts) {
    return dialogs_->ask_yes_no(ALERT_CONFIRMATION_TITLE, alert_confirmation_message(alerts));
  };
  const ValidationReport stability = validation_report_for_stability_alerts(report, !slug_changes_shown);
  if (stability.has_alerts() && !should_continue_after_validation(stability, ask)) {
    log("Génération annulée : le dossier de sortie n'a pas été modifié.");
    return;
  }
  // Asks about the remaining alerts; with none, it goes on without a question. Unlike the two
  // refusals above, this one does write to the output folder: it leaves a validation.csv there.
  if (!should_continue_after_validation(validation_report_without_slug_changes(report), ask)) {
    try {
      fs::create_directories(out_dir);
      // Marked as ours, so that the next build accepts the folder.
      write_site_marker(out_dir);
      write_validation_csv(report, out_dir / "validation.csv");
    } catch (const std::exception& e) {
      dialogs_->error("Erreur", std::string("Impossible d'écrire le rapport de validation :\n\n") + e.what());
      return;
    }
    log("Validation interrompue : rapport écrit dans " + (out_dir / "validation.csv").string());
    return;
  }

  // The question is for full builds over an existing folder; one that holds just the report of an
  // interrupted validation counts too.
  if (!validate_only && fs::exists(out_dir, ec)) {
    if (!dialogs_->ask_yes_no("Recomposer le dossier de sortie",
                              "Le dossier de sortie existe déjà.\n\n"
                              "La génération complète va le recomposer entièrement : tout son contenu sera "
                              "supprimé sauf les dossiers assets/ et covers/.\n\n"
                              "Voulez-vous continuer ?"))
      return;
  }

  const bool publish = var_publish_ftp.get();
  const bool onix = var_export_onix.get();
  if (publish) {
    // Checked again because the workbook may have changed since the box was enabled.
    // refresh_ftp_state removes the tick if the settings are still incomplete, so the next click
    // would build without publishing.
    const FtpConfigStatus status = ftp_config_status(excel);
    if (!status.ok) {
      refresh_ftp_state();
      dialogs_->error("FTP indisponible", "La publication FTP est cochée, mais la configuration est incomplète :\n\n" +
                                              status.reason + "\n\nComplète l'onglet CONFIG puis réessaie.");
      return;
    }
  }

  // Disabled until the last posted call of the build thread, which keeps a second build from being
  // started from this button.
  set_enabled(btn_run, false);
  const std::string rule(60, '-');
  log(rule);
  log("Lancement : " + excel.string());
  log("Sortie   : " + out_dir.string());
  log("Covers   : " + (covers ? covers->string() : "(aucun)"));
  log("Assets   : " + (assets_dir ? assets_dir->string() : "(aucun)"));
  for (const auto& ignored : ignored_reserved_asset_json(assets_dir))
    log("⚠️ Asset ignoré : " + ignored.string() +
        " (catalogue.json et actualites.json sont générés à la racine du site).");
  log(std::string("Mode     : ") + (validate_only ? "validation seulement" : "génération complète"));
  log(std::string("FTP      : ") + (publish ? "oui" : "non"));
  log(std::string("ONIX     : ") + (onix ? "oui" : "non"));
  log(rule);

  // Stops serving the folder before the build writes to it. After a validation alone the server
  // stays stopped, since only a full build goes on to start it again.
  stop_server();
  start_build_thread(excel, out_dir, covers, assets_dir, validate_only, new_months, publish, onix);
}

// Does the run on one detached thread in a fixed order: site, ONIX export, FTP, preview server.
// Publishing comes after the export, so the files in onix/ are already in the output folder by
// then. An exception outside the ONIX step skips the steps after it and ends in the error dialog.
void App::start_build_thread(const fs::path& excel, const fs::path& out_dir, const std::optional<fs::path>& covers,
                             const std::optional<fs::path>& assets_dir, bool validate_only, int new_months,
                             bool publish, bool onix) {
  build_running_ = true;
  std::shared_ptr<Shared> shared = shared_;
  // Only what is copied here is used on the build thread; `this` is touched on the UI thread alone.
  const PostFn post_ui = ui_poster();
  auto post_log = [this, post_ui](std::string line) { post_ui([this, line = std::move(line)] { log(line); }); };
  auto observer = std::make_shared<WindowObserver>(
      post_ui, [this](std::function<void(App&)> fn) { fn(*this); }, shared);
  // publish is false because the thread publishes itself after the ONIX export, and force_alerts
  // is true because run_build has already asked about the alerts. observer is a raw pointer here;
  // the shared pointer captured by the thread keeps its target alive during the build.
  BuildOptions build{.covers_dir = covers,
                     .validate_only = validate_only,
                     .new_months = new_months,
                     .publish = false,
                     .ftp_tls = options_.ftp_tls,
                     .force_alerts = true,
                     .assets_dir = assets_dir,
                     .observer = observer.get()};
  const FtpTlsOptions tls = options_.ftp_tls;
  std::thread([this, shared, observer, build, excel, out_dir, validate_only, publish, onix, post_log, post_ui, tls] {
    try {
      build_site(excel, out_dir, build);
      post_log("✅ Terminé.");
      post_log("→ " + (out_dir / "validation.csv").string());
      post_log("→ " + (out_dir / "catalogue.json").string());
      if (onix) {
        // An ONIX failure is logged and goes no further: the site is already built, so publishing
        // and the preview still follow.
        try {
          const xlsx::Workbook wb = xlsx::Workbook::open(excel);
          const std::string sheet = detect_books_sheet(wb, load_config(wb, "CONFIG").books_sheet);
          fs::create_directories(out_dir / "onix");
          const fs::path xml = out_dir / "onix" / "zelq_onix.xml";
          const fs::path qa = out_dir / "onix" / "zelq_onix_QA.csv";
          export_onix_py::export_onix_from_excel(excel, xml, sheet, false, qa);
          post_log("→ " + xml.string());
          post_log("→ " + qa.string());
        } catch (const std::exception& e) {
          post_log(std::string("❌ Erreur ONIX : ") + e.what());
        }
      }
      if (publish) {
        // The settings are read from the workbook at this point, not kept from the earlier check,
        // so edits saved during the build count.
        publish_ftp_observed(read_cfg_from_excel(excel), out_dir, tls, *observer);
      }
      if (!validate_only) post_ui([this, out_dir] { build_finished_with_server(out_dir); });
    } catch (const std::exception& e) {
      // The text is made here while the exception and its causes exist; the posted call may run
      // after the handler has ended.
      const std::string trace = trace_text(e);
      post_ui([this, trace] {
        log("❌ Erreur pendant la génération :");
        log(trace);
        dialogs_->error("Erreur", "La génération a échoué. Copie/colle le log.");
      });
    }
    // Posted after success and after a reported failure alike, behind the other calls, so the
    // button comes back once those have been handled.
    post_ui([this] {
      build_running_ = false;
      set_enabled(btn_run, true);
    });
  }).detach();
}

// The tick and the port are read when the build ends, so changes made meanwhile apply. An empty
// address means the server did not start, and the browser is left alone.
void App::build_finished_with_server(const fs::path& out_dir) {
  if (!var_start_server.get()) return;
  const std::string url = start_server(out_dir, preferred_port());
  if (!url.empty()) open_with_desktop(url);
}

int App::preferred_port() const {
  // Falls back to 8000 outside the valid range: 0 and 70000 both give 8000, while 80 is accepted
  // although the spinbox arrows start at 1024.
  const int port = var_port.get();
  return port >= 1 && port <= 65535 ? port : 8000;
}

void App::_ui_pump() {
  // take_all empties the queue in one go, and the events are applied in turn. An update may carry
  // a status, a progress value, a log line or several of these; what is absent leaves its part of
  // the window as it is.
  for (const FtpEvent& event : shared_->uiq.take_all()) {
    const ProgressUpdate update = ftp_event_update(event);
    if (update.status) var_status.set(*update.status);
    if (update.progress) var_prog.set(*update.progress);
    if (update.log) log(*update.log);
  }
}

// ---- Output folder and preview server

std::optional<fs::path> App::_selected_out_dir() {
  const std::string value = trimmed(var_out.get());
  if (value.empty()) {
    dialogs_->error(MISSING_OUT_TITLE, MISSING_OUT_TEXT);
    return std::nullopt;
  }
  return expand_user(value);
}

void App::open_out_folder() {
  const auto out_dir = _selected_out_dir();
  if (!out_dir) return;
  std::error_code ec;
  if (!fs::exists(*out_dir, ec)) {
    dialogs_->info("Info", "Le dossier de sortie n’existe pas encore (génère d’abord).");
    return;
  }
  if (!open_with_desktop(out_dir->string())) dialogs_->info("Info", "Dossier : " + out_dir->string());
}

std::string App::start_server(const fs::path& out_dir, int port) {
  const fs::path dir = absolute_of(out_dir);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    log("⚠️ Le dossier de sortie n’existe pas (génère d’abord).");
    return "";
  }
  if (_preview_server) {
    try {
      _preview_server->stop();
    } catch (const std::exception&) {
    }
    _preview_server.reset();
  }
  try {
    auto server = std::make_unique<PreviewServer>(dir, "127.0.0.1", port);
    const std::string url = server->start();
    // Kept only after start has succeeded, so a server that failed to start is never stored.
    _preview_server = std::move(server);
    var_port.set(_preview_server->port);
    set_enabled(btn_server_toggle, true);
    ui_.call({btn_server_toggle, "configure", "-text", "Arrêter le serveur"});
    log("🌐 Serveur local : " + url + "  (dossier: " + dir.string() + ")");
    return url;
  } catch (const std::exception& e) {
    _preview_server.reset();
    set_enabled(btn_server_toggle, false);
    ui_.call({btn_server_toggle, "configure", "-text", "Arrêter le serveur"});
    log(std::string("❌ Impossible de lancer le serveur : ") + e.what());
    return "";
  }
}

// Does nothing without a server, so run_build and on_close can call it unconditionally. If
// stopping fails, the server object is dropped all the same and the button is disabled.
void App::stop_server() {
  if (!_preview_server) return;
  try {
    _preview_server->stop();
  } catch (const std::exception&) {
  }
  _preview_server.reset();
  set_enabled(btn_server_toggle, false);
  ui_.call({btn_server_toggle, "configure", "-text", "Arrêter le serveur"});
  log("🛑 Serveur arrêté.");
}

void App::toggle_server() {
  const auto out_dir = _selected_out_dir();
  if (!out_dir) return;
  if (_preview_server) {
    stop_server();
    return;
  }
  const std::string url = start_server(*out_dir, preferred_port());
  if (!url.empty()) open_with_desktop(url);
}

void App::open_in_browser() {
  const auto out_dir = _selected_out_dir();
  if (!out_dir) return;
  if (_preview_server) {
    open_with_desktop("http://127.0.0.1:" + std::to_string(_preview_server->port) + "/");
    return;
  }
  const std::string url = start_server(*out_dir, preferred_port());
  if (!url.empty()) open_with_desktop(url);
}

void App::on_close() {
  // Has to come before destroy: stop_server changes the button and writes to the log, which need
  // living widgets.
  stop_server();
  ui_.call({"destroy", "."});
}

}  // namespace fendril
