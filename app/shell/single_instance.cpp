/*
 * Decides through a file lock whether this process is the first instance, and carries later
 * launches to that one over a local socket. The first instance binds the socket while acquiring
 * the lock, and a background thread serves it once listening is started. A later start sends one
 * line of JSON with its arguments and folder, then gets null. Descriptors of -1 stand for a
 * missing lock or socket, and the methods skip them.
 */
#include "app/shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "shared/util/logging.h"
#include "shared/util/socket_io.h"

namespace tessaravine::app {

namespace fs = std::filesystem;

namespace {

bool socket_address(const fs::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminating zero must fit as well. With Linux's 108-byte field, a path of 107 bytes passes
  // and one of 108 doesn't.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

fs::path SingleInstance::runtime_folder(const fs::path& fallback) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    std::error_code error;
    if (fs::is_directory(runtime, error)) return runtime;
  }
  // Errors aren't reported here. If the folder can't be used, opening the lock file in acquire()
  // fails and is logged there.
  std::error_code error;
  fs::create_directories(fallback, error);
  ::chmod(fallback.c_str(), 0700);
  return fallback;
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const fs::path& folder, const std::string& name,
                                                        const std::vector<std::string>& arguments,
                                                        const std::string& working_folder) {
  const fs::path lock_path = folder / (name + ".lock");
  const fs::path socket_path = folder / (name + ".sock");
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    // Without a lock file there is no way to tell; run as the only instance.
    logger("tessaravine_app_lib")
        ->warn("Single-instance lock {} unavailable: {}", lock_path.string(), std::strerror(errno));
    return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
  }
  // The kernel drops this lock when the holder ends, even after a crash, so a leftover lock file
  // doesn't block the next start. LOCK_NB makes a later start go on to the handover instead of
  // waiting.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    sockaddr_un address{};
    if (!socket_address(socket_path, address)) return nullptr;
    // Invalid UTF-8 in an argument is replaced instead of throwing. The compact form escapes line
    // breaks inside strings, so the final one is the only one and marks the end, as in
    // {"args":["app"],"cwd":"/tmp"}.
    const std::string message = nlohmann::json{{"args", arguments}, {"cwd", working_folder}}.dump(
                                    -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                "\n";
    // The first instance may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 50; ++attempt) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send_all(fd, message);
        ::close(fd);
        return nullptr;
      }
      if (fd >= 0) ::close(fd);
      // Fifty tries with 100 ms between them give about five seconds. After that this start still
      // ends, without its message delivered.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }

  int socket_fd = -1;
  sockaddr_un address{};
  if (socket_address(socket_path, address)) {
    ::unlink(socket_path.c_str());  // left by an instance that ended
    socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Launches can connect from here on. They wait in the backlog of 8 until listen() starts its
    // thread.
    if (socket_fd >= 0 && (::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                           ::listen(socket_fd, 8) != 0)) {
      ::close(socket_fd);
      // Without a socket the lock still keeps the instance single; later launches just can't reach
      // it.
      socket_fd = -1;
    }
    if (socket_fd >= 0) ::chmod(socket_path.c_str(), 0600);
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, socket_fd));
}

void SingleInstance::listen(SecondLaunch on_second) {
  if (socket_fd_ < 0) return;
  std::thread([fd = socket_fd_, on_second = std::move(on_second)] {
    for (;;) {
      int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        // These two concern an interrupted call or one lost connection. Any other error ends the
        // thread.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      // Connections are served one after another, so a silent peer may hold up the next for only
      // two seconds per read.
      timeval timeout{2, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string bytes;
      char buffer[4096];
      // Reading ends at the line break, at the peer's close, at the timeout or once 65536 bytes
      // are in.
      while (bytes.size() < 65536) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.back() == '\n') break;
      }
      ::close(connection);
      auto message = nlohmann::json::parse(bytes, nullptr, false);
      std::vector<std::string> arguments;
      std::string working_folder;
      if (message.is_object()) {
        try {
          // A member of the wrong type throws. If only "cwd" is wrong, the arguments read before
          // it are kept and the folder stays empty.
          arguments = message.value("args", std::vector<std::string>{});
          working_folder = message.value("cwd", std::string{});
        } catch (const nlohmann::json::exception&) {
        }
      }
      // Called for unreadable messages too, with empty values: the connection alone tells of a
      // second launch.
      on_second(std::move(arguments), std::move(working_folder));
    }
  }).detach();
}

SingleInstance::~SingleInstance() {
  if (socket_fd_ >= 0) ::close(socket_fd_);
  // Closing the descriptor gives up the lock. Both files stay in the folder; the next acquire()
  // reopens the lock file and replaces the socket.
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace tessaravine::app
