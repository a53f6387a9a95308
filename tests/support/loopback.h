#pragma once

// Loopback TCP helpers for tests: connecting to a local port, polling for a
// condition, and talking to a port as another OS user. Stateless, safe from
// any thread.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/ports.h"

namespace tessaravine::testing {

// Polls `condition` until it holds; false when the timeout passes first.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Sends `bytes` on a new connection to 127.0.0.1:port, ends the sending
// side and returns what came back before the other end closed (waiting at
// most 5 s for it). Empty when no connection could be made.
std::string send_and_read(int port, const std::string& bytes);

// Holds a loopback port the way another program would.
struct PortHolder {
  explicit PortHolder(int port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  int fd = -1;
  bool bound = false;
};

// Whether this test process may act as another user (it runs as root).
bool can_switch_user();

// Connects to 127.0.0.1:port from a child process running as `uid`, sends
// `request`, ends its sending side unless `end_sending` is false, and returns
// everything received until the other end closed or 10 s passed without a
// byte (nullopt when the child could not connect).
std::optional<std::string> exchange_as_user(uid_t uid, int port, const std::string& request, bool end_sending = true);

}  // namespace tessaravine::testing
