/*
 * Builds the list of sync folders from environment values and checks on the file system. The
 * look-up is passed in, so the same logic runs on any source of variables; the overload without
 * arguments supplies the process environment. Results keep a fixed order: OneDrive, Dropbox,
 * iCloud Drive.
 */
#include "app/backup/cloud_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shared/util/text.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

std::vector<CloudDir> detect_cloud_dirs(const EnvLookup& env) {
  std::vector<CloudDir> found;
  // The profile folder: USERPROFILE where the system sets it, else HOME.
  auto profile = env("USERPROFILE");
  if (!profile || profile->empty()) profile = env("HOME");
  // This comes before the OneDrive look-up, so that variable alone yields nothing.
  if (!profile || profile->empty()) return found;
  // Links are followed, so a dangling link counts as absent.
  auto exists = [](const fs::path& path) {
    std::error_code error;
    (void)fs::status(path, error);
    return !error;
  };
  if (auto onedrive = env("OneDrive"); onedrive && !onedrive->empty()) {
    // A set variable is taken without checking that the folder exists; one that isn't UTF-8 adds
    // nothing, and the profile's own folder isn't tried instead.
    if (is_valid_utf8(*onedrive)) found.push_back({"OneDrive", *onedrive, "onedrive"});
  } else if (const fs::path inside = fs::path(*profile) / "OneDrive"; exists(inside)) {
    found.push_back({"OneDrive", utf8_lossy(inside.native()), "onedrive"});
  }
  const std::pair<const char*, const char*> inside[] = {{"Dropbox", "Dropbox"}, {"iCloudDrive", "iCloud Drive"}};
  for (const auto& [folder, name] : inside) {
    const fs::path path = fs::path(*profile) / folder;
    if (exists(path))
      found.push_back({name, utf8_lossy(path.native()), folder == std::string_view("Dropbox") ? "dropbox" : "icloud"});
  }
  return found;
}

std::vector<CloudDir> detect_cloud_dirs() {
  return detect_cloud_dirs([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace tessaravine::app::backup
