#include "shared/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tessaravine {

namespace {
std::string errno_text(int error) { return std::strerror(error); }
}  // namespace

Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                unsigned mode) {
  std::random_device random;
  auto temp = path;
  temp += ".tmp" + std::to_string(random() % 1000000);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errno_text(errno);
  auto fail = [&](int error) -> Result<void, std::string> {
    ::close(fd);
    ::unlink(temp.c_str());
    return errno_text(error);
  };
  // The umask may have narrowed the mode; the file gets exactly `mode`.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(errno);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return errno_text(error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return errno_text(error);
  }
  return {};
}

}  // namespace tessaravine
