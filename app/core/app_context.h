#pragma once

// The build's configuration as start-up needs it before the window exists.
// Built once on a thread of its own, then a plain value.

#include <functional>
#include <string>

#include "app/platform/window_config.h"
#include "shared/util/result.h"

namespace tessaravine::app {

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;
};

// The application configuration the start-up needs before the window
// exists: the identifier (which names the data folder and selects the
// environment settings), the window "main", the updater settings.
struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  WindowConfig main_window;
  UpdaterConfig updater;
  std::string analytics_key;
};

// The configuration of this build.
AppContext build_app_context();

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextThreadError {
  enum class Kind { Spawn, Failed } kind;
  std::string message;
};

// Runs `builder` on a thread of its own with an 8 MiB stack, joins it at
// once and returns what it built. Spawn: the thread could not be created
// ("unable to create thread with 8MiB stack: ..."); Failed: the builder did
// not complete.
Result<AppContext, ContextThreadError> build_context_on_thread(const std::function<AppContext()>& builder);

// build_context_on_thread with build_app_context; a failure ends the process
// (one line on standard error, exit code 101).
AppContext build_app_context_or_exit();

}  // namespace tessaravine::app
