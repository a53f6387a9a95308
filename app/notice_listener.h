#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine::app {

class AppHandle;

// Hands an accepted notice on (in the application: emit "native-host-event").
using NoticeEmitter = std::function<Result<void, std::string>(const nlohmann::json& notice)>;

// The notice in the bytes of a connection's first read: valid UTF-8 holding
// exactly one JSON value (whitespace around it allowed) that is an object
// with a string member "type". Anything else gives nullopt.
std::optional<nlohmann::json> parse_host_notice(std::string_view bytes);

// Reads one notice from the connected socket `fd` with exactly one read of at
// most 1024 bytes, emits it, and closes `fd`. Nothing is ever written back;
// every early stop is silent.
void handle_socket_connection(int fd, const NoticeEmitter& emit);

struct ListenerOptions {
  int attempts = 5;
  std::chrono::milliseconds retry_delay{500};
  // How long a connection may stay silent before its thread gives up.
  std::chrono::milliseconds read_timeout{10000};
};

// Binds 127.0.0.1:port (up to five tries) and accepts connections for the
// life of the process, one thread per connection. Returns only when binding
// failed every time, after calling `on_conflict`.
void run_socket_listener(std::uint16_t port, NoticeEmitter emit, std::function<void()> on_conflict,
                         ListenerOptions options = {});

// Starts the listener thread on socket_port of the environment settings; it
// emits "native-host-event" through `app`. Returns at once.
void start_socket_server(const AppHandle& app);

}  // namespace tessaravine::app
