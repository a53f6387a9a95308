#pragma once

// The programs' logging: the TESSARAVINE_LOG filter, set-up on stderr and
// the logger of each target. init_logging is for the start of a program;
// logger() and the loggers it gives are safe from any thread.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

namespace tessaravine {

// Which levels reach stderr. Written as comma-separated entries: a bare level
// ("info") sets the level of every target not named otherwise; "target=level"
// sets one target and the targets below it ("api" covers "api::routes").
// Levels: trace, debug, info, warn (or warning), error, off. Unknown entries
// are ignored.
struct LogFilter {
  spdlog::level::level_enum default_level = spdlog::level::info;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets;

  // The level of the most specific entry that names `target` or a target above it.
  spdlog::level::level_enum level_for(std::string_view target) const;
};

// Parses `text` on top of `base`: a bare level replaces the base's default,
// named targets are added (a later entry for the same target wins).
LogFilter parse_log_filter(std::string_view text, LogFilter base = {});

// Sets up logging to stderr. The filter is `default_filter` with
// TESSARAVINE_LOG (when set) on top. TESSARAVINE_LOG_STYLE chooses colour:
// "auto" (the default: colour when stderr is a terminal), "always" or
// "never"; other values count as "auto". Every line is flushed as it ends.
// spdlog's default logger becomes the target "tessaravine", so direct spdlog
// calls also go to stderr. Calling it again re-applies the settings to the
// loggers made so far.
void init_logging(std::string_view default_filter);

// The logger for `target`, made on first use with the filter's level for it.
// Before init_logging the filter is "info" with TESSARAVINE_LOG on top.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace tessaravine
