#pragma once

#include <string_view>

namespace tessaravine {

// Appends "[HH:MM:SS.mmm] text" (UTC) as one line to
// <roaming>/com.tessaravine.app/debug.log, in every mode and both programs.
// Never creates folders and never reports a failure: without the folder the
// line is dropped. Each line is one append, so concurrent callers (threads or
// processes) never interleave within a line.
void debug_log(std::string_view text);

}  // namespace tessaravine
