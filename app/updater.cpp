/*
 * Hands the app a shared service holding a copy of the updater configuration.
 */
#include "app/updater.h"

namespace tessaravine::app {

Result<void, std::string> add_updater(const AppHandle& app, const UpdaterConfig& config) {
  // A refused hand-over becomes an error text for the caller.
  if (!app.manage(std::make_shared<UpdaterService>(UpdaterService{config}))) {
    return std::string("the updater service was already added");
  }
  return {};
}

}  // namespace tessaravine::app
