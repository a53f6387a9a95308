#pragma once

// What every request handler of the local HTTP API shares. A plain value,
// copied into the server at start and only read afterwards; the database
// behind it serialises its own use.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/db_state.h"
#include "shared/net/http_client.h"

namespace tessaravine::app::api {

// The origin under which the desktop window loads the embedded interface.
inline const std::vector<std::string> kDefaultWindowOrigins = {"tessaravine://app"};

// What every request handler of the local HTTP API shares: a handle to the
// application's one database connection and the token of this run.
struct ApiState {
  std::shared_ptr<DbState> db;
  std::string token;
  // Folder of the settings store files ("ai_config.json"); the data folder.
  std::filesystem::path settings_dir;
  std::vector<std::string> window_origins = kDefaultWindowOrigins;
  // A development build also allows the development server's origins (port 1420).
  bool development = false;
  // Limits of the calls to the chat-completion service.
  net::HttpOptions chat_http;
};

}  // namespace tessaravine::app::api
