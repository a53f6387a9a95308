/*
 * Talks to loopback ports over blocking sockets, either in this process or from a forked child
 * that has taken another user id. Both exchanges send the request first, then gather the reply
 * until end of stream, an error or the receive timeout. The child passes the reply back through a
 * pipe and its success through its exit status, and the parent needs both.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tessaravine::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Checked after the condition, so a zero timeout still tests it once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string send_and_read(int port, const std::string& bytes) {
  int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, bytes);
  ::shutdown(fd, SHUT_WR);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string reply;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

PortHolder::PortHolder(int port) : fd(listen_loopback(port)), bound(fd >= 0) {}

PortHolder::~PortHolder() { ::close(fd); }

bool can_switch_user() { return ::geteuid() == 0; }

std::optional<std::string> exchange_as_user(uid_t uid, int port, const std::string& request, bool end_sending) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here on: the parent has other threads.
    ::close(out[0]);
    // The group goes first: without root's user id it could no longer be changed. The raw calls
    // skip the C library's wrappers, which try to change every thread of the process.
    if (::syscall(SYS_setresgid, uid, uid, uid) != 0 || ::syscall(SYS_setresuid, uid, uid, uid) != 0) ::_exit(2);
    int fd = connect_loopback(port);
    if (fd < 0) ::_exit(3);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (std::size_t sent = 0; sent < request.size();) {
      ssize_t n = ::write(fd, request.data() + sent, request.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (end_sending) ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      if (::write(out[1], buffer, static_cast<std::size_t>(n)) != n) break;
    }
    ::_exit(0);
  }
  ::close(out[1]);
  if (child < 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string received;
  char buffer[4096];
  // Drained before waitpid: a child whose reply overfills the pipe would block in write and never
  // exit.
  for (;;) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 2 (ids not changed) and 3 (no connection) end here; a connection without a reply gives
  // an empty string.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return received;
}

}  // namespace tessaravine::testing
