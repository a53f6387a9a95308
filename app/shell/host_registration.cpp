/*
 * Builds the browser's native-messaging manifest for the host program and installs it for the
 * current user. The start-up entry resolves the running executable and passes its path on. The
 * host binary is then searched for from that executable's folder, the manifest text is made once,
 * and the same text is written into each browser folder. Failures travel back as text and end up
 * as a warning in the log, so a failed registration doesn't stop the application.
 */
#include "app/shell/host_registration.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "app/core/env_config.h"
#include "shared/util/atomic_file.h"
#include "shared/util/logging.h"

#ifdef _WIN32
#include "app/platform/windows/registry.h"
#endif

namespace tessaravine::app {

namespace fs = std::filesystem;

namespace {

// The project's build layout: the root build file, and the release and debug
// output folders of the host program below the source root.
constexpr std::string_view kRootBuildFile = "CMakeLists.txt";
constexpr std::string_view kReleaseOutput = "build/native-host";
constexpr std::string_view kDebugOutput = "build-debug/native-host";

// The error_code overload keeps a missing or unreadable path from throwing; such a path simply
// counts as no file.
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Returns the text quoted and escaped as a JSON string. The strict handler throws on invalid
// UTF-8, which register_native_host_for() catches.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace

// Doubled braces are fmt's escape for a literal brace, and each {} takes a value that
// json_string() has already quoted. Adding quotes around a placeholder would therefore break the
// JSON.
std::string native_host_manifest_text(const NativeHostManifest& m) {
  const auto& extension = m.is_dev ? kDevelopmentExtensionId : kProductionExtensionId;
  return fmt::format(
      "{{\n"
      "  \"allowed_origins\": [\n"
      "    {}\n"
      "  ],\n"
      "  \"description\": \"Tessaravine Native Host for Chrome Extension\",\n"
      "  \"name\": {},\n"
      "  \"path\": {},\n"
      "  \"type\": \"stdio\"\n"
      "}}",
      json_string(fmt::format("chrome-extension://{}/", extension)), json_string(m.name), json_string(m.path));
}

// Walks up from exe_dir through at most five folders. For /src/build/app with the root build file
// in /src, levels 0 and 1 find nothing and level 2 tries the two output folders below /src.
std::optional<fs::path> find_native_host_binary(const fs::path& exe_dir, bool is_dev) {
  auto beside = exe_dir / kNativeHostExecutable;
  if (is_file(beside)) return beside;
  fs::path folder = exe_dir;
  for (int level = 0; level < 5; ++level) {
    std::error_code error;
    if (fs::exists(folder / kRootBuildFile, error)) {
      const fs::path debug = folder / kDebugOutput / kNativeHostExecutable;
      const fs::path release = folder / kReleaseOutput / kNativeHostExecutable;
      for (const auto& candidate : is_dev ? std::array{debug, release} : std::array{release, debug}) {
        if (is_file(candidate)) return candidate;
      }
      // The nearest root build file settles the search: when neither output folder holds the
      // program, folders further up aren't tried.
      return std::nullopt;
    }
    // The parent of a root folder is the root itself, so without this test the remaining levels
    // would look there again.
    if (!folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

#ifndef _WIN32
// Google Chrome's and Chromium's per-user folders.
std::vector<fs::path> native_messaging_hosts_folders() {
  fs::path config;
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME. With HOME=/home/user the
  // base becomes /home/user/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = fs::path(home) / ".config";
  } else {
    return {};
  }
  return {config / "google-chrome" / "NativeMessagingHosts", config / "chromium" / "NativeMessagingHosts"};
}
#else
std::vector<fs::path> native_messaging_hosts_folders() {
  auto local = platform::windows::local_app_data_folder();
  if (local.empty()) return {};
  return {local / "Google" / "Chrome" / "User Data" / "NativeMessagingHosts"};
}
#endif

Result<std::vector<fs::path>, std::string> register_native_host_for(const fs::path& exe, std::string_view host_name,
                                                                    bool is_dev) {
  if (!exe.has_parent_path()) return std::string("无法获取执行文件目录");
  const fs::path exe_dir = exe.parent_path();
  auto host = find_native_host_binary(exe_dir, is_dev);
  if (!host) return std::string("找不到 Native Host 二进制文件");
  if (!is_file(*host)) return fmt::format("Native Host 二进制文件不存在: {}", host->string());

  auto folders = native_messaging_hosts_folders();
  if (folders.empty()) return std::string("获取 LocalAppData 目录失败");
  std::string text;
  try {
    // Made before the loop touches the disk, so a name or path that isn't valid UTF-8 fails
    // without leaving a folder or manifest behind.
    text = native_host_manifest_text({std::string(host_name), host->string(), is_dev});
  } catch (const nlohmann::json::exception&) {
    return std::string("Native Host 路径包含非法字符");
  }

  std::vector<fs::path> manifests;
  for (const auto& folder : folders) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fmt::format("创建 manifest 目录失败: {}", error.message());
    const fs::path manifest = folder / fmt::format("{}.json", host_name);
    auto written = write_file_atomically(manifest, text, 0644);
    // The first failure ends the loop. Manifests already written for earlier folders stay in
    // place, though the caller gets only the error.
    if (!written) return fmt::format("写入 manifest 文件失败: {}", written.error());
#ifdef _WIN32
    if (auto key = platform::windows::write_native_host_registry_key(host_name, manifest); !key) {
      return std::move(key).error();
    }
    logger("tessaravine_app_lib::native_host_register")
        ->info("Windows 注册表已配置: {}", platform::windows::native_host_registry_key_path(host_name));
#endif
    manifests.push_back(manifest);
  }
  return manifests;
}

void register_native_host() {
  const EnvConfig& config = get_env_config();
  auto log = logger("tessaravine_app_lib::native_host_register");
  std::error_code error;
  // The link leads to the executable itself, whatever the working folder or the command line says.
  // Only its parent folder matters to the search.
  auto exe = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    log->warn("Native Host 注册失败: {}", fmt::format("获取当前执行路径失败: {}", error.message()));
    return;
  }
  auto registered = register_native_host_for(exe, config.native_host_name, config.is_dev);
  if (registered) {
    for (const auto& manifest : *registered) log->info("Native Host 已注册: {}", manifest.string());
  } else {
    log->warn("Native Host 注册失败: {}", registered.error());
  }
}

}  // namespace tessaravine::app
