#pragma once

// The one way a settings or marker file is replaced, so a reader never sees
// half a file. Stateless; safe from any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine {

// Replaces `path` with `content` atomically: a temporary file in the same
// folder with mode `mode`, flushed to disk, then renamed over the target.
// The error is the system's reason.
Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                                unsigned mode = 0600);

}  // namespace tessaravine
