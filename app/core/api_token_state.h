#pragma once

// The API token of this run, handed to the HTTP server and the page. Immutable
// after start-up, so any thread may read it.

#include <string>

namespace tessaravine::app {

// The API token of this run: 64 lower-case hexadecimal characters, made once
// at start, kept in memory only and never changed. Handed over by type
// (AppHandle::state<ApiTokenState>()).
struct ApiTokenState {
  const std::string token;
};

}  // namespace tessaravine::app
