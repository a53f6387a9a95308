#pragma once

// The desktop application's environment settings (development or production
// ports and host name). Written once at start-up, before any reader; read from
// any thread afterwards.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaravine::app {

// The desktop application's environment settings, chosen once at start from
// the application identifier and never changed.
struct EnvConfig {
  bool is_dev;
  std::uint16_t socket_port;
  std::uint16_t http_port;
  std::string_view native_host_name;

  bool operator==(const EnvConfig&) const = default;
};

inline constexpr EnvConfig kProductionEnv{false, 19527, 19528, "com.tessaravine.native_host"};
inline constexpr EnvConfig kDevelopmentEnv{true, 19529, 19530, "com.tessaravine.native_host.dev"};

// The set an identifier selects: development when it ends in ".dev" exactly.
const EnvConfig& env_config_for(std::string_view identifier);

// Diagnostic text: the record name and its four fields in order.
std::string describe(const EnvConfig& config);

// Chooses the set for `identifier`, logs the mode and stores it in the
// process-wide write-once cell. A second call stops the process with
// "EnvConfig already initialized".
void init_env_config(std::string_view identifier);

// The stored set. Before init_env_config it stops the process with
// "EnvConfig not initialized. Call init_env_config first.".
const EnvConfig& get_env_config();

}  // namespace tessaravine::app
