#pragma once

// The operating-system services on Windows. Safe from any thread, once
// set_notifier() has been called during start-up.

#include <functional>
#include <string>
#include <vector>

#include "app/platform/env.h"

namespace tessaravine::app::platform::windows {

// The Windows services: preferred UI languages of the user, the shell's
// default handlers for links and files, launch at login through the Run key,
// restart by starting the program again and ending this process.
// Notifications go through `notifier` when the window layer installed one,
// else to standard error.
class WindowsEnv : public Env {
 public:
  WindowsEnv(std::wstring run_value_name, std::vector<std::wstring> arguments);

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
  std::wstring run_value_name_;
  std::vector<std::wstring> arguments_;
  std::function<bool(const std::string&, const std::string&)> notifier_;
};

}  // namespace tessaravine::app::platform::windows
