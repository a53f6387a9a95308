/*
 * Replaces a file's whole content so that readers of the path see either the old file or the
 * finished new one. Bytes go to a temporary file in the target's folder, which is flushed to disk
 * and then renamed over the target. A ReplacementFile owns that temporary from create() through
 * write() or copy_from() to commit(), and a failed step or an early destruction removes it. The
 * free functions at the end run this sequence in one call.
 */
#include "shared/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>
#include <vector>

namespace tessaravine {

namespace fs = std::filesystem;

namespace {

constexpr int kUniqueNameTries = 16;

// A new file of its own beside `target`: "<target>.tmp<n>".
Result<std::pair<fs::path, UniqueFd>, OsError> create_unique(const fs::path& target, unsigned bits) {
  // O_EXCL makes open fail with EEXIST when the name is taken, so a file belonging to another
  // writer is not reused. Only that error draws a new number; others, such as a missing folder,
  // return at once.
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    fs::path temp = target;
    temp += ".tmp" + std::to_string(random() % 1000000);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(bits)));
    if (fd.valid()) return std::pair{std::move(temp), std::move(fd)};
    if (errno != EEXIST || attempt + 1 == kUniqueNameTries) return OsError::last();
  }
}

Result<void, OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return OsError::last();
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round sends the
    // remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Result<ReplacementFile, OsError> ReplacementFile::create(const fs::path& target, NewFileMode mode,
                                                         std::string_view temp_name) {
  fs::path temp;
  UniqueFd fd;
  if (temp_name.empty()) {
    auto made = create_unique(target, mode.bits);
    if (!made) return made.error();
    temp = std::move(made->first);
    fd = std::move(made->second);
  } else {
    // Staying in the target's folder keeps both names on one file system, which rename needs.
    // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW refuses a symbolic link there.
    temp = target.parent_path() / temp_name;
    fd = UniqueFd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode.bits)));
    if (!fd.valid()) return OsError::last();
  }
  ReplacementFile file(target, std::move(temp), std::move(fd));
  // The umask may have narrowed the mode, and a file left under a fixed name
  // may have had another: an exact mode is set on the open file.
  if (mode.exact && ::fchmod(file.fd_.get(), static_cast<mode_t>(mode.bits)) != 0) {
    return file.fail(OsError::last()).error();
  }
  return file;
}

// The source is marked done, so its destructor won't unlink the temporary that now belongs to the
// new object.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      done_(std::exchange(other.done_, true)) {}

ReplacementFile::~ReplacementFile() {
  if (done_) return;
  fd_.reset();
  ::unlink(temp_.c_str());
}

// The error arrives by value, captured before close and unlink can change errno.
Result<void, OsError> ReplacementFile::fail(OsError error) {
  fd_.reset();
  ::unlink(temp_.c_str());
  done_ = true;
  return error;
}

Result<void, OsError> ReplacementFile::write(std::string_view bytes) {
  if (auto written = write_all(fd_.get(), bytes); !written) return fail(written.error());
  return {};
}

Result<void, OsError> ReplacementFile::copy_from(int fd, const std::function<void(std::string_view)>& seen) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(OsError::last());
    if (got == 0) return {};
    const std::string_view block(buffer.data(), static_cast<std::size_t>(got));
    // The observer sees a block before it is written, so it may have seen bytes of a copy that
    // then fails.
    if (seen) seen(block);
    if (auto written = write(block); !written) return written;
  }
}

Result<void, OsError> ReplacementFile::finish() {
  // Already closed by an earlier finish(), so commit() may follow it.
  if (!fd_.valid()) return {};
  if (::fsync(fd_.get()) != 0) return fail(OsError::last());
  const int closed = ::close(fd_.get());
  // Errno is saved first, then the descriptor is released even if close failed: its number may
  // already be reused, and must not be closed twice.
  const OsError error = OsError::last();
  (void)fd_.release();
  if (closed != 0) return fail(error);
  return {};
}

Result<void, OsError> ReplacementFile::commit() {
  if (auto finished = finish(); !finished) return finished;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(OsError::last());
  done_ = true;
  sync_folder(target_.parent_path());
  return {};
}

Result<void, OsError> replace_file(const fs::path& path, std::string_view content, NewFileMode mode) {
  auto file = ReplacementFile::create(path, mode);
  if (!file) return file.error();
  if (auto written = file->write(content); !written) return written;
  return file->commit();
}

Result<void, std::string> write_file_atomically(const fs::path& path, std::string_view content, unsigned mode) {
  if (auto replaced = replace_file(path, content, NewFileMode{mode, true}); !replaced) return replaced.error().text();
  return {};
}

Result<void, OsError> copy_file_atomically(const fs::path& from, const fs::path& to, NewFileMode mode,
                                           std::string_view temp_name) {
  // The source is opened first, so a missing one leaves no temporary behind. O_NONBLOCK keeps the
  // open from waiting on a FIFO without a writer.
  const UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return OsError::last();
  auto file = ReplacementFile::create(to, mode, temp_name);
  if (!file) return file.error();
  if (auto copied = file->copy_from(in.get()); !copied) return copied;
  return file->commit();
}

void sync_folder(const fs::path& folder) {
  // A bare name such as "a.txt" has an empty parent path, meaning the current folder. Syncing the
  // folder makes the rename itself durable; failure here is not reported.
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace tessaravine
