#include "app/platform/child_reaper.h"

#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tessaravine::app::platform {

namespace {

// The parent of process `pid` from /proc/<pid>/stat, or -1. The name field
// may hold blanks and parentheses, so the fields are read after its last ')'.
pid_t parent_of(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  // ") S 1234 ...": the state, then the parent.
  const auto parent_at = stat.find(' ', name_end + 2);
  if (parent_at == std::string::npos) return -1;
  return static_cast<pid_t>(std::strtol(stat.c_str() + parent_at + 1, nullptr, 10));
}

std::vector<pid_t> current_children() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(name) == self) children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  closedir(proc);
  return children;
}

}  // namespace

int reap_inherited_children() {
  const std::vector<pid_t> children = current_children();
  for (pid_t child : children) {
    // Only this pid: the children the program starts later are waited for
    // by whoever starts them.
    std::thread([child] {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return static_cast<int>(children.size());
}

}  // namespace tessaravine::app::platform
