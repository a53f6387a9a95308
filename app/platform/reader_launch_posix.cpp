/*
 * Starts a helper program over a socket pair, feeds it one request while collecting its reply, and
 * turns its exit status into a verdict. The parent calls start(), then exchange(), then end(); the
 * child calls ready_reader_process() and moves bytes with read_request() and write_reply(). The
 * child applies its processor, core and memory limits itself, while the parent only watches the
 * deadline. Signals raised by those limits come back through waitpid in end(), so exchange() alone
 * doesn't tell whether the reader succeeded.
 */
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "app/platform/reader_launch.h"

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Makes limit_reader_process leave out the address-space limit.
#define TV_SANITIZED_BUILD 1
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TV_SANITIZED_BUILD 1
#endif

namespace tessaravine::app::platform {

namespace {

// The reader's process on one end of a socket pair, whose other end is its
// standard input and output.
class PosixReader final : public LaunchedReader {
 public:
  PosixReader(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  ~PosixReader() override {
    if (socket_ >= 0) ::close(socket_);
    if (!reaped_) end(true);
  }

  ReaderExchange exchange(std::string_view header, std::string_view body,
                          const std::function<bool(std::string_view)>& take, ReaderClock::time_point deadline) override;

  ReaderEnd end(bool kill) override {
    // Closing our end first wakes a reader blocked on its input or output, which then sees the
    // connection gone. Without `kill`, the wait that follows lasts as long as the reader keeps
    // running.
    if (socket_ >= 0) {
      ::close(socket_);
      socket_ = -1;
    }
    // A reader that has already exited but was not yet waited for keeps its exit status, so it can
    // still come out clean here.
    if (kill) ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {ReaderEnd::How::clean, status};
    // SIGXCPU: the processor time ran out; SIGKILL: past its hard limit, the
    // memory the system had, or the app ending it.
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
      return {ReaderEnd::How::limit, status};
    }
    return {ReaderEnd::How::failed, status};
  }

 private:
  pid_t pid_;
  int socket_;
  // Once the child is waited for, its pid may be given to another process, so the destructor must
  // not signal it again.
  bool reaped_ = false;
};

ReaderExchange PosixReader::exchange(std::string_view header, std::string_view body,
                                     const std::function<bool(std::string_view)>& take,
                                     ReaderClock::time_point deadline) {
  // Header and body are sent as one stream, with `sent` counting across both: with a 16-byte
  // header, sent == 16 selects the body from its offset 0.
  const std::size_t total = header.size() + body.size();
  std::size_t sent = 0;
  bool sending = true;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const auto left = deadline - ReaderClock::now();
    if (left <= ReaderClock::duration::zero()) return ReaderExchange::timed_out;
    pollfd ready{socket_, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    // The cast rounds down, so 0.4 ms left would become 0 and spin; the added 1 prevents that.
    // With 90 s left the wait is cut to 60,000 ms, and the loop then measures the deadline again.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(wait_ms, 60'000)));
    if (polled < 0 && errno != EINTR) return ReaderExchange::broken;
    if (polled <= 0) continue;
    if (sending && (ready.revents & POLLOUT) != 0) {
      const std::string_view next = sent < header.size() ? header.substr(sent) : body.substr(sent - header.size());
      const ssize_t written =
          ::send(socket_, next.data(), std::min(next.size(), buffer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written > 0) sent += static_cast<std::size_t>(written);
      // Shutting down the write side gives the reader its end of input. A failed send also stops
      // only the sending, so a reply already written is still collected. POLLOUT must then be
      // dropped, or poll could return at once each round.
      if ((written < 0 && errno != EAGAIN && errno != EINTR) || sent == total) {
        ::shutdown(socket_, SHUT_WR);
        sending = false;
      }
    }
    // After a hang-up, recv still returns the bytes left in the socket before it reports 0.
    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t received = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (received == 0) return ReaderExchange::ended;
      if (received < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return ReaderExchange::ended;
      }
      if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(received)))) return ReaderExchange::broken;
    }
  }
}

}  // namespace

std::optional<std::filesystem::path> program_beside_this_one(std::string_view name) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  auto program = exe.parent_path() / name;
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

// The reader limits itself (limit_reader_process) once it knows the size;
// posix_spawn has no way to set a child's limits without touching ours.
Result<std::unique_ptr<LaunchedReader>, std::string> LaunchedReader::start(const std::filesystem::path& program,
                                                                           const ReaderLimits& /*limits*/) {
  int sockets[2];
  // The duplicates made by dup2 don't inherit close-on-exec, so the reader keeps the connection
  // only as descriptors 0 and 1.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    return std::string("Cannot connect to the bookmark file reader: ") + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself. Our copy of the reader's end is closed
  // afterwards, since while it stayed open the reader's exit would not show as end of stream.
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(sockets[1]);
  if (spawned != 0) {
    ::close(sockets[0]);
    return "Cannot start the bookmark file reader " + path + ": " + std::strerror(spawned);
  }
  return std::make_unique<PosixReader>(pid, sockets[0]);
}

void ready_reader_process() {
  ::close_range(3, ~0u, 0);
  // With the signal ignored, writing to a closed connection fails with EPIPE and write_reply
  // returns false.
  std::signal(SIGPIPE, SIG_IGN);
}

void limit_reader_process(const ReaderLimits& limits) {
  // A limit of 10 gives SIGXCPU at 10 seconds and SIGKILL at 11; end() reports both as `limit`.
  const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // SIGXCPU dumps core by default, which would put the reader's memory on disk.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#ifndef TV_SANITIZED_BUILD
  // A sanitizer reserves far more address space for its own books.
  const rlimit address_space{limits.address_space, limits.address_space};
  ::setrlimit(RLIMIT_AS, &address_space);
#endif
}

// A stream may return fewer bytes than asked for, so this loops; on false, `data` may already be
// partly filled.
bool read_request(char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(STDIN_FILENO, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_reply(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace tessaravine::app::platform
