/*
 * Gives out one spdlog logger per target, all writing to a single stderr sink. The filter text is
 * parsed into a default level and a list of named targets, and each logger gets the level of the
 * longest name that covers it. One mutex guards the filter, the sink and the map of loggers. The
 * first logger() call sets things up if init_logging() has not run.
 */
#include "shared/util/logging.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "shared/util/text.h"

namespace tessaravine {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An unknown word gives nullopt, which makes the filter parser skip the entry instead of falling
// back to some level.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) lower += ascii_lower(c);
  static const std::pair<const char*, spdlog::level::level_enum> names[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},  {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},   {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
      {"off", spdlog::level::off}};
  for (const auto& [name, level] : names)
    if (lower == name) return level;
  return std::nullopt;
}

spdlog::color_mode color_mode_from_env() {
  const char* style = std::getenv("TESSARAVINE_LOG_STYLE");
  std::string_view value = style ? trim(style) : std::string_view{};
  if (value == "always") return spdlog::color_mode::always;
  if (value == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

struct Logging {
  std::mutex mutex;
  bool configured = false;
  LogFilter filter;
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> sink;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  // Caller holds the mutex.
  void configure(std::string_view default_filter) {
    filter = parse_log_filter(default_filter);
    if (const char* env = std::getenv("TESSARAVINE_LOG")) filter = parse_log_filter(env, filter);
    // The sink is made once and then changed in place, because loggers handed out earlier hold it
    // and take on the new settings that way.
    if (!sink) sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(color_mode_from_env());
    else sink->set_color_mode(color_mode_from_env());
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v",
                                                                    spdlog::pattern_time_type::utc));
    configured = true;
    // Loggers already given out get their new level here, so callers that kept one need not ask
    // again.
    for (auto& [target, log] : loggers) log->set_level(filter.level_for(target));
  }

  // Caller holds the mutex.
  std::shared_ptr<spdlog::logger> get(std::string_view target) {
    if (auto it = loggers.find(target); it != loggers.end()) return it->second;
    auto log = std::make_shared<spdlog::logger>(std::string(target), sink);
    log->set_level(filter.level_for(target));
    log->flush_on(spdlog::level::trace);
    loggers.emplace(std::string(target), log);
    return log;
  }
};

Logging& state() {
  static Logging* logging = new Logging();  // kept alive for loggers used during exit
  return *logging;
}

}  // namespace

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  std::size_t best_length = 0;
  std::optional<spdlog::level::level_enum> best;
  for (const auto& [name, level] : targets) {
    // "api" covers "api" and "api::routes", but not "apiary": a longer target must go on with "::"
    // and at least one more character.
    bool covers = target == name || (target.size() > name.size() + 1 && target.substr(0, name.size()) == name &&
                                     target.substr(name.size(), 2) == "::");
    // The longest name wins wherever it stands in the list, and of equal names the later one. With
    // "api::routes=debug,api=warn", the target "api::routes::tags" gets debug.
    if (covers && (!best || name.size() >= best_length)) {
      best_length = name.size();
      best = level;
    }
  }
  return best.value_or(default_level);
}

// With "info, api=debug, =warn, db=loud" the default becomes info and api is added at debug; the
// entry without a target and the one with an unknown level are skipped. Entries are appended after
// those of `base`, which lets them win over equal names there.
LogFilter parse_log_filter(std::string_view text, LogFilter base) {
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view entry = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (entry.empty()) continue;
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = parse_level(entry)) base.default_level = *level;
      continue;
    }
    std::string_view target = trim(entry.substr(0, equals));
    auto level = parse_level(trim(entry.substr(equals + 1)));
    if (target.empty() || !level) continue;
    base.targets.emplace_back(std::string(target), *level);
  }
  return base;
}

void init_logging(std::string_view default_filter) {
  Logging& logging = state();
  std::lock_guard lock(logging.mutex);
  logging.configure(default_filter);
  // Direct spdlog calls land on stderr too, never on stdout (which may carry
  // a protocol).
  spdlog::set_default_logger(logging.get("tessaravine"));
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  Logging& logging = state();
  std::lock_guard lock(logging.mutex);
  // Keeps the levels valid for a logger asked for early; a later init_logging() still applies its
  // own filter to it.
  if (!logging.configured) logging.configure("info");
  return logging.get(target);
}

}  // namespace tessaravine
