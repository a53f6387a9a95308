#pragma once

// One running instance per user, through a lock file and a local socket in the
// runtime folder. acquire() runs once on the main thread; the listener calls
// back on a thread of its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaravine::app {

// One running instance per user: the first start holds a lock file in the
// runtime folder and listens on a local socket beside it; a later start finds
// the lock taken, passes its arguments and working folder to the first one
// and is told to end.
class SingleInstance {
 public:
  using SecondLaunch = std::function<void(std::vector<std::string> arguments, std::string working_folder)>;

  // The folder for the lock and the socket: $XDG_RUNTIME_DIR when set and
  // absolute, else `fallback` (created with mode 0700).
  static std::filesystem::path runtime_folder(const std::filesystem::path& fallback);

  // Takes the lock. nullptr when another instance holds it; then the
  // arguments have been handed to it (as far as it could be reached).
  static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<std::string>& arguments,
                                                 const std::string& working_folder);

  // Starts the thread that receives later launches; `on_second` runs there.
  void listen(SecondLaunch on_second);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}
  int lock_fd_;
  int socket_fd_;
};

}  // namespace tessaravine::app
