#include "app/bookmark_html/reader_process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "app/bookmark_html/parse_limits.h"
#include "app/bookmark_html/reader_messages.h"
#include "shared/util/logging.h"

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TV_SANITIZED_BUILD 1
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TV_SANITIZED_BUILD 1
#endif

namespace tessaravine::app::html {

namespace {

using Clock = std::chrono::steady_clock;

// What the app sends first: these bytes, then the text's size (eight bytes,
// little endian), then the text.
constexpr char kMagic[4] = {'T', 'V', 'B', 'R'};
constexpr std::size_t kRequestHeader = sizeof(kMagic) + 8;
constexpr std::uint64_t kLargestText = std::uint64_t{1} << 30;

// The system's limits on the reader for a text of `size` bytes. The parse's
// own budgets stop any file long before these; they bound what those cannot
// see. Processor time: a browser's file reads at several megabytes a second,
// the budgets let a file cost about a tenth of that.
struct SystemLimits {
  rlim_t cpu_seconds;
  rlim_t address_space;
  Clock::duration deadline;
};

SystemLimits system_limits(std::size_t size) {
  const rlim_t cpu_seconds = 10 + size / (std::size_t{1} << 20);
  // The tree's budget, the texts (the file, its escaped copy, the items and
  // the trace) and the program itself.
  const rlim_t address_space = tree_memory_budget(size) + 32 * size + (std::size_t{1} << 30);
  // Time on a busy machine passes faster than processor time.
  return {cpu_seconds, address_space, std::chrono::seconds(2 * cpu_seconds + 30)};
}

auto log() { return logger("tessaravine_app_lib::import"); }

void put_u64(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::optional<std::filesystem::path> reader_program() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  auto program = exe.parent_path() / kReaderProgram;
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

// The reader's process, from its start to the status it ended with.
class ReaderChild {
 public:
  ReaderChild(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  ~ReaderChild() {
    if (socket_ >= 0) ::close(socket_);
    if (!reaped_) end(true);
  }
  ReaderChild(const ReaderChild&) = delete;
  ReaderChild& operator=(const ReaderChild&) = delete;

  int socket() const { return socket_; }

  // Closes the connection and waits for the reader to end, killing it first
  // when `kill` is set; its wait status.
  int end(bool kill) {
    if (socket_ >= 0) {
      ::close(socket_);
      socket_ = -1;
    }
    if (kill) ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_;
  int socket_;
  bool reaped_ = false;
};

std::optional<ReaderChild> start_reader(const std::filesystem::path& program) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    log()->error("Cannot connect to the bookmark file reader: {}", std::strerror(errno));
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(sockets[1]);
  if (spawned != 0) {
    ::close(sockets[0]);
    log()->error("Cannot start the bookmark file reader {}: {}", path, std::strerror(spawned));
    return std::nullopt;
  }
  return std::optional<ReaderChild>(std::in_place, pid, sockets[0]);
}

// How the exchange with the reader went.
enum class Exchange { ended, timed_out, broken };

// Sends the request and takes the reader's messages until it closes the
// connection, the deadline passes or the messages break the rules.
Exchange exchange(int socket, std::string_view text, MessageReader& messages, Clock::time_point deadline) {
  std::string header(kMagic, sizeof(kMagic));
  put_u64(header, text.size());
  const std::size_t total = header.size() + text.size();
  std::size_t sent = 0;
  bool sending = true;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return Exchange::timed_out;
    pollfd ready{socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(wait_ms, 60'000)));
    if (polled < 0 && errno != EINTR) return Exchange::broken;
    if (polled <= 0) continue;
    if (sending && (ready.revents & POLLOUT) != 0) {
      const std::string_view next =
          sent < header.size() ? std::string_view(header).substr(sent) : text.substr(sent - header.size());
      const ssize_t written =
          ::send(socket, next.data(), std::min(next.size(), buffer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written > 0) sent += static_cast<std::size_t>(written);
      // A reader that stopped reading has refused the file or failed: its
      // messages say which.
      if ((written < 0 && errno != EAGAIN && errno != EINTR) || sent == total) {
        ::shutdown(socket, SHUT_WR);
        sending = false;
      }
    }
    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t received = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (received == 0) return Exchange::ended;
      if (received < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return Exchange::ended;
      }
      if (!messages.feed(std::string_view(buffer.data(), static_cast<std::size_t>(received)))) {
        return Exchange::broken;
      }
    }
  }
}

// ---- In the reader program ----

bool read_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void limit_own_process(std::size_t size) {
  const SystemLimits limits = system_limits(size);
  const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#ifndef TV_SANITIZED_BUILD
  // A sanitizer reserves far more address space for its own books.
  const rlimit address_space{limits.address_space, limits.address_space};
  ::setrlimit(RLIMIT_AS, &address_space);
#endif
}

// Where a refusal met inside the parse is sent from.
MessageWriter* reader_messages = nullptr;

[[noreturn]] void stop_reading(Refusal why) {
  reader_messages->refused(why);
  ::_exit(0);
}

}  // namespace

Result<void, std::string> read_in_reader_process(std::string_view text, TraceBuffer& trace, const ItemSink& take) {
  const auto program = reader_program();
  if (!program) {
    log()->error("The bookmark file reader {} is not beside the program", kReaderProgram);
    return refusal_text(Refusal::unchecked);
  }
  std::optional<ReaderChild> reader = start_reader(*program);
  if (!reader) return refusal_text(Refusal::unchecked);

  // The reader's output grows with the file; far more means it went wrong.
  MessageReader messages(trace, take, 64 * text.size() + (std::size_t{64} << 20));
  const Exchange exchanged =
      exchange(reader->socket(), text, messages, Clock::now() + system_limits(text.size()).deadline);
  const bool complete = exchanged == Exchange::ended && messages.outcome().has_value();
  const int status = reader->end(!complete);
  if (exchanged == Exchange::timed_out) {
    log()->warn("The bookmark file reader passed its deadline");
    return refusal_text(Refusal::too_complex);
  }
  if (complete && WIFEXITED(status) && WEXITSTATUS(status) == 0) return *messages.outcome();
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL) && !messages.broken()) {
    log()->warn("The bookmark file reader was stopped by a system limit");
    return refusal_text(Refusal::too_complex);
  }
  log()->error("The bookmark file reader failed (wait status {:#x}{})", status,
               messages.broken() ? ", its messages broke the rules" : "");
  return refusal_text(Refusal::unchecked);
}

int run_reader_program(int in, int out) {
  // Nothing the app had open is the reader's business.
  ::close_range(3, ~0u, 0);
  std::signal(SIGPIPE, SIG_IGN);
  char header[kRequestHeader];
  if (!read_exactly(in, header, sizeof(header)) ||
      std::string_view(header, sizeof(kMagic)) != std::string_view(kMagic, sizeof(kMagic))) {
    return 2;
  }
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i)
    size = (size << 8) | static_cast<unsigned char>(header[sizeof(kMagic) + static_cast<std::size_t>(i)]);
  if (size > kLargestText) return 2;
  limit_own_process(static_cast<std::size_t>(size));
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!read_exactly(in, text.data(), text.size())) return 2;

  MessageWriter messages([out](std::string_view bytes) {
    if (!write_all(out, bytes)) ::_exit(3);
  });
  reader_messages = &messages;
  try {
    TraceBuffer trace([&messages](std::string_view lines) { messages.trace(lines); });
    const ItemSink send_item = [&messages](ParsedBookmark&& item) { messages.item(item); };
    auto read = read_general_parse(text, trace, send_item, &stop_reading);
    trace.flush();
    if (read.ok()) {
      messages.done();
    } else {
      messages.failed(read.error());
    }
  } catch (const std::bad_alloc&) {
    messages.refused(Refusal::too_complex);
  } catch (const std::exception&) {
    messages.refused(Refusal::unchecked);
  }
  return 0;
}

}  // namespace tessaravine::app::html
