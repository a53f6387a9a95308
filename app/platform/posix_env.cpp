#include "app/platform/posix_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "shared/util/atomic_file.h"
#include "shared/util/logging.h"

extern char** environ;

namespace tessaravine::app::platform {

namespace fs = std::filesystem;

namespace {

// Quotes an argument of an Exec line of a desktop entry.
std::string quote_exec_argument(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string autostart_entry(const fs::path& exe) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tessaravine\n"
         "Exec=" +
         quote_exec_argument(exe.string()) +
         " --minimized\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

PosixEnv::PosixEnv(std::string identifier, std::vector<std::string> arguments)
    : identifier_(std::move(identifier)), arguments_(std::move(arguments)) {
  std::error_code error;
  program_ = fs::read_symlink("/proc/self/exe", error);
  if (error) program_.clear();
}

void PosixEnv::set_notifier(std::function<bool(const std::string&, const std::string&)> notifier) {
  notifier_ = std::move(notifier);
}

std::vector<std::string> PosixEnv::preferred_languages() { return languages_from_environment(); }

void PosixEnv::show_notification(const std::string& title, const std::string& body) {
  if (notifier_ && notifier_(title, body)) return;
  logger("tessaravine_app_lib::notification")->info("Notification: {}: {}", title, body);
}

Result<void, std::string> PosixEnv::open_external(const std::string& target) {
  if (target.empty()) return std::string("nothing to open");
  // Spawned without a shell: the target is one argument however it looks. A
  // leading "-" would read as an option, so such a target is refused.
  if (target.front() == '-') return std::string("refusing to open a target that begins with '-'");
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
  if (error != 0) return std::string("xdg-open: ") + std::strerror(error);
  // Reap the child off the caller's thread so no zombie is left.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

fs::path PosixEnv::autostart_file() const {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = fs::path(home) / ".config";
  }
  if (config.empty()) return {};
  return config / "autostart" / (identifier_ + ".desktop");
}

Result<bool, std::string> PosixEnv::autostart_enabled() {
  auto file = autostart_file();
  if (file.empty()) return std::string("no configuration folder");
  std::error_code error;
  bool exists = fs::is_regular_file(file, error);
  if (error && error != std::errc::no_such_file_or_directory) return error.message();
  return exists;
}

Result<void, std::string> PosixEnv::set_autostart(bool enabled) {
  auto file = autostart_file();
  if (file.empty()) return std::string("no configuration folder");
  std::error_code error;
  if (!enabled) {
    fs::remove(file, error);
    if (error) return error.message();
    return {};
  }
  auto exe = current_exe();
  if (!exe) return std::move(exe).error();
  fs::create_directories(file.parent_path(), error);
  if (error) return error.message();
  return write_file_atomically(file, autostart_entry(*exe), 0644);
}

std::string PosixEnv::restart() {
  // Nothing of this process may reach the new one: every descriptor beyond
  // the standard streams is closed on exec, so the new program can take the
  // ports and the single-instance lock again.
  if (DIR* fds = opendir("/proc/self/fd")) {
    int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
      int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != own) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    closedir(fds);
  }
  std::vector<char*> argv;
  for (auto& argument : arguments_) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  // The program as installed now (a new version after an update), else the
  // running file itself.
  if (!program_.empty()) execv(program_.c_str(), argv.data());
  execv("/proc/self/exe", argv.data());
  return std::string("restart failed: ") + std::strerror(errno);
}

Result<fs::path, std::string> PosixEnv::current_exe() {
  if (program_.empty()) return std::string("cannot read /proc/self/exe");
  return program_;
}

}  // namespace tessaravine::app::platform
