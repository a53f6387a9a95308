#pragma once

// The operating-system services the desktop application uses, behind one
// interface with a Linux, a Windows and an in-memory implementation.
// The Linux and Windows implementations are safe to call from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::app::platform {

// The operating-system services the desktop application uses, behind one
// interface so tests can swap in an in-memory fake (FakeEnv) and never open
// a browser, write an autostart entry or restart the test runner.
// Failures are plain texts: callers log them or hand them to the page.
class Env {
 public:
  virtual ~Env() = default;

  // The current user's preferred user-interface languages, most preferred
  // first (e.g. "zh_CN.UTF-8", "en-US"); empty when none is known.
  virtual std::vector<std::string> preferred_languages() = 0;

  // Shows a desktop notification; without a display it goes to the log.
  // Never fails towards the caller.
  virtual void show_notification(const std::string& title, const std::string& body) = 0;

  // Opens a web address or a file with the user's default handler.
  virtual Result<void, std::string> open_external(const std::string& target) = 0;

  // Shows the file `path` in the file manager, selected where the system
  // can do that, else its folder. Returns once the file manager is asked.
  virtual Result<void, std::string> reveal_in_folder(const std::string& path) = 0;

  // Launch at login (the program started with the single argument
  // "--minimized").
  virtual Result<bool, std::string> autostart_enabled() = 0;
  virtual Result<void, std::string> set_autostart(bool enabled) = 0;

  // Ends the process and starts the program again with the same arguments.
  // Returns only when the new program could not be started.
  virtual std::string restart() = 0;

  // The full path of the running executable.
  virtual Result<std::filesystem::path, std::string> current_exe() = 0;
};

// The preferred languages from the environment: LANGUAGE (a colon-separated
// list), else the first set one of LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> languages_from_environment();

// True when the first preferred language begins with the two bytes "zh".
bool prefers_chinese(const std::vector<std::string>& languages);

}  // namespace tessaravine::app::platform
