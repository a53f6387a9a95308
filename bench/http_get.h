#pragma once

// One GET to the app's HTTP API on loopback, over a fresh connection, with
// the API token. Stateless; safe from any thread.

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ports.h"

namespace tessaravine::bench {

// Reserves room for the whole reply once its header, with a Content-Length,
// has arrived; false while the header is incomplete.
inline bool reserve_for_body(std::string& reply) {
  std::size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string_view header(reply.data(), end);
  for (std::size_t at = header.find("\r\n"); at != std::string_view::npos; at = header.find("\r\n", at + 2)) {
    std::string_view line = header.substr(at + 2, header.find("\r\n", at + 2) - (at + 2));
    constexpr std::string_view kName = "content-length:";
    if (line.size() <= kName.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < kName.size() && same; ++i)
      same = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == kName[i];
    if (!same) continue;
    std::size_t length = std::strtoull(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
    reply.reserve(end + 4 + length);
    break;
  }
  return true;
}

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
  bool sized = false;
  while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
    reply->append(buffer.data(), static_cast<std::size_t>(n));
    // Room for the whole body once its length is known, as HTTP clients
    // make it, rather than growing the text many times over.
    if (!sized) sized = reserve_for_body(*reply);
  }
  ::close(fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tessaravine::bench
