/*
 * Receives short JSON notices on a loopback TCP port and passes them to an emitter.
 * start_socket_server detaches one thread for run_socket_listener, which binds, then accepts
 * connections and gives each a detached thread with its own copy of the emitter. That thread reads
 * once, closes the socket, parses and emits. Several connections may be handled at once, so an
 * emitter must bear concurrent calls.
 */
#include "app/notice_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "app/app_handle.h"
#include "app/env_config.h"
#include "app/fatal.h"
#include "app/port_conflict.h"
#include "shared/util/text.h"

namespace tessaravine::app {

namespace {

constexpr std::size_t kNoticeBufferSize = 1024;

// The newline is joined on first so that a line goes out in a single fwrite; lines printed by
// connection threads at the same moment then don't mix.
void print_line(std::FILE* stream, const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// A listening socket on 127.0.0.1:port, or the system's error text. No
// SO_REUSEPORT, so a port another program listens on is reported as taken.
Result<int, std::string> bind_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  // Lets a restarted program bind while old connections on the port are still in TIME_WAIT. On
  // Linux a port with a live listener is still refused.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
    // The text is taken before close(), which may overwrite errno.
    std::string error = std::strerror(errno);
    ::close(fd);
    return error;
  }
  return fd;
}

}  // namespace

std::optional<nlohmann::json> parse_host_notice(std::string_view bytes) {
  if (bytes.empty() || !is_valid_utf8(bytes)) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // leaves by the same return as an array or a number.
  auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  return value;
}

void handle_socket_connection(int fd, const NoticeEmitter& emit) {
  char buffer[kNoticeBufferSize];
  ssize_t n;
  do {
    n = ::recv(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // Zero means the peer closed without sending; a negative count includes the listener's read
  // timeout. The socket is already closed, so no return from here on leaks it.
  if (n <= 0) return;
  auto notice = parse_host_notice(std::string_view(buffer, static_cast<std::size_t>(n)));
  if (!notice) return;
  print_line(stdout, "Received event from Native Host: " + (*notice)["type"].get<std::string>());
  auto emitted = emit(*notice);
  if (!emitted) print_line(stderr, "Failed to emit event: " + emitted.error());
}

void run_socket_listener(std::uint16_t port, NoticeEmitter emit, std::function<void()> on_conflict,
                         ListenerOptions options) {
  int listener = -1;
  for (int attempt = 1;; ++attempt) {
    auto bound = bind_loopback(port);
    if (bound) {
      listener = *bound;
      break;
    }
    // With the defaults, failures 1 to 4 each wait 500 ms and the fifth gives up, about two
    // seconds in all. Even with attempts at 0 one bind is tried.
    if (attempt >= options.attempts) {
      print_line(stderr, "Failed to bind socket server after retries: " + bound.error());
      if (on_conflict) on_conflict();
      return;
    }
    print_line(stderr, "Socket bind attempt " + std::to_string(attempt) + "/" + std::to_string(options.attempts) +
                           " failed: " + bound.error() + ", retrying...");
    std::this_thread::sleep_for(options.retry_delay);
  }
  print_line(stdout, "Socket server listening on port " + std::to_string(port));

  for (;;) {
    int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR) continue;
      print_line(stderr, std::string("Socket connection error: ") + std::strerror(errno));
      continue;
    }
    // A silent peer must not pin its thread for ever.
    timeval timeout{};
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A total
    // of zero would switch the timeout off.
    timeout.tv_sec = static_cast<time_t>(options.read_timeout.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((options.read_timeout.count() % 1000) * 1000);
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    try {
      std::thread(handle_socket_connection, connection, emit).detach();
    } catch (const std::system_error&) {
      ::close(connection);
      print_line(stderr, "failed to spawn thread");
      return;
    }
  }
}

void start_socket_server(const AppHandle& app) {
  const std::uint16_t port = get_env_config().socket_port;
  // The handle is captured by copy because the detached thread outlives this call and its
  // reference.
  NoticeEmitter emit = [app](const nlohmann::json& notice) { return app.emit("native-host-event", notice); };
  try {
    std::thread(run_socket_listener, port, std::move(emit), [port] { notify_port_conflict(port, true); },
                ListenerOptions{})
        .detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

}  // namespace tessaravine::app
