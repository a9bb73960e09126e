/*
 * Stands in for the user with a queue of prepared replies. A question goes through next(), which
 * records it in `calls_` and takes the oldest reply; the yes/no questions then check and convert
 * that reply, while the others return it as it is. The info, warning and error methods only
 * record. One reply is used up per question, so replies must be queued in the order in which the
 * questions come.
 */
#include "tk/scripted_dialogs.h"

namespace tk {

std::optional<std::string> ScriptedDialogs::next(DialogCall call) {
  // Recorded before the queue is checked, so calls() also shows a question that had no answer.
  calls_.push_back(call);
  if (replies_.empty())
    throw UnscriptedDialog("no scripted answer for the " + call.kind + " dialog \"" + call.title + "\"");
  auto reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

void ScriptedDialogs::info(const std::string& title, const std::string& message) {
  calls_.push_back({"info", title, message, {}});
}

void ScriptedDialogs::warning(const std::string& title, const std::string& message) {
  calls_.push_back({"warning", title, message, {}});
}

void ScriptedDialogs::error(const std::string& title, const std::string& message) {
  calls_.push_back({"error", title, message, {}});
}

bool ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& message) {
  auto reply = next({"yes_no", title, message, {}});
  // A std::nullopt reply equals neither string, so it is refused too.
  if (reply != "yes" && reply != "no") throw UnscriptedDialog("a yes/no question needs \"yes\" or \"no\": " + title);
  return reply == "yes";
}

YesNoCancel ScriptedDialogs::ask_yes_no_cancel(const std::string& title, const std::string& message) {
  auto reply = next({"yes_no_cancel", title, message, {}});
  if (reply == "yes") return YesNoCancel::yes;
  if (reply == "no") return YesNoCancel::no;
  if (reply == "cancel") return YesNoCancel::cancel;
  throw UnscriptedDialog("a yes/no/cancel question needs \"yes\", \"no\" or \"cancel\": " + title);
}

std::optional<std::string> ScriptedDialogs::open_file(const FileRequest& request) {
  return next({"open_file", request.title, "", request});
}

std::optional<std::string> ScriptedDialogs::save_file(const FileRequest& request) {
  return next({"save_file", request.title, "", request});
}

std::optional<std::string> ScriptedDialogs::choose_folder(const std::string& title, const std::string& initial_dir) {
  return next({"choose_folder", title, "", FileRequest{.title = title, .initial_dir = initial_dir}});
}

std::optional<std::string> ScriptedDialogs::ask_text(const std::string& title, const std::string& prompt,
                                                     const std::string& initial) {
  // The initial text travels in `initial_file`, where a test can read it back.
  return next({"ask_text", title, prompt, FileRequest{.title = title, .initial_file = initial}});
}

}  // namespace tk
