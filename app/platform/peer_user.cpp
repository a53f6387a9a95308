#include "app/platform/peer_user.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shared/util/unique_fd.h"

namespace tessaravine::app::platform {
namespace {

// The two ends of an accepted connection, as the accepted socket sees them.
struct Ends {
  sockaddr_storage local{};  // the address the peer connected to
  sockaddr_storage peer{};   // the connecting socket's own address
};

std::optional<Ends> ends_of(int fd) {
  Ends ends;
  socklen_t local_size = sizeof ends.local, peer_size = sizeof ends.peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ends.local), &local_size) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&ends.peer), &peer_size) != 0 ||
      ends.local.ss_family != ends.peer.ss_family ||
      (ends.local.ss_family != AF_INET && ends.local.ss_family != AF_INET6))
    return std::nullopt;
  return ends;
}

// ---------------------------------------------------------------------------
// Socket diagnostics over netlink: the kernel looks the connecting socket up
// by its four addresses and ports, as it does for an arriving packet.

enum class DiagAnswer { found, not_found, unavailable };

// Set once the kernel has answered a look-up: from then on, "not found"
// means the peer is gone, not that the kernel can't look TCP sockets up.
std::atomic<bool> g_diag_answered{false};

inet_diag_req_v2 diag_request(const Ends& ends) {
  inet_diag_req_v2 request{};
  request.sdiag_family = static_cast<std::uint8_t>(ends.local.ss_family);
  request.sdiag_protocol = IPPROTO_TCP;
  request.idiag_states = ~0U;
  // The connecting socket's row: its own end is the source.
  auto set = [&](const auto& peer_address, std::uint16_t peer_port, const auto& local_address,
                 std::uint16_t local_port) {
    request.id.idiag_sport = peer_port;
    request.id.idiag_dport = local_port;
    std::memcpy(request.id.idiag_src, &peer_address, sizeof peer_address);
    std::memcpy(request.id.idiag_dst, &local_address, sizeof local_address);
  };
  if (ends.local.ss_family == AF_INET) {
    const auto& local = reinterpret_cast<const sockaddr_in&>(ends.local);
    const auto& peer = reinterpret_cast<const sockaddr_in&>(ends.peer);
    set(peer.sin_addr, peer.sin_port, local.sin_addr, local.sin_port);
  } else {
    const auto& local = reinterpret_cast<const sockaddr_in6&>(ends.local);
    const auto& peer = reinterpret_cast<const sockaddr_in6&>(ends.peer);
    set(peer.sin6_addr, peer.sin6_port, local.sin6_addr, local.sin6_port);
  }
  request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

DiagAnswer ask_diag(const Ends& ends, uid_t& owner) {
  UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!netlink.valid()) return DiagAnswer::unavailable;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;  // exactly this socket, no dump
  message.header.nlmsg_seq = 1;
  message.body = diag_request(ends);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message))
    return DiagAnswer::unavailable;
  // The kernel answers while handling the request, so the reply is queued
  // by now; never wait on the accepting thread.
  alignas(nlmsghdr) char reply[8192];
  ssize_t size = ::recv(netlink.get(), reply, sizeof reply, MSG_DONTWAIT);
  if (size <= 0) return DiagAnswer::unavailable;
  auto length = static_cast<unsigned int>(size);
  for (auto* header = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(header, length);
       header = NLMSG_NEXT(header, length)) {
    if (header->nlmsg_type == NLMSG_ERROR) {
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
      return error->error == -ENOENT ? DiagAnswer::not_found : DiagAnswer::unavailable;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->id.idiag_sport != message.body.id.idiag_sport || found->id.idiag_dport != message.body.id.idiag_dport)
      continue;
    owner = found->idiag_uid;
    return DiagAnswer::found;
  }
  return DiagAnswer::unavailable;
}

// ---------------------------------------------------------------------------
// The kernel's tables of every TCP socket, read line by line.

// An address and port as the kernel's tables print them: each 32-bit word of
// the address in the machine's own byte order, then the port.
std::string table_entry(const std::uint32_t* words, int count, std::uint16_t port_network_order) {
  std::string out;
  for (int i = 0; i < count; ++i) out += fmt::format("{:08X}", words[i]);
  return out + fmt::format(":{:04X}", ntohs(port_network_order));
}

struct TableEnds {
  std::string peer;   // the connecting socket's own address
  std::string local;  // the address it connected to
};

// The owner of the table row whose local end is `ends.peer` and whose remote
// end is `ends.local`: the connecting socket's row.
std::optional<uid_t> owner_in(const char* table, const TableEnds& ends) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (local == ends.peer && remote == ends.local) {
      char* end = nullptr;
      unsigned long owner = std::strtoul(uid.c_str(), &end, 10);
      if (end != uid.c_str() && *end == '\0') return static_cast<uid_t>(owner);
    }
  }
  return std::nullopt;
}

std::optional<uid_t> owner_in_tables(const Ends& ends) {
  if (ends.local.ss_family == AF_INET) {
    const auto& l = reinterpret_cast<const sockaddr_in&>(ends.local);
    const auto& p = reinterpret_cast<const sockaddr_in&>(ends.peer);
    if (auto owner = owner_in("/proc/net/tcp", {table_entry(&p.sin_addr.s_addr, 1, p.sin_port),
                                                table_entry(&l.sin_addr.s_addr, 1, l.sin_port)}))
      return owner;
    // A client's IPv6 socket reaches an IPv4 listener with mapped addresses.
    auto mapped = [](std::uint32_t v4) { return std::vector<std::uint32_t>{0, 0, htonl(0xFFFF), v4}; };
    auto p6 = mapped(p.sin_addr.s_addr), l6 = mapped(l.sin_addr.s_addr);
    return owner_in("/proc/net/tcp6", {table_entry(p6.data(), 4, p.sin_port), table_entry(l6.data(), 4, l.sin_port)});
  }
  const auto& l = reinterpret_cast<const sockaddr_in6&>(ends.local);
  const auto& p = reinterpret_cast<const sockaddr_in6&>(ends.peer);
  std::uint32_t lw[4], pw[4];
  std::memcpy(lw, &l.sin6_addr, sizeof lw);
  std::memcpy(pw, &p.sin6_addr, sizeof pw);
  return owner_in("/proc/net/tcp6", {table_entry(pw, 4, p.sin6_port), table_entry(lw, 4, l.sin6_port)});
}

}  // namespace

std::optional<uid_t> peer_owner_by_diag(int fd) {
  auto ends = ends_of(fd);
  uid_t owner = 0;
  if (!ends || ask_diag(*ends, owner) != DiagAnswer::found) return std::nullopt;
  return owner;
}

std::optional<uid_t> peer_owner_by_tables(int fd) {
  auto ends = ends_of(fd);
  if (!ends) return std::nullopt;
  return owner_in_tables(*ends);
}

std::optional<uid_t> peer_owner(int fd) {
  auto ends = ends_of(fd);
  if (!ends) return std::nullopt;
  uid_t owner = 0;
  switch (ask_diag(*ends, owner)) {
    case DiagAnswer::found:
      g_diag_answered.store(true, std::memory_order_relaxed);
      return owner;
    case DiagAnswer::not_found:
      // The kernel gives the same answer when it has no look-up for TCP
      // sockets at all; until it has answered once, ask the tables.
      if (g_diag_answered.load(std::memory_order_relaxed)) return std::nullopt;
      return owner_in_tables(*ends);
    case DiagAnswer::unavailable:
      break;
  }
  return owner_in_tables(*ends);
}

bool peer_is_same_user(int fd) {
  auto owner = peer_owner(fd);
  return owner && *owner == ::geteuid();
}

}  // namespace tessaravine::app::platform
