#include "app/platform/posix_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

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

namespace {

// A file URI with every byte but the unreserved ones and "/" percent-encoded
// (a comma would split the list argument of dbus-send).
std::string file_uri(const std::string& absolute) {
  std::string uri = "file://";
  for (unsigned char c : absolute) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri;
}

// Asks the session's file manager to show the file selected; true when it
// answered. Waits at most two seconds for the answer.
bool show_items_over_dbus(const std::string& absolute) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return false;
  std::vector<std::string> args{"dbus-send",
                                "--session",
                                "--print-reply",
                                "--reply-timeout=2000",
                                "--dest=org.freedesktop.FileManager1",
                                "/org/freedesktop/FileManager1",
                                "org.freedesktop.FileManager1.ShowItems",
                                "array:string:" + file_uri(absolute),
                                "string:"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "dbus-send", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Result<void, std::string> PosixEnv::reveal_in_folder(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return error.message();
  if (show_items_over_dbus(absolute.string())) return {};
  // No file manager on the bus: open the folder; the absolute path never
  // begins with "-".
  return open_external(absolute.parent_path().string());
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
