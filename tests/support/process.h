#pragma once

// A child program with pipes on its standard streams, for tests that drive the
// real binaries. One test thread drives it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaravine::testing {

// A child program started with pipes on stdin, stdout and stderr, for tests
// that drive the real binaries. Output is collected by polling; nothing here
// blocks longer than the timeout it is given.
class Process {
 public:
  struct Options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // added to / overriding the test's own
    std::filesystem::path cwd;
  };

  Process(const std::filesystem::path& program, Options options);
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  void write_stdin(const std::string& bytes);
  void close_stdin();

  // Waits until stdout (or stderr) holds `needle`; false on timeout or exit.
  bool wait_for_stdout(const std::string& needle, std::chrono::milliseconds timeout);
  bool wait_for_stderr(const std::string& needle, std::chrono::milliseconds timeout);
  // Reads exactly n bytes of stdout, or nullopt on timeout/exit.
  std::optional<std::string> read_stdout_bytes(std::size_t n, std::chrono::milliseconds timeout);

  // Whatever has arrived so far (pumps the pipes first).
  const std::string& stdout_text();
  const std::string& stderr_text();

  // Exit code, or nullopt if still running after the timeout. A child ended
  // by a signal reports 128 + signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();
  void signal(int sig);

 private:
  void pump(int timeout_ms);

  pid_t pid_ = -1;
  int stdin_fd_ = -1, stdout_fd_ = -1, stderr_fd_ = -1;
  std::string stdout_, stderr_;
  std::size_t stdout_consumed_ = 0;
  std::optional<int> exit_code_;
};

// The path of a built program, from the environment CTest sets
// (TV_APP_BIN, TV_HOST_BIN).
std::filesystem::path program_path(const char* variable);

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool wait_for_port(int port, std::chrono::milliseconds timeout);

}  // namespace tessaravine::testing
