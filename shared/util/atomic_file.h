#pragma once

// Replacing a file so that a reader, or the next start after a crash or a
// power cut, finds either the old file or the whole new one: the new content
// goes into a file beside the target, is flushed to disk, renamed over the
// target, and the folder is flushed so the rename itself lasts. Settings,
// markers, exports and the database copies of a restore all go through here.
// Stateless functions, safe from any thread; one ReplacementFile is used by
// one thread at a time.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shared/util/os_error.h"
#include "shared/util/result.h"
#include "shared/util/unique_fd.h"

namespace tessaravine {

// The permissions of a new file.
struct NewFileMode {
  unsigned bits = 0600;
  // false: the user's umask narrows `bits`, as for a file the user makes.
  bool exact = true;
};

// The file that is to take the place of `target`, written beside it. Dropped
// before commit(), it is removed and the target stays as it was.
class ReplacementFile {
 public:
  // Creates the new file: named `temp_name` beside the target when given
  // (what an interrupted earlier run left under that name is replaced), else
  // under a name of its own.
  static Result<ReplacementFile, OsError> create(const std::filesystem::path& target, NewFileMode mode = {},
                                                 std::string_view temp_name = {});

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ~ReplacementFile();

  Result<void, OsError> write(std::string_view bytes);
  // Appends what is left to read of `fd`; `seen`, when given, gets every
  // block as it is copied.
  Result<void, OsError> copy_from(int fd, const std::function<void(std::string_view)>& seen = {});
  // Flushes the content to disk and closes the file: it can then be opened
  // through path() before it replaces the target.
  Result<void, OsError> finish();
  // finish(), then the rename over the target and the flush of the folder.
  Result<void, OsError> commit();

  // Where the new file is until commit().
  const std::filesystem::path& path() const { return temp_; }

 private:
  ReplacementFile(std::filesystem::path target, std::filesystem::path temp, UniqueFd fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)) {}
  Result<void, OsError> fail(OsError error);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  UniqueFd fd_;
  bool done_ = false;  // committed, or given up and removed
};

// Replaces `path` with `content`.
Result<void, OsError> replace_file(const std::filesystem::path& path, std::string_view content, NewFileMode mode = {});

// replace_file with a file of exactly `mode`; the error is the system's text.
Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                unsigned mode = 0600);

// Replaces `to` with a copy of the file `from` (opened without waiting, so a
// pipe is never waited on), written under `temp_name` when given.
Result<void, OsError> copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to,
                                           NewFileMode mode = {}, std::string_view temp_name = {});

// Flushes the entries of `folder` (a rename or a deletion in it) to disk;
// a folder that can't be opened is left alone.
void sync_folder(const std::filesystem::path& folder);

}  // namespace tessaravine
