/*
 * Builds each dialog as a list of words for a Tk command, runs it through the interpreter and
 * turns the text that comes back into a C++ value. The message boxes share message_box, and the
 * two file dialogs share file_words. Path dialogs pass through chosen, where an empty answer
 * becomes nullopt.
 */
#include "tk/dialogs.h"

#include "tk/interp.h"

namespace tk {

// Returns the name of the button pressed, such as "ok", "yes" or "cancel", which the callers
// compare as text.
std::string TkDialogs::message_box(const std::string& icon, const std::string& type, const std::string& title,
                                   const std::string& message) {
  return ui_.call(
      {"tk_messageBox", "-parent", parent_, "-icon", icon, "-type", type, "-title", title, "-message", message});
}

void TkDialogs::info(const std::string& title, const std::string& message) {
  message_box("info", "ok", title, message);
}

void TkDialogs::warning(const std::string& title, const std::string& message) {
  message_box("warning", "ok", title, message);
}

void TkDialogs::error(const std::string& title, const std::string& message) {
  message_box("error", "ok", title, message);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& message) {
  return message_box("question", "yesno", title, message) == "yes";
}

YesNoCancel TkDialogs::ask_yes_no_cancel(const std::string& title, const std::string& message) {
  std::string answer = message_box("question", "yesnocancel", title, message);
  if (answer == "yes") return YesNoCancel::yes;
  if (answer == "no") return YesNoCancel::no;
  // Anything other than yes or no counts as cancel, the answer that commits to nothing.
  return YesNoCancel::cancel;
}

// Empty fields add no option, which leaves Tk's own default in force.
std::vector<std::string> TkDialogs::file_words(const char* command, const FileRequest& request, bool saving) const {
  std::vector<std::string> words{command, "-parent", parent_};
  if (!request.title.empty()) words.insert(words.end(), {"-title", request.title});
  if (!request.types.empty()) {
    std::vector<std::string> types;
    // Tk wants a list of pairs, each a label and a list of patterns: "Classeurs Excel" with .xlsx
    // and .xlsm becomes {{Classeurs Excel} {.xlsx .xlsm}}. The nesting keeps a label with spaces
    // in one piece.
    for (const auto& type : request.types) types.push_back(make_list({type.label, make_list(type.patterns)}));
    words.insert(words.end(), {"-filetypes", make_list(types)});
  }
  if (!request.initial_dir.empty()) words.insert(words.end(), {"-initialdir", request.initial_dir});
  // The suggested name and the default extension are passed on for save dialogs; an open request
  // that fills them in has them ignored.
  if (saving && !request.initial_file.empty()) words.insert(words.end(), {"-initialfile", request.initial_file});
  if (saving && !request.default_extension.empty())
    words.insert(words.end(), {"-defaultextension", request.default_extension});
  return words;
}

namespace {

// Tk's path dialogs return an empty string when the user cancels.
std::optional<std::string> chosen(std::string path) {
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> TkDialogs::open_file(const FileRequest& request) {
  return chosen(ui_.call(file_words("tk_getOpenFile", request, false)));
}

std::optional<std::string> TkDialogs::save_file(const FileRequest& request) {
  return chosen(ui_.call(file_words("tk_getSaveFile", request, true)));
}

std::optional<std::string> TkDialogs::choose_folder(const std::string& title, const std::string& initial_dir) {
  // With -mustexist 1 the user can't pick a folder that does not exist yet.
  std::vector<std::string> words{"tk_chooseDirectory", "-parent", parent_, "-mustexist", "1"};
  if (!title.empty()) words.insert(words.end(), {"-title", title});
  if (!initial_dir.empty()) words.insert(words.end(), {"-initialdir", initial_dir});
  return chosen(ui_.call(words));
}

std::optional<std::string> TkDialogs::ask_text(const std::string& title, const std::string& prompt,
                                               const std::string& initial) {
  // The answer is a list so that cancelling differs from typing nothing: an empty list gives
  // nullopt, while a list holding one empty string gives an empty text.
  auto answer = split_list(ui_.call({"::fendril::ask_text", parent_, title, prompt, initial}));
  if (answer.empty()) return std::nullopt;
  return answer.front();
}

}  // namespace tk
