#pragma once
// Dialogs for tests: every question is recorded, and the answers come from a script given beforehand.
//
//   tk::ScriptedDialogs dialogs;
//   dialogs.answer("no");                     // the next yes/no question gets "no"
//   dialogs.answer(std::nullopt);             // the next file dialog is cancelled
//   ... run the window's operation ...
//   EXPECT_EQ(dialogs.calls().at(0).title, "Classeur ouvert");
#include <deque>
#include <stdexcept>

#include "tk/dialogs.h"

namespace tk {

struct DialogCall {
  std::string kind;  // "info", "warning", "error", "yes_no", "yes_no_cancel", "open_file", "save_file",
                     // "choose_folder", "ask_text"
  std::string title;
  std::string message;  // the message, the prompt of a text input; empty for file dialogs
  FileRequest request;  // file dialogs
};

class ScriptedDialogs : public Dialogs {
 public:
  // The answer to the next question that takes one: "yes", "no" or "cancel"; a path; a text; nullopt for
  // a cancelled file, folder or text dialog. Message boxes with only OK take none.
  void answer(std::optional<std::string> reply) { replies_.push_back(std::move(reply)); }
  const std::vector<DialogCall>& calls() const { return calls_; }
  // Answers given but not asked for yet.
  size_t unused_answers() const { return replies_.size(); }

  void info(const std::string& title, const std::string& message) override;
  void warning(const std::string& title, const std::string& message) override;
  void error(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& message) override;
  YesNoCancel ask_yes_no_cancel(const std::string& title, const std::string& message) override;
  std::optional<std::string> open_file(const FileRequest& request) override;
  std::optional<std::string> save_file(const FileRequest& request) override;
  std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_dir) override;
  std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                      const std::string& initial = "") override;

 private:
  // Records the call, then takes the next answer; a question nobody scripted is a test fault.
  std::optional<std::string> next(DialogCall call);
  std::vector<DialogCall> calls_;
  std::deque<std::optional<std::string>> replies_;
};

// Thrown when a window asks something the test did not script an answer for.
class UnscriptedDialog : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace tk
