/*
 * Runs a child program and gathers its output without extra threads: pump() is the one place that
 * reads the pipes, and the waiting calls run it in short turns until their text, byte count or
 * exit turns up. wait() alone reaps the child and keeps its exit code, and running() is a wait of
 * zero length. Output stays in memory for the object's life, so text searches also see bytes that
 * read_stdout_bytes() has already handed out.
 */
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tessaravine::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Close-on-exec keeps these ends out of other programs started later; a stray copy of a child's
// stdin write end would keep that child from seeing end of input. The dup2 copies in the child
// don't carry the flag.
void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

Process::Process(const std::filesystem::path& program, Options options) {
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);

  std::vector<std::string> env_strings;
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) merged[k] = v;
  for (const auto& [k, v] : merged) env_strings.push_back(k + "=" + v);

  std::vector<std::string> argv_strings{program.string()};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  // These point into the strings above, so neither string vector may change before execve.
  // Building them before fork leaves the child nothing to allocate.
  std::vector<char*> argv, envp;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  // pump() reads until nothing is left; on a blocking pipe that last read would hang while the
  // child lives.
  fcntl(stdout_fd_, F_SETFL, O_NONBLOCK);
  fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
  for (int fd : {stdin_fd_, stdout_fd_, stderr_fd_})
    if (fd >= 0) close(fd);
}

void Process::write_stdin(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(stdin_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write to child failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

void Process::close_stdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

void Process::pump(int timeout_ms) {
  pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    for (;;) {
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) break;
      (i == 0 ? stdout_ : stderr_).append(buffer, static_cast<std::size_t>(n));
    }
  }
}

static bool wait_for_text(Process& p, const std::string& (Process::*text)(), const std::string& needle,
                          std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if ((p.*text)().find(needle) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    // The child may have written the text just before it ended, so look once more.
    if (!p.running()) return (p.*text)().find(needle) != std::string::npos;
  }
}

bool Process::wait_for_stdout(const std::string& needle, std::chrono::milliseconds timeout) {
  return wait_for_text(*this, &Process::stdout_text, needle, timeout);
}

bool Process::wait_for_stderr(const std::string& needle, std::chrono::milliseconds timeout) {
  return wait_for_text(*this, &Process::stderr_text, needle, timeout);
}

std::optional<std::string> Process::read_stdout_bytes(std::size_t n, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (stdout_.size() - stdout_consumed_ < n) {
    if (Clock::now() >= deadline) return std::nullopt;
    // Sampled before pumping: if the child was already gone, it can add nothing after the last
    // pump, and a shortage is final. With 10 bytes held, 4 consumed and n = 8, only 6 are left, so
    // the call gives nullopt and consumes nothing.
    bool alive = running();
    pump(20);
    if (!alive && stdout_.size() - stdout_consumed_ < n) {
      pump(0);
      if (stdout_.size() - stdout_consumed_ < n) return std::nullopt;
    }
  }
  std::string bytes = stdout_.substr(stdout_consumed_, n);
  stdout_consumed_ += n;
  return bytes;
}

const std::string& Process::stdout_text() {
  pump(10);
  return stdout_;
}

const std::string& Process::stderr_text() {
  pump(10);
  return stderr_;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exit_code_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Death by SIGKILL (9) gives 137. The code is kept because a reaped child can't be waited
      // for again.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Keeps draining, since a child blocked on a full pipe would never exit.
    pump(10);
  }
  pump(0);
  return exit_code_;
}

bool Process::running() {
  if (exit_code_) return false;
  return !wait(std::chrono::milliseconds(0)).has_value();
}

void Process::signal(int sig) {
  // An ended child is reaped and skipped here, as its pid may by then belong to another process.
  if (running()) ::kill(pid_, sig);
}

std::filesystem::path program_path(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) throw std::runtime_error(std::string(variable) + " is not set (run the tests through ctest)");
  return value;
}

}  // namespace tessaravine::testing
