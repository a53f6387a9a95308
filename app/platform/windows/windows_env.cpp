/*
 * Carries out desktop requests through Win32 calls, converting between the UTF-8 strings of the
 * interface and the UTF-16 that Windows takes. Failures come back as text, while a missing
 * language list is just empty. The autostart calls share one Run value name, and both autostart
 * and restart build their command line from the path current_exe() finds. The notifier is read
 * without a lock, so it has to be installed before other threads show notifications.
 */
#include "app/platform/windows/windows_env.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "app/platform/windows/programs.h"
#include "app/platform/windows/registry.h"

namespace tessaravine::app::platform::windows {

namespace {

// Converts in two passes: the first call only measures, the second fills. The explicit length
// keeps a terminator out of the count, so L"é" gives size 2. Empty input returns early because the
// API rejects a length of zero.
std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Call this right after the failing call, since a later Windows call may overwrite the thread's
// error code.
std::string last_error_text() { return "os error " + std::to_string(GetLastError()); }

}  // namespace

WindowsEnv::WindowsEnv(std::wstring run_value_name, std::vector<std::wstring> arguments)
    : run_value_name_(std::move(run_value_name)), arguments_(std::move(arguments)) {}

void WindowsEnv::set_notifier(std::function<bool(const std::string&, const std::string&)> notifier) {
  notifier_ = std::move(notifier);
}

std::vector<std::string> WindowsEnv::preferred_languages() {
  ULONG count = 0;
  ULONG size = 0;
  std::vector<std::string> languages;
  // With a null buffer this call only reports the needed size, in wide characters including the
  // closing nulls: "en-US" and "fr-FR" need 6 + 6 + 1 = 13.
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return languages;
  std::wstring buffer(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) return languages;
  // A list of names, each ending in a null, the list ending in a second null.
  for (const wchar_t* name = buffer.c_str(); *name != L'\0'; name += wcslen(name) + 1) {
    languages.push_back(narrow(name));
  }
  return languages;
}

void WindowsEnv::show_notification(const std::string& title, const std::string& body) {
  // A notifier that returns false counts as not shown, so the text still reaches standard error.
  if (notifier_ && notifier_(title, body)) return;
  std::fprintf(stderr, "Notification: %s: %s\n", title.c_str(), body.c_str());
}

Result<void, std::string> WindowsEnv::open_external(const std::string& target) {
  if (target.empty()) return std::string("nothing to open");
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number above 32 on success; 2, for instance, becomes "ShellExecute
  // failed with 2".
  if (result <= 32) return "ShellExecute failed with " + std::to_string(static_cast<long long>(result));
  return {};
}

Result<void, std::string> WindowsEnv::reveal_in_folder(const std::string& path) {
  std::wstring command_line = L"explorer /select, " + quote_argument(widen(path));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable local string.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return last_error_text();
  }
  // Closing the handles only drops this process's references; the started program keeps running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

Result<bool, std::string> WindowsEnv::autostart_enabled() { return run_key_enabled(run_value_name_); }

Result<void, std::string> WindowsEnv::set_autostart(bool enabled) {
  auto exe = current_exe();
  if (!exe) return std::move(exe).error();
  return set_run_key(run_value_name_, quote_argument(exe->wstring()) + L" --minimized", enabled);
}

std::string WindowsEnv::restart() {
  auto exe = current_exe();
  if (!exe) return std::move(exe).error();
  std::wstring command_line = quote_argument(exe->wstring());
  // Starts at 1 because the executable's path already stands in for argument 0.
  for (std::size_t i = 1; i < arguments_.size(); ++i) command_line += L" " + quote_argument(arguments_[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe->c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return "restart failed: " + last_error_text();
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // ExitProcess unwinds no stack and runs no local destructors, so buffered output is written
  // first. A return from this method therefore means failure.
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(0);
}

Result<std::filesystem::path, std::string> WindowsEnv::current_exe() {
  if (auto exe = running_program()) return *std::move(exe);
  return last_error_text();
}

}  // namespace tessaravine::app::platform::windows
