#pragma once

#include "app/app_context.h"
#include "app/app_handle.h"

namespace tessaravine::app {

// The updater service: holds the configuration's endpoint and public key for
// the update check of the interface. Handed over by type.
struct UpdaterService {
  UpdaterConfig config;
};

Result<void, std::string> add_updater(const AppHandle& app, const UpdaterConfig& config);

}  // namespace tessaravine::app
