#pragma once

// The operating-system services on Linux. Safe from any thread, once
// set_notifier() has been called during start-up.

#include <functional>
#include <string>
#include <vector>

#include "app/platform/env.h"

namespace tessaravine::app::platform {

// The Linux services: languages from the environment, xdg-open for links and
// files (the target as one argument, never through a shell), an XDG
// autostart entry, restart by re-executing the program. Notifications go
// through `notifier` when a display is there, else to the log.
//
// The program's path is read from /proc/self/exe once, at construction: an
// installed update replaces the file at that path, after which the link
// names the old, removed file, and a restart must start the new one.
class PosixEnv : public Env {
 public:
  // `identifier` names the autostart entry; `arguments` are the program's own
  // (argv[0] first), reused by restart().
  PosixEnv(std::string identifier, std::vector<std::string> arguments);

  // Installed by the windowed user interface; returns false when the
  // notification could not be shown.
  void set_notifier(std::function<bool(const std::string&, const std::string&)> notifier);

  std::vector<std::string> preferred_languages() override;
  void show_notification(const std::string& title, const std::string& body) override;
  Result<void, std::string> open_external(const std::string& target) override;
  Result<void, std::string> reveal_in_folder(const std::string& path) override;
  Result<bool, std::string> autostart_enabled() override;
  Result<void, std::string> set_autostart(bool enabled) override;
  std::string restart() override;
  Result<std::filesystem::path, std::string> current_exe() override;

 private:
  std::filesystem::path autostart_file() const;

  std::string identifier_;
  std::vector<std::string> arguments_;
  std::filesystem::path program_;  // empty when /proc/self/exe could not be read
  std::function<bool(const std::string&, const std::string&)> notifier_;
};

// The autostart entry's text for the program `exe`.
std::string autostart_entry(const std::filesystem::path& exe);

}  // namespace tessaravine::app::platform
