/*
 * Compares files by device and inode rather than by name, and adds size and nanosecond times where
 * a changed version must show.
 */
#include "app/backup/file_identity.h"

#include <system_error>

namespace tessaravine::app::backup {

namespace {
std::int64_t nanoseconds(const struct timespec& t) {
  // Widened before multiplying; 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

FileVersion FileVersion::of(const struct stat& st) {
  // The change time also shows a rewrite whose modification time was set back afterwards.
  return FileVersion{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

}  // namespace tessaravine::app::backup
