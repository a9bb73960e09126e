#pragma once
// Text crossing into and out of Tcl. Tcl 8.6 keeps its own form of UTF-8 (characters beyond U+FFFF as
// surrogate pairs, NUL as two bytes); our text is plain UTF-8, so every crossing goes through Tcl's
// utf-8 encoding, which is what keeps "🌐" and "🛑" whole.
#include <string>
#include <string_view>

struct Tcl_Obj;

namespace tk {

// Tcl_FindExecutable, once per process, before anything else of Tcl.
void start_tcl();

// A new object (reference count 0) holding `text`.
Tcl_Obj* to_tcl(std::string_view text);
std::string from_tcl(Tcl_Obj* object);
// Tcl's form of `text` as a C string, and back (for the few calls that take char*).
std::string to_tcl_string(std::string_view text);
std::string from_tcl_string(const char* tcl_text);

}  // namespace tk
