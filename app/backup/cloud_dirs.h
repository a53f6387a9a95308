#pragma once

// Folders of cloud-sync services offered as backup targets. Pure look-ups of
// the environment and the file system, safe from any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/backup.h"

namespace tessaravine::app::backup {

// Reads one environment variable as raw bytes; none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The profile folder is "USERPROFILE" when set, else "HOME". OneDrive from
// the variable "OneDrive", else "<profile>/OneDrive"; Dropbox and iCloud
// Drive inside the profile folder; each folder of the profile only when
// something exists there. Nothing at all without a profile folder.
std::vector<CloudDir> detect_cloud_dirs(const EnvLookup& env);
std::vector<CloudDir> detect_cloud_dirs();

}  // namespace tessaravine::app::backup
