#include "app/platform/peer_user.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace tessaravine::app::platform {
namespace {

// An address and port as the kernel's tables print them: each 32-bit word of
// the address in the machine's own byte order, then the port.
std::string table_entry(const std::uint32_t* words, int count, std::uint16_t port_network_order) {
  std::string out;
  for (int i = 0; i < count; ++i) out += fmt::format("{:08X}", words[i]);
  return out + fmt::format(":{:04X}", ntohs(port_network_order));
}

struct Ends {
  std::string peer;   // the connecting socket's own address
  std::string local;  // the address it connected to
};

// The owner of the table row whose local end is `ends.peer` and whose remote
// end is `ends.local`: the connecting socket's row.
std::optional<unsigned long> owner_in(const char* table, const std::vector<Ends>& candidates) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    for (const Ends& ends : candidates) {
      if (local == ends.peer && remote == ends.local) {
        char* end = nullptr;
        unsigned long owner = std::strtoul(uid.c_str(), &end, 10);
        if (end != uid.c_str() && *end == '\0') return owner;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool peer_is_same_user(int fd) {
  sockaddr_storage local{}, peer{};
  socklen_t local_size = sizeof local, peer_size = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || local.ss_family != peer.ss_family)
    return false;

  std::optional<unsigned long> owner;
  if (local.ss_family == AF_INET) {
    const auto& l = reinterpret_cast<const sockaddr_in&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    owner = owner_in("/proc/net/tcp", {Ends{table_entry(&p.sin_addr.s_addr, 1, p.sin_port),
                                            table_entry(&l.sin_addr.s_addr, 1, l.sin_port)}});
    if (!owner) {
      // A client's IPv6 socket reaches an IPv4 listener with mapped addresses.
      auto mapped = [](std::uint32_t v4) {
        return std::vector<std::uint32_t>{0, 0, htonl(0xFFFF), v4};
      };
      auto p6 = mapped(p.sin_addr.s_addr), l6 = mapped(l.sin_addr.s_addr);
      owner = owner_in("/proc/net/tcp6",
                       {Ends{table_entry(p6.data(), 4, p.sin_port), table_entry(l6.data(), 4, l.sin_port)}});
    }
  } else if (local.ss_family == AF_INET6) {
    const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
    std::uint32_t lw[4], pw[4];
    std::memcpy(lw, &l.sin6_addr, sizeof lw);
    std::memcpy(pw, &p.sin6_addr, sizeof pw);
    owner = owner_in("/proc/net/tcp6", {Ends{table_entry(pw, 4, p.sin6_port), table_entry(lw, 4, l.sin6_port)}});
  }
  return owner && *owner == static_cast<unsigned long>(::geteuid());
}

}  // namespace tessaravine::app::platform
