#pragma once
// C++ values bound to Tcl global variables, for -textvariable and -variable: a widget writes, the C++
// side reads, and a change trace tells it when. Destroy a Variable before its Interp.
//
//   tk::Variable<bool> force(ui, false);
//   ui.call({"ttk::checkbutton", ".force", "-text", "Forcer", "-variable", force.name()});
//   force.on_change([](bool on) { ... });
#include <functional>
#include <string>
#include <type_traits>

#include "tk/interp.h"

namespace tk {

// The untyped binding: text in, text out, one trace.
class BoundVariable {
 public:
  BoundVariable(Interp& ui, const std::string& initial);
  ~BoundVariable();
  BoundVariable(const BoundVariable&) = delete;
  BoundVariable& operator=(const BoundVariable&) = delete;

  const std::string& name() const { return name_; }
  std::string text() const;
  void set_text(const std::string& text);
  // Tcl's reading of the value; a value that is not one gives false / 0.
  bool as_bool() const;
  long long as_int() const;
  double as_double() const;
  // Runs after every write, from a widget or from set_text.
  void on_write(std::function<void()> fn) { on_write_ = std::move(fn); }

 private:
  static char* traced(void* client_data, Tcl_Interp* interp, const char* name1, const char* name2, int flags);
  Interp& ui_;
  std::string name_;
  std::function<void()> on_write_;
};

template <class T>
class Variable {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                    std::is_same_v<T, long long> || std::is_same_v<T, double>,
                "tk::Variable holds text, a boolean, an integer or a number");

 public:
  explicit Variable(Interp& ui, const T& initial = T{}) : bound_(ui, format(initial)) {}

  const std::string& name() const { return bound_.name(); }
  T get() const {
    if constexpr (std::is_same_v<T, std::string>)
      return bound_.text();
    else if constexpr (std::is_same_v<T, bool>)
      return bound_.as_bool();
    else if constexpr (std::is_same_v<T, double>)
      return bound_.as_double();
    else
      return static_cast<T>(bound_.as_int());
  }
  void set(const T& value) { bound_.set_text(format(value)); }
  void on_change(std::function<void(const T&)> fn) {
    bound_.on_write([this, fn = std::move(fn)] { fn(get()); });
  }

 private:
  static std::string format(const T& value) {
    if constexpr (std::is_same_v<T, std::string>)
      return value;
    else if constexpr (std::is_same_v<T, bool>)
      return value ? "1" : "0";
    else
      return std::to_string(value);
  }
  BoundVariable bound_;
};

}  // namespace tk
