#pragma once

// The SHA-256 digest of a file's bytes, as lower-case hex: what a restore
// records of the backup the user confirmed, and compares with what it copies
// at the next start. One object is used by one thread at a time.

#include <memory>
#include <string>
#include <string_view>

#include "shared/util/os_error.h"
#include "shared/util/result.h"

namespace tessaravine::app::backup {

// A digest fed block by block.
class ContentDigest {
 public:
  ContentDigest();
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  void add(std::string_view bytes);
  // The digest of every block added; the object is spent afterwards.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of what is left to read of `fd`.
Result<std::string, OsError> digest_of(int fd);

}  // namespace tessaravine::app::backup
