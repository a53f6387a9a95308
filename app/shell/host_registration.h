#pragma once

// The browser host's registration: the native-messaging manifest written
// where the browser looks for per-user hosts at every start. Called once,
// from start-up on the main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::app {

// The host program's file name on this platform.
#ifdef _WIN32
inline constexpr std::string_view kNativeHostExecutable = "tessaravine_native_host.exe";
#else
inline constexpr std::string_view kNativeHostExecutable = "tessaravine_native_host";
#endif

inline constexpr std::string_view kProductionExtensionId = "pcbnhakjmfgoedilpcbnhakjmfgoedil";
inline constexpr std::string_view kDevelopmentExtensionId = "gamcjbnohpeklifdgamcjbnohpeklifd";

struct NativeHostManifest {
  std::string name;
  std::string path;
  bool is_dev = false;
};

// The manifest file's text: keys sorted, two-space indent, the one allowed
// origin, no line break after the closing brace.
std::string native_host_manifest_text(const NativeHostManifest& manifest);

// Finds the host program for a desktop program in `exe_dir`: beside it, or
// (in a development layout) in the build output folders below the nearest of
// `exe_dir` and its four ancestors that holds the project's root build file.
// Development starts prefer the debug build, production starts the release
// build.
std::optional<std::filesystem::path> find_native_host_binary(const std::filesystem::path& exe_dir, bool is_dev);

// The folders the browsers read per-user host manifests from (on Linux
// Google Chrome's and Chromium's), none when they can't be determined.
std::vector<std::filesystem::path> native_messaging_hosts_folders();

// Writes the manifest into every browser's folder (and, on Windows, the
// registry key) for the desktop program `exe`. Returns the manifests' paths
// or the first failure's text.
Result<std::vector<std::filesystem::path>, std::string> register_native_host_for(const std::filesystem::path& exe,
                                                                                 std::string_view host_name,
                                                                                 bool is_dev);

// Registers the host for the running program with the environment settings'
// name; the outcome goes to the log only.
void register_native_host();

}  // namespace tessaravine::app
