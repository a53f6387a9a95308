#pragma once

// Private folders for runs of the programs, shared by the tests and the
// benchmarks (no test framework here): a temporary folder removed with its
// contents, and the per-user folders (HOME, XDG_*) laid out under one root.
// A TempDir belongs to one thread; the functions that set the environment
// are for a process's start, before other threads run.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tessaravine::testing {

// A temporary folder removed with everything in it when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR
// as folders under `base` ("home", "home/.local/share", "home/.config",
// "home/.cache", "runtime" 0700), made when missing.
inline std::map<std::string, std::string> user_folders_under(const std::filesystem::path& base) {
  const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                         {"XDG_DATA_HOME", "home/.local/share"},
                                                         {"XDG_CONFIG_HOME", "home/.config"},
                                                         {"XDG_CACHE_HOME", "home/.cache"},
                                                         {"XDG_RUNTIME_DIR", "runtime"}};
  std::map<std::string, std::string> env;
  for (const auto& [variable, relative] : folders) {
    std::filesystem::create_directories(base / relative);
    env[variable] = (base / relative).string();
  }
  std::filesystem::permissions(base / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  return env;
}

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and
// XDG_CACHE_HOME of this process at folders under one temporary root (the
// same for every call), and returns it.
inline std::filesystem::path isolate_user_folders() {
  static TempDir root;
  for (const auto& [variable, value] : user_folders_under(root.path())) setenv(variable.c_str(), value.c_str(), 1);
  return root.path();
}

// The data folder the programs use under the isolated HOME, created (0700).
inline std::filesystem::path make_data_folder(bool development = false) {
  const char* data_home = getenv("XDG_DATA_HOME");
  std::filesystem::path folder = std::filesystem::path(data_home ? data_home : "") /
                                 (development ? "com.tessaravine.app.dev" : "com.tessaravine.app");
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return folder;
}

}  // namespace tessaravine::testing
