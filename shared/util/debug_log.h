#pragma once

// The trace files in the data folder (debug.log, native_host.log): appended
// to by both programs at once, each capped in size. Safe from any thread and
// any process: every line is one append.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tessaravine {

// A trace file that reaches this size is renamed to "<name>.1" (replacing
// the older one) and a new one is started.
inline constexpr std::uintmax_t kLogFileCap = 10 * 1024 * 1024;

// Appends `text` to the file in one write, creating it (0600) but never its
// folder, and starting a new file first when the text would take it past
// kLogFileCap. False when nothing was written.
bool append_to_log_file(const std::filesystem::path& file, std::string_view text);

// Appends "[HH:MM:SS.mmm] text" (UTC) as one line to
// <roaming>/com.tessaravine.app/debug.log, in every mode and both programs.
// Never creates folders and never reports a failure: without the folder the
// line is dropped. Each line is one append, so concurrent callers (threads or
// processes) never interleave within a line.
void debug_log(std::string_view text);

}  // namespace tessaravine
