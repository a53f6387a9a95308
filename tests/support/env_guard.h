/*
 * Saves environment values on construction and writes them back on destruction; a variable absent
 * at the start is removed again.
 */
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

// Restores the named environment variables when it goes out of scope.
class EnvGuard {
 public:
  explicit EnvGuard(std::vector<std::string> names) {
    for (auto& name : names) {
      const char* value = getenv(name.c_str());
      // The value is copied because a later setenv may invalidate the pointer from getenv.
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  static void set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
