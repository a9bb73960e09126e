#pragma once
// Helpers of the launcher's unit tests: environment changes undone at the end of a test, and the
// failure a call ended the process with.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "launcher/failure.h"
#include "launcher/platform.h"

namespace launcher::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        platform::set_environment(name, *value);
      else
        platform::unset_environment(name);
    }
  }
  void set(const std::string& name, const std::string& value) {
    remember(name);
    platform::set_environment(name, value);
  }
  void unset(const std::string& name) {
    remember(name);
    platform::unset_environment(name);
  }

 private:
  void remember(const std::string& name) {
    if (!saved_.count(name)) saved_[name] = platform::get_environment(name);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// The failure `action` ends with; fails the test when it returns normally.
inline LauncherFailure failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const LauncherFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure";
  return LauncherFailure(FailureStream::None, "", 0);
}

}  // namespace launcher::testing
