/*
 * Picks one of two constant settings by the identifier's ending and publishes a pointer to it for
 * the whole process. init_env_config has to run before the first get_env_config: reading the empty
 * cell ends the process, as does filling it twice.
 */
#include "app/core/env_config.h"

#include <fmt/format.h>

#include <atomic>

#include "app/core/fatal.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace {
// Written once before any reader starts; the release/acquire pair makes that
// one store visible to every thread without a lock.
std::atomic<const EnvConfig*> g_config{nullptr};
}  // namespace

const EnvConfig& env_config_for(std::string_view identifier) {
  // Case-sensitive, dot included: "x.dev" gives ports 19529 and 19530, "xdev" gives 19527 and
  // 19528.
  return identifier.ends_with(".dev") ? kDevelopmentEnv : kProductionEnv;
}

std::string describe(const EnvConfig& c) {
  return fmt::format("EnvConfig {{ is_dev: {}, socket_port: {}, http_port: {}, native_host_name: \"{}\" }}", c.is_dev,
                     c.socket_port, c.http_port, c.native_host_name);
}

void init_env_config(std::string_view identifier) {
  const EnvConfig& chosen = env_config_for(identifier);
  auto log = logger("tessaravine_app_lib::env_config");
  if (chosen.is_dev) {
    log->info("Running in DEVELOPMENT mode (identifier: {})", identifier);
  } else {
    log->info("Running in PRODUCTION mode (identifier: {})", identifier);
  }
  const EnvConfig* expected = nullptr;
  // Succeeds only while the cell is null, so of two racing callers one ends in fatal, even if both
  // chose the same set.
  if (!g_config.compare_exchange_strong(expected, &chosen, std::memory_order_acq_rel)) {
    fatal("EnvConfig already initialized", describe(chosen));
  }
}

const EnvConfig& get_env_config() {
  const EnvConfig* config = g_config.load(std::memory_order_acquire);
  if (config == nullptr) fatal("EnvConfig not initialized. Call init_env_config first.");
  return *config;
}

}  // namespace tessaravine::app
