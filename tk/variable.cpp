/*
 * Keeps each value in a Tcl global variable with a name of its own, which widgets and C++ both
 * read and write. Reads ask Tcl afresh, since no copy of the value is held here. A write trace
 * runs the handler whichever side wrote.
 */
#include "tk/variable.h"

#include <tcl.h>

#include "tk/tcl_text.h"

namespace tk {
namespace {

constexpr int FLAGS = TCL_GLOBAL_ONLY;

int next_variable = 0;

}  // namespace

BoundVariable::BoundVariable(Interp& ui, const std::string& initial)
    : ui_(ui), name_("::fendril::variable" + std::to_string(++next_variable)) {
  ui_.check_thread();
  // Set before the trace is added, so the initial value does not run traced().
  set_text(initial);
  Tcl_TraceVar2(ui_.raw(), name_.c_str(), nullptr, FLAGS | TCL_TRACE_WRITES, traced, this);
}

BoundVariable::~BoundVariable() {
  // Tcl finds the trace by its flags, procedure and client data, so these must equal those given
  // to Tcl_TraceVar2.
  Tcl_UntraceVar2(ui_.raw(), name_.c_str(), nullptr, FLAGS | TCL_TRACE_WRITES, traced, this);
  Tcl_UnsetVar2(ui_.raw(), name_.c_str(), nullptr, FLAGS);
}

char* BoundVariable::traced(void* client_data, Tcl_Interp* interp, const char*, const char*, int) {
  auto* self = static_cast<BoundVariable*>(client_data);
  if (!self->on_write_) return nullptr;
  try {
    self->on_write_();
  } catch (const std::exception& e) {
    // The writer (often a widget) cannot act on the failure; Tk reports it like any handler's error.
    Tcl_SetObjResult(interp, to_tcl(e.what()));
    Tcl_BackgroundException(interp, TCL_ERROR);
  }
  // Null tells Tcl the trace succeeded, so the write stands even when the handler threw.
  return nullptr;
}

std::string BoundVariable::text() const {
  ui_.check_thread();
  Tcl_Obj* value = Tcl_GetVar2Ex(ui_.raw(), name_.c_str(), nullptr, FLAGS);
  return value ? from_tcl(value) : std::string();
}

void BoundVariable::set_text(const std::string& text) {
  ui_.check_thread();
  Tcl_SetVar2Ex(ui_.raw(), name_.c_str(), nullptr, to_tcl(text), FLAGS);
}

bool BoundVariable::as_bool() const {
  Tcl_Obj* value = Tcl_GetVar2Ex(ui_.raw(), name_.c_str(), nullptr, FLAGS);
  int out = 0;
  return value && Tcl_GetBooleanFromObj(nullptr, value, &out) == TCL_OK && out != 0;
}

long long BoundVariable::as_int() const {
  Tcl_Obj* value = Tcl_GetVar2Ex(ui_.raw(), name_.c_str(), nullptr, FLAGS);
  Tcl_WideInt out = 0;
  // "12.5" is no integer to Tcl, so it gives 0 here, not 12.
  return value && Tcl_GetWideIntFromObj(nullptr, value, &out) == TCL_OK ? static_cast<long long>(out) : 0;
}

double BoundVariable::as_double() const {
  Tcl_Obj* value = Tcl_GetVar2Ex(ui_.raw(), name_.c_str(), nullptr, FLAGS);
  double out = 0;
  return value && Tcl_GetDoubleFromObj(nullptr, value, &out) == TCL_OK ? out : 0.0;
}

}  // namespace tk
