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

// OneDrive from "OneDrive", Dropbox and iCloud Drive inside the profile
// folder "USERPROFILE" when something exists there; nothing at all without
// a profile folder (the usual case on Linux).
std::vector<CloudDir> detect_cloud_dirs(const EnvLookup& env);
std::vector<CloudDir> detect_cloud_dirs();

}  // namespace tessaravine::app::backup
