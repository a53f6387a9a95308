/*
 * Appends text to trace files that several processes may write at once, moving a full file aside
 * first. debug_log() stamps a line with the UTC time and hands it to append_to_log_file(), which
 * opens the file anew for each call, so no descriptor or lock is kept between calls.
 */
#include "shared/util/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "shared/config/data_dir.h"

namespace tessaravine {
namespace {

int open_for_append(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

bool append_to_log_file(const std::filesystem::path& file, std::string_view text) {
  int fd = open_for_append(file);
  if (fd < 0) return false;
  // With a cap of 10485760, a file of 10485700 bytes and 100 more gives 10485800 and starts a new
  // file. An empty file is never moved aside, so a text larger than the cap still gets written.
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && static_cast<std::uintmax_t>(opened.st_size) + text.size() > kLogFileCap &&
      opened.st_size > 0) {
    // Another process may have started a new file already: only the file
    // still at the path is renamed.
    struct stat current {};
    if (::stat(file.c_str(), &current) == 0 && current.st_ino == opened.st_ino && current.st_dev == opened.st_dev) {
      std::filesystem::path older = file;
      older += ".1";
      ::rename(file.c_str(), older.c_str());
    }
    ::close(fd);
    fd = open_for_append(file);
    if (fd < 0) return false;
  }
  const char* data = text.data();
  std::size_t left = text.size();
  bool written_all = true;
  // A write may take only part of the data, so the loop goes on from the first byte left.
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      written_all = false;
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);
  return written_all;
}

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
    append_to_log_file(file, line);
  } catch (...) {
    // A trace line is never worth a failure.
  }
}

}  // namespace tessaravine
