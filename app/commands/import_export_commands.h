#pragma once

// Bringing a browser's bookmark file into a space and writing a space out as
// one: `select_import_file`, `import_bookmarks_from_file`,
// `get_export_preview` and `export_bookmarks`. Added once while the registry
// is built; each body runs where its command says, and dialogs are shown on
// the UI thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "app/commands/bridge.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// The largest bookmark file an import takes; a browser's file of a million
// bookmarks is about 150 MB.
inline constexpr std::size_t kMaxImportBytes = std::size_t{512} << 20;

struct ImportReadFailure {
  std::string reason;
};

// The whole file at `path` as UTF-8 text, read once: only a regular file of
// at most kMaxImportBytes, and never one that changes while it is read
// (that would import part of it). The error is the reason, for "Failed to
// read file: {}". `after_block` runs after each block read (for tests).
Result<std::string, ImportReadFailure> read_import_file(const std::string& path,
                                                        const std::function<void()>& after_block = {});

struct ExportWriteFailure {
  std::string reason;
};

// Writes an export to `path`: a temporary file beside it, renamed over it,
// so a failed export leaves no partial file. A new file is created with the
// user's umask; a file replaced keeps its permissions, and one the user
// cannot write, or that is read-only, is not replaced. The error is the
// reason, for "Failed to write file: {}".
Result<void, ExportWriteFailure> write_export_file(const std::string& path, std::string_view text);

void add_import_export_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands
