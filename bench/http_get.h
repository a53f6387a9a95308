#pragma once

// One GET to the app's HTTP API on loopback, over a fresh connection, with
// the API token. Stateless; safe from any thread.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ports.h"

namespace tessaravine::bench {

// The time until the whole reply (status line, headers and body) is read
// into `reply`; -1 when the connection fails.
inline double http_get(std::uint16_t port, const std::string& target, const std::string& token, std::string* reply) {
  auto start = std::chrono::steady_clock::now();
  const int fd = testing::connect_loopback(port);
  if (fd < 0) return -1;
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nX-API-Token: " + token + "\r\nConnection: close\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), 0);
  std::vector<char> buffer(1 << 20);
  reply->clear();
  ssize_t n;
  while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) reply->append(buffer.data(), static_cast<std::size_t>(n));
  ::close(fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tessaravine::bench
