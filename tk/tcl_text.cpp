/*
 * Converts text between plain UTF-8 and Tcl's own form. Each conversion fills a Tcl_DString
 * through the encoding from utf8(), which starts Tcl on first use; take() then copies the result
 * out and frees it.
 */
#include "tk/tcl_text.h"

#include <tcl.h>

#include <mutex>

namespace tk {
namespace {

Tcl_Encoding utf8() {
  // Looked up once and kept: the utf-8 encoding is built into Tcl and never unloaded.
  static Tcl_Encoding encoding = (start_tcl(), Tcl_GetEncoding(nullptr, "utf-8"));
  return encoding;
}

std::string take(Tcl_DString& ds) {
  // Copied before the free below releases the buffer, and by stored length rather than up to a
  // NUL.
  std::string out(Tcl_DStringValue(&ds), static_cast<size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

}  // namespace

void start_tcl() {
  static std::once_flag started;
  std::call_once(started, [] { Tcl_FindExecutable(nullptr); });
}

std::string to_tcl_string(std::string_view text) {
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(utf8(), text.data(), static_cast<int>(text.size()), &ds);
  return take(ds);
}

std::string from_tcl_string(const char* tcl_text) {
  Tcl_DString ds;
  // With -1 Tcl measures the text itself, so tcl_text must end in a NUL.
  Tcl_UtfToExternalDString(utf8(), tcl_text, -1, &ds);
  return take(ds);
}

Tcl_Obj* to_tcl(std::string_view text) {
  std::string converted = to_tcl_string(text);
  return Tcl_NewStringObj(converted.data(), static_cast<int>(converted.size()));
}

std::string from_tcl(Tcl_Obj* object) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(object, &length);
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8(), bytes, length, &ds);
  return take(ds);
}

}  // namespace tk
