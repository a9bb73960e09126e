#pragma once
// What a window asks the user, behind an interface: TkDialogs shows Tk's own dialogs (tk_messageBox,
// tk_getOpenFile, tk_getSaveFile, tk_chooseDirectory, a small text-input window); tests give
// ScriptedDialogs (scripted_dialogs.h), which records every question and answers from a script.
#include <optional>
#include <string>
#include <vector>

namespace tk {

class Interp;

// One line of a file dialog's type menu: "Classeurs Excel" with {".xlsx", ".xlsm"}.
struct FileType {
  std::string label;
  std::vector<std::string> patterns;
};

struct FileRequest {
  std::string title;
  std::vector<FileType> types;
  std::string initial_dir;
  std::string initial_file;       // save dialogs
  std::string default_extension;  // save dialogs: added when the user types none
};

enum class YesNoCancel { yes, no, cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void info(const std::string& title, const std::string& message) = 0;
  virtual void warning(const std::string& title, const std::string& message) = 0;
  virtual void error(const std::string& title, const std::string& message) = 0;
  virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;
  virtual YesNoCancel ask_yes_no_cancel(const std::string& title, const std::string& message) = 0;
  // The chosen path, or nullopt when the user cancels.
  virtual std::optional<std::string> open_file(const FileRequest& request) = 0;
  virtual std::optional<std::string> save_file(const FileRequest& request) = 0;
  virtual std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_dir) = 0;
  // The text typed (possibly empty), or nullopt when the user cancels.
  virtual std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                              const std::string& initial = "") = 0;
};

// Tk's dialogs, over the window `parent`. Their buttons speak French (Tk's catalogue is set to fr).
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(Interp& ui, std::string parent = ".") : ui_(ui), parent_(std::move(parent)) {}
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
  std::string message_box(const std::string& icon, const std::string& type, const std::string& title,
                          const std::string& message);
  std::vector<std::string> file_words(const char* command, const FileRequest& request, bool saving) const;
  Interp& ui_;
  std::string parent_;
};

}  // namespace tk
