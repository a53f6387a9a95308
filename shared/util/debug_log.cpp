#include "shared/util/debug_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "shared/config/data_dir.h"

namespace tessaravine {

void debug_log(std::string_view text) {
  try {
    auto roaming = roaming_data_folder();
    if (!roaming) return;
    const std::filesystem::path file = *roaming / data_folder_name(false) / "debug.log";

    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm utc{};
    gmtime_r(&ts.tv_sec, &utc);
    std::string line = fmt::format("[{:02}:{:02}:{:02}.{:03}] {}\n", utc.tm_hour, utc.tm_min, utc.tm_sec,
                                   ts.tv_nsec / 1'000'000, text);

    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      ssize_t written = ::write(fd, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
  } catch (...) {
    // A trace line is never worth a failure.
  }
}

}  // namespace tessaravine
