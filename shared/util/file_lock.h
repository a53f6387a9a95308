#pragma once

// An advisory lock between processes (flock on a lock file beside the file
// it guards), so the desktop app and the browser host never undo each
// other's read-modify-write of a shared settings file. One FileLock belongs
// to one thread; locks of one file conflict even within a process.

#include <filesystem>
#include <string>

#include "shared/util/result.h"

namespace tessaravine {

class FileLock {
 public:
  // Waits for the exclusive lock on "<file>.lock" (made 0600 when missing).
  // The error is the system's reason; a missing folder is ENOENT's text.
  static Result<FileLock, std::string> acquire(const std::filesystem::path& file);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();  // releases the lock

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tessaravine
