/*
 * Turns the tag, summary, folder and title requests into one reply each, on the thread that calls
 * them. Control runs through a chain of early returns: settings are loaded and checked first, then
 * the tag and folder requests gather names from the database. What is left is packed into a
 * closure for AiRuntime::run, which blocks until a worker finishes or the wait runs out. The
 * database connection stays on the calling thread and never enters a closure. Failures at any
 * stage come back as error replies carrying text, while a failed tag or folder listing is only
 * logged.
 */
#include "native-host/ai/actions.h"

#include "native-host/ai/suggest.h"
#include "native-host/ai_settings_file.h"
#include "native-host/host_db.h"
#include "native-host/log.h"
#include "shared/db/folder_list.h"
#include "shared/db/tags.h"
#include "shared/util/logging.h"

namespace tessaravine::host::ai {
namespace {

std::shared_ptr<spdlog::logger> log() { return logger(kLogTarget); }

// Takes its strings by value so that callers can move them out of a request. Those request fields
// are spent afterwards, so call it only once nothing else needs them.
PageInfo page_of(std::string title, std::string url, std::optional<std::string> description,
                 std::optional<std::string> locale) {
  return PageInfo{std::move(title), std::move(url), std::move(description), std::move(locale)};
}

// Shared by the tag, summary and folder requests; the title request answers with its own wording.
constexpr const char* kNotConfigured = "AI is not configured. Please configure API settings first.";

}  // namespace

// The order of the checks decides which error the user sees. The space is resolved first, and a
// disabled feature is reported as disabled even when the service is not configured either.
NativeResponse answer_suggest_tags(db::Connection& conn, AiRuntime& runtime, request::SuggestTags req) {
  auto space = get_space_id_or_default(conn, req.space_id);
  if (!space.ok()) return NativeResponse::error(space.error().message);
  auto tags_config = read_ai_tags_config();
  if (!tags_config.ok()) return NativeResponse::error("Failed to get AI tags config: " + tags_config.error().message);
  if (!tags_config->enabled) return NativeResponse::error("AI tags feature is disabled");
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error(kNotConfigured);

  // Stays empty unless suggestions are limited to known tags. A failed listing leaves it empty
  // too, and the request goes on without names instead of failing.
  std::vector<std::string> existing;
  if (tags_config->only_existing_tags) {
    auto tags = db::get_tags_with_count(conn, *space);
    if (tags.ok()) {
      for (auto& tag : *tags) existing.push_back(std::move(tag.name));
    } else {
      log()->warn("Failed to get existing tags: {}", tags.error().message);
    }
  }
  auto page =
      page_of(std::move(req.title), std::move(req.url), std::move(req.description), std::move(req.browser_locale));
  // http() returns a reference into the runtime; this copy gives the closure a value of its own.
  const net::HttpOptions http = runtime.http();
  // The operation owns copies of its inputs: it may outlive a timed-out wait.
  auto result = runtime.run<std::vector<std::string>>(
      [config = *config, tags = *tags_config, page = std::move(page), existing = std::move(existing), http] {
        return suggest_tags(config, tags, page, existing, http);
      });
  // Covers both a failure reported by the operation and one made by run() itself, when the wait
  // ran out or the operation threw.
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::tags_suggested(std::move(*result));
}

// Needs no database connection, since the prompt is built from the page and the settings alone.
// Both settings reads must succeed before the page fields are moved out of the request.
NativeResponse answer_suggest_summary(AiRuntime& runtime, request::SuggestSummary req) {
  auto summary_config = read_ai_summary_config();
  if (!summary_config.ok()) {
    return NativeResponse::error("Failed to get AI summary config: " + summary_config.error().message);
  }
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error(kNotConfigured);
  auto page =
      page_of(std::move(req.title), std::move(req.url), std::move(req.description), std::move(req.browser_locale));
  const net::HttpOptions http = runtime.http();
  // The result type has to be spelled out, because it cannot be deduced from a lambda passed as a
  // std::function. Being stored in one also means that everything captured must be copyable.
  auto result = runtime.run<std::string>([config = *config, summary = *summary_config, page = std::move(page), http] {
    return suggest_summary(config, summary, page, http);
  });
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::summary_generated(std::move(*result));
}

// Follows the same order as the tag request: space, feature switch, service settings, then the
// folder list. The database is therefore not asked for folders when the request is going to be
// refused.
NativeResponse answer_suggest_folder(db::Connection& conn, AiRuntime& runtime, request::SuggestFolder req) {
  auto space = get_space_id_or_default(conn, req.space_id);
  if (!space.ok()) return NativeResponse::error(space.error().message);
  auto folder_config = read_ai_folder_config();
  if (!folder_config.ok()) {
    return NativeResponse::error("Failed to get AI folder config: " + folder_config.error().message);
  }
  if (!folder_config->enabled) return NativeResponse::error("AI folder suggestion feature is disabled");
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error(kNotConfigured);
  // A failed listing is not fatal: the list stays empty and the operation still runs, with no
  // existing folders to match against.
  std::vector<FolderInfo> folders;
  if (auto listed = db::list_folder_infos(conn, *space); listed.ok()) {
    folders = std::move(*listed);
  } else {
    log()->warn("Failed to get folders: {}", listed.error().message);
  }
  auto page =
      page_of(std::move(req.title), std::move(req.url), std::move(req.description), std::move(req.browser_locale));
  const net::HttpOptions http = runtime.http();
  auto result = runtime.run<FolderSuggestion>([config = *config, folder = *folder_config, page = std::move(page),
                                               folders = std::move(folders),
                                               http] { return suggest_folder(config, folder, page, folders, http); });
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::folder_suggested(std::move(*result));
}

// Reads the service settings before the title settings, so an unusable service is reported first.
// No feature switch is checked here.
NativeResponse answer_generate_title(AiRuntime& runtime, request::GenerateTitle req) {
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error("AI config not valid. Please configure AI API first.");
  auto title_config = read_ai_title_config();
  if (!title_config.ok()) return NativeResponse::error("Failed to get title config: " + title_config.error().message);
  const net::HttpOptions http = runtime.http();
  auto result = runtime.run<std::string>([config = *config, title = *title_config, url = std::move(req.url),
                                          current = std::move(req.current_title),
                                          http] { return generate_title(config, title, url, current, http); });
  // Unlike the other three requests, this one puts a prefix before the failure text, a timeout's
  // included.
  if (!result.ok()) return NativeResponse::error("Failed to generate title: " + result.error().message);
  return NativeResponse::title_generated(std::move(*result));
}

}  // namespace tessaravine::host::ai
