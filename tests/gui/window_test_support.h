#pragma once
// The generator window in a test: its own interpreter, scripted dialogs, and the desktop calls
// recorded instead of made.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fendril/gui/gui_tk.h"
#include "tk/scripted_dialogs.h"

namespace window_test {

using namespace std::chrono_literals;

class Window {
 public:
  explicit Window(fendril::FtpTlsOptions tls = {})
      : ui({.app_name = "FENDRIL-test"}),
        app(std::make_unique<fendril::App>(
            ui, fendril::AppOptions{
                    .dialogs = &dialogs, .ftp_tls = std::move(tls), .open_with_desktop = [this](const std::string& t) {
                      opened.push_back(t);
                      return true;
                    }})) {
    settle(200ms);
  }
  ~Window() { app.reset(); }

  // Handles events until done() holds; false after `limit` (a guard against a hang, not a timing check).
  template <class Done>
  bool pump_until(Done done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui.update();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Handles events for a while (timers of the window run meanwhile).
  void settle(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      ui.update();
      std::this_thread::sleep_for(2ms);
    }
  }
  // Runs a generation and waits for its thread and the last progress events.
  void build() {
    app->run_build();
    pump_until([&] { return !app->build_running(); });
    settle(250ms);
  }

  std::string log_text() { return ui.call({app->txt, "get", "1.0", "end"}); }
  std::string widget_state(const std::string& w) { return ui.call({w, "cget", "-state"}); }
  std::string label_text(const std::string& w) { return ui.call({w, "cget", "-text"}); }
  std::vector<std::string> dialog_kinds() const {
    std::vector<std::string> out;
    for (const auto& c : dialogs.calls()) out.push_back(c.kind + ":" + c.title);
    return out;
  }

  tk::Interp ui;
  tk::ScriptedDialogs dialogs;
  std::vector<std::string> opened;
  std::unique_ptr<fendril::App> app;
};

}  // namespace window_test
