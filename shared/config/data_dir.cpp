/*
 * Works out the data folder from the environment, falling from one variable to the next, then adds
 * the folder name for the mode.
 */
#include "shared/config/data_dir.h"

#include <cstdio>
#include <cstdlib>

namespace tessaravine {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  // A relative value counts as unset, since it would make the folder depend on the working
  // directory: XDG_DATA_HOME=data falls through to HOME.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_folder() {
  if (auto data_home = absolute_from_env("XDG_DATA_HOME")) return data_home;
  if (auto home = absolute_from_env("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

const char* data_folder_name(bool is_dev) { return is_dev ? "com.tessaravine.app.dev" : "com.tessaravine.app"; }

std::filesystem::path data_dir(bool is_dev) {
  auto roaming = roaming_data_folder();
  if (!roaming) {
    std::fputs("Failed to get app data dir: no data folder for the current user (set HOME or XDG_DATA_HOME)\n", stderr);
    std::fflush(stderr);
    // Ends the process from here, so destructors of the callers' local objects do not run.
    std::exit(101);
  }
  return *roaming / data_folder_name(is_dev);
}

}  // namespace tessaravine
