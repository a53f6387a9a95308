#pragma once

// Telling files apart: whether two paths name one file, and whether a file
// is still the version that was looked at (same file, same size and times).
// Pure functions of the file system's answers; safe from any thread.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace tessaravine::app::backup {

// Whether `a` and `b` name one file (links followed); false when either is
// empty or can't be looked at.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two looks at a file saw the same file (device and inode).
bool same_inode(const struct stat& a, const struct stat& b);

// One version of a file: which file it is, its size and its times. A file
// written again, in place or by a rename over it, is another version.
struct FileVersion {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  static FileVersion of(const struct stat& st);
  bool operator==(const FileVersion&) const = default;
};

}  // namespace tessaravine::app::backup
