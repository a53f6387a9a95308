#pragma once

// Driving the browser host from a benchmark: where its binary is, starting
// it with framed stdin/stdout pipes (its log dropped) in this process's
// environment, and one request and its reply at a time. For the
// benchmark's main thread.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessaravine::bench {

// The first argument when given, else the host in the build's native-host
// folder beside bench/.
inline std::filesystem::path host_binary(const char* given = nullptr) {
  if (given != nullptr) return given;
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "native-host" /
         "tessaravine_native_host";
}

struct Host {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
};

inline Host spawn_host(const std::filesystem::path& program) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
  Host host;
  host.pid = fork();
  if (host.pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(to_child[1]);
    close(from_child[0]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  host.in = to_child[1];
  host.out = from_child[0];
  return host;
}

inline void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to host failed");
    done += static_cast<std::size_t>(n);
  }
}

inline void read_exact(int fd, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, buf + done, n - done);
    if (got <= 0) throw std::runtime_error("host ended early");
    done += static_cast<std::size_t>(got);
  }
}

inline std::string frame(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                  static_cast<char>((n >> 24) & 0xFF)};
  return out + body;
}

inline std::string read_reply(int fd) {
  unsigned char prefix[4];
  read_exact(fd, reinterpret_cast<char*>(prefix), 4);
  std::size_t n = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<std::size_t>(prefix[3]) << 24);
  std::string body(n, '\0');
  read_exact(fd, body.data(), n);
  return body;
}

// A saveBookmark request of this URL, framed.
inline std::string save_request(const std::string& url) {
  return frame(R"({"action":"saveBookmark","url":")" + url + R"(","title":"Bench page","tags":["bench"]})");
}

// Whether the reply to a saveBookmark says it was stored.
inline bool saved(const std::string& reply) { return reply.rfind("{\"success\":true", 0) == 0; }

// Ends the host (its input closed) and waits for it.
inline void finish(Host& host) {
  close(host.in);
  int status = 0;
  waitpid(host.pid, &status, 0);
  close(host.out);
}

}  // namespace tessaravine::bench
