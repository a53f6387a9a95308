#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace tessaravine::testing {

// A temporary folder removed with everything in it when it goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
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
std::map<std::string, std::string> user_folders_under(const std::filesystem::path& base);
// Those folders plus no display and English: how the tests start the app.
std::map<std::string, std::string> headless_app_env(const std::filesystem::path& base);

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and
// XDG_CACHE_HOME at fresh folders under one temporary root, and returns it.
std::filesystem::path isolate_user_folders();

// The data folder the programs use under the isolated HOME, created (0700).
std::filesystem::path make_data_folder(bool development = false);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tessaravine::testing
