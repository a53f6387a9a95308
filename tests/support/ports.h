#pragma once

// Loopback TCP probes shared by the tests and the benchmarks (no test
// framework here): listening on and connecting to a local port, sending on
// a connection, waiting for a port to accept, and which process listens on
// the app's fixed ports. Stateless; safe from any thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "shared/util/socket_io.h"

namespace tessaravine::testing {

// A blocking socket connected to 127.0.0.1:port, or -1.
inline int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket listening on 127.0.0.1:port (0: a free port, see bound_port),
// or -1 when the port can't be had.
inline int listen_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The port a bound socket has.
inline int bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Sends all of `bytes` on a connected socket; false when the connection
// fails first (a closed peer raises no SIGPIPE).
using tessaravine::send_all;

// Whether something accepts TCP connections on 127.0.0.1:port now.
inline bool port_accepts(int port) {
  const int fd = connect_loopback(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The ports the app binds at every start: its browser host notices and its
// HTTP server. Tests and benchmarks that start the app need both free.
inline constexpr std::uint16_t kAppNoticePort = 19527;
inline constexpr std::uint16_t kAppHttpPort = 19528;
inline constexpr int kFixedPorts[] = {kAppNoticePort, kAppHttpPort};

// The inodes of the TCP sockets listening on `port` (any address, IPv4 or
// IPv6), read from the kernel's tables as the process `pid` sees them (its
// network namespace). Nothing is sent to the port, nor a connection made.
inline std::vector<unsigned long> listening_sockets(int port, const std::string& pid = "self") {
  std::vector<unsigned long> inodes;
  for (const char* table : {"tcp", "tcp6"}) {
    std::ifstream in("/proc/" + pid + "/net/" + table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      // slot, local address:port, remote, state, queues, timer, retransmits, uid, timeout, inode
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      constexpr std::string_view kListen = "0A";
      if (!fields || state != kListen || colon == std::string::npos) continue;
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.push_back(inode);
    }
  }
  return inodes;
}

// Whether anything listens on TCP `port` in this network namespace.
inline bool port_taken(int port) { return !listening_sockets(port).empty(); }

// Whether the process `pid` itself holds a socket listening on `port`.
inline bool listens_on(pid_t pid, int port) {
  const std::string process = std::to_string(pid);
  const std::vector<unsigned long> inodes = listening_sockets(port, process);
  if (inodes.empty()) return false;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + process + "/fd", error)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
    if (target.rfind("socket:[", 0) != 0) continue;
    const unsigned long inode = std::stoul(target.substr(8));
    if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) return true;
  }
  return false;
}

// Waits until the process `pid` listens on `port` itself; false when the
// timeout passes first or the process is gone.
inline bool wait_for_own_port(pid_t pid, int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (listens_on(pid, port)) return true;
    if (std::chrono::steady_clock::now() >= deadline || ::kill(pid, 0) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What a test or benchmark that needs the fixed port `port` says when
// another program holds it: it never talks to a program it did not start.
inline std::string port_taken_message(int port) {
  return "port taken: something else listens on 127.0.0.1:" + std::to_string(port) +
         ". These tests start the app on its fixed ports 19527 and 19528 and talk only to the app they started; "
         "stop the program holding the port (a running Tessaravine?) or run the tests in a network namespace of "
         "their own (unshare -n).";
}

// The first of the fixed ports another program holds, or 0 when both are free.
inline int taken_fixed_port() {
  for (int port : kFixedPorts) {
    if (port_taken(port)) return port;
  }
  return 0;
}

}  // namespace tessaravine::testing
