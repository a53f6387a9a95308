/*
 * Reads and writes the current user's registry entries that tie the app into the desktop: the key
 * where Chrome looks up a native messaging host, and the Run key whose values Windows starts at
 * login. Each function that touches the registry opens its key, hands it to a KeyCloser and
 * returns failures as text made by system_error_text. No state is kept between calls, so every
 * answer comes from the registry as it stands. The local application data folder is looked up here
 * too.
 */
#include "app/platform/windows/registry.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace tessaravine::app::platform::windows {

namespace {

// A code the system has no message for leaves the text empty, so the number in brackets is then
// all the caller gets.
std::string system_error_text(LSTATUS code) {
  wchar_t* buffer = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written into the string.
    int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  if (buffer != nullptr) LocalFree(buffer);
  return text + " (os error " + std::to_string(static_cast<long>(code)) + ")";
}

// The result may be shorter than the input, since one UTF-8 character can take several bytes.
// Empty text gives size 0 and so an empty string.
std::wstring widen(std::string_view text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Closes the key on every path out of the function that opened it.
struct KeyCloser {
  // Must hold an opened key, so a closer is made only after the status check.
  HKEY key;
  ~KeyCloser() { RegCloseKey(key); }
};

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

std::string native_host_registry_key_path(std::string_view host_name) {
  return "Software\\Google\\Chrome\\NativeMessagingHosts\\" + std::string(host_name);
}

Result<void, std::string> write_native_host_registry_key(std::string_view host_name,
                                                         const std::filesystem::path& manifest) {
  const std::string key_path = native_host_registry_key_path(host_name);
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, widen(key_path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return "创建注册表项失败: " + system_error_text(status);
  KeyCloser closer{key};
  const std::wstring value = manifest.wstring();
  if (value.empty()) return std::string("Manifest 路径包含非法字符");
  // A null name sets the key's default value, which is where Chrome reads the manifest path. The
  // size is in bytes and includes the terminator: 10 characters make 22 bytes.
  status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return "写入注册表值失败: " + system_error_text(status);
  return {};
}

std::filesystem::path local_app_data_folder() {
  PWSTR folder = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) result = folder;
  // Needed whether or not the lookup succeeded; freeing null does nothing. On failure the returned
  // path is empty.
  CoTaskMemFree(folder);
  return result;
}

Result<bool, std::string> run_key_enabled(std::wstring_view value_name) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return system_error_text(status);
  KeyCloser closer{key};
  // Asks only whether the value exists. Its command is not read, so an entry pointing at another
  // program also counts as enabled.
  status = RegQueryValueExW(key, std::wstring(value_name).c_str(), nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return system_error_text(status);
  return true;
}

Result<void, std::string> set_run_key(std::wstring_view value_name, const std::wstring& command, bool enabled) {
  HKEY key = nullptr;
  // Opens the key if it exists and creates it if not, even when the value is only to be removed.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return system_error_text(status);
  KeyCloser closer{key};
  const std::wstring name(value_name);
  if (enabled) {
    status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  } else {
    status = RegDeleteValueW(key, name.c_str());
    // A value already gone is the wanted outcome, so disabling twice succeeds both times.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  if (status != ERROR_SUCCESS) return system_error_text(status);
  return {};
}

}  // namespace tessaravine::app::platform::windows
