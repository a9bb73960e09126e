#pragma once
// The FENDRIL window: the workbook, the output, covers and assets folders, the options, a generation
// in a background thread with its log and progress bar, the preview server and the generation
// profile. Every decision and text lives in the display-free modules beside it; this class places
// widgets, asks through Dialogs and hands work to threads.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ui_queue.h"
#include "fendril/publish/ftp_publish.h"
#include "fendril/publish/local_server.h"
#include "fendril/workbook/data_models.h"
#include "fendril/workbook/generation_profile.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/variable.h"

namespace fendril {

inline const std::string WINDOW_TITLE = "Générateur de site statique (Excel → HTML)";
inline const std::string DEFAULT_ASSETS_VALUE = "";
extern const std::string ASSETS_HELP_TEXT;

struct AppOptions {
  // Null: Tk's own dialogs over the window.
  tk::Dialogs* dialogs = nullptr;
  // Authorities trusted for FTPS (the test and publishing); empty: the system's.
  FtpTlsOptions ftp_tls;
  // Opens a folder or a URL with the desktop's handler; null: core::os::open_with_desktop.
  std::function<bool(const std::string&)> open_with_desktop;
};

// The main window "." of the interpreter.
class App {
 public:
  explicit App(tk::Interp& ui, AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  tk::Variable<std::string> var_excel;
  tk::Variable<std::string> var_out;
  tk::Variable<std::string> var_covers;
  tk::Variable<std::string> var_assets;
  tk::Variable<bool> var_validate_only;
  tk::Variable<bool> var_export_onix;
  tk::Variable<bool> var_publish_ftp;
  tk::Variable<bool> var_start_server;
  tk::Variable<int> var_port;
  tk::Variable<std::string> var_status;
  tk::Variable<double> var_prog;

  // Widgets changed at run time, by Tk path.
  const std::string cb_publish_ftp = ".ftp.publish";
  const std::string lbl_ftp_light = ".ftp.light";
  const std::string lbl_ftp_status = ".ftp.status";
  const std::string btn_ftp_test = ".ftp.test";
  const std::string btn_run = ".actions.run";
  const std::string btn_server_toggle = ".actions.server";
  const std::string pbar = ".state.pbar";
  const std::string txt = ".log.txt";

  void pick_excel();
  void pick_out();
  void pick_covers();
  void pick_assets();
  void show_assets_help();
  void load_profile();
  void save_profile();
  // Lance un test de connexion FTP sans bloquer l'UI.
  void test_ftp();
  void run_build();
  void open_out_folder();
  void toggle_server();
  void open_in_browser();
  void on_close();

  void log(const std::string& msg);
  std::optional<std::filesystem::path> _selected_out_dir();
  // The server's URL, empty when it could not start.
  std::string start_server(const std::filesystem::path& out_dir, int port);
  void stop_server();
  void refresh_ftp_state();
  void _set_ftp_ui(const std::string& color, const std::string& text);
  GenerationProfile _current_generation_profile() const;
  void _apply_generation_profile(const GenerationProfile& profile);

  bool build_running() const { return build_running_; }
  bool server_running() const { return static_cast<bool>(_preview_server); }
  // How many times the FTP controls were evaluated against the workbook.
  std::size_t ftp_state_checks() const { return ftp_state_checks_; }

 private:
  struct Shared;
  class WindowObserver;
  void build_layout();
  void _on_excel_changed();
  void _ui_pump();
  void set_enabled(const std::string& widget, bool enabled);
  void untick_publish();
  bool open_with_desktop(const std::string& target);
  // Runs fn on the UI thread while this window lives.
  using PostFn = std::function<void(std::function<void()>)>;
  // Runs a closure on the UI thread while this window lives; callable from any thread.
  PostFn ui_poster() const;
  void post(std::function<void()> fn);
  // The port field, 8000 when it holds no port.
  int preferred_port() const;
  void start_build_thread(const std::filesystem::path& excel, const std::filesystem::path& out_dir,
                          const std::optional<std::filesystem::path>& covers,
                          const std::optional<std::filesystem::path>& assets_dir, bool validate_only, int new_months,
                          bool publish, bool onix);
  void build_finished_with_server(const std::filesystem::path& out_dir);

  tk::Interp& ui_;
  AppOptions options_;
  std::unique_ptr<tk::Dialogs> own_dialogs_;
  tk::Dialogs* dialogs_;
  std::unique_ptr<PreviewServer> _preview_server;
  tk::Timer _ftp_check_job;
  tk::Timer pump_timer_;
  tk::Timer start_timer_;
  std::shared_ptr<Shared> shared_;
  bool build_running_ = false;
  std::size_t ftp_state_checks_ = 0;
};

}  // namespace fendril
