/*
 * Tells a running desktop application about an event over loopback TCP. notify_desktop_app builds
 * the notice once, then tries the ports in order through connect_loopback, and an Fd closes the
 * socket on every way out of the loop body.
 */
#include "native-host/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/json/writer.h"
#include "shared/util/logging.h"
#include "shared/util/socket_io.h"
#include "shared/util/time.h"

namespace tessaravine::host {
namespace {

constexpr int kConnectTimeoutMs = 100;

// Owns one descriptor; -1 stands for none and is not closed. Copying is off because two owners
// would close the same descriptor twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A connected blocking socket, or -1.
int connect_loopback(std::uint16_t port) {
  // Non-blocking at first, so that connect returns at once and poll can set the time limit.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    // A signal can interrupt poll before the socket is ready; that is no failed connection.
    do {
      ready = ::poll(&p, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    // A refused connection also wakes poll, so readiness alone proves nothing; only SO_ERROR being
    // 0 means connected.
    int err = 0;
    socklen_t len = sizeof err;
    if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
  }
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  // Back to blocking for the caller's write.
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string build_host_notice(std::string_view event_type) {
  json::Writer w;
  w.begin_object();
  w.key("timestamp");
  w.string(current_timestamp());
  w.key("type");
  w.string(event_type);
  w.end_object();
  return std::move(w).take();
}

Result<void, std::string> notify_desktop_app(std::string_view event_type, const std::vector<std::uint16_t>& ports) {
  const std::string notice = build_host_notice(event_type);
  auto log = logger("tessaravine_native_host::socket");
  for (std::uint16_t port : ports) {
    Fd fd(connect_loopback(port));
    if (fd.get() < 0) continue;
    if (!send_all(fd.get(), notice)) return std::string(std::strerror(errno));
    log->info("Notified desktop app on port {}: {}", port, event_type);
    return {};
  }
  log->debug("No desktop app reached on any port; notice skipped");
  return {};
}

}  // namespace tessaravine::host
