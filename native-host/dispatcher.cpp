#include "native-host/dispatcher.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>

#include <future>

#include "native-host/ai/suggest.h"
#include "native-host/ai_settings_file.h"
#include "native-host/host_db.h"
#include "native-host/log.h"
#include "shared/db/bookmarks.h"
#include "shared/db/spaces.h"
#include "shared/db/tags.h"
#include "shared/models/requests.h"
#include "shared/util/debug_log.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::host {
namespace {

std::shared_ptr<spdlog::logger> log() { return logger(kLogTarget); }

ai::PageInfo page_of(std::string title, std::string url, std::optional<std::string> description,
                     std::optional<std::string> locale) {
  return ai::PageInfo{std::move(title), std::move(url), std::move(description), std::move(locale)};
}

constexpr const char* kNotConfigured = "AI is not configured. Please configure API settings first.";

NativeResponse save_bookmark(db::Connection& conn, request::SaveBookmark req) {
  log()->info("SaveBookmark request: original space_id={}, parent_id={}, tags={}", debug_optional(req.space_id),
              debug_optional(req.parent_id), debug_optional(req.tags));
  auto space = get_space_id_or_default(conn, req.space_id);
  if (!space.ok()) return NativeResponse::error(space.error().message);
  log()->info("SaveBookmark: using actual_space_id={}", *space);
  debug_log(fmt::format("[save_bookmark] 开始: url='{}', space_id='{}', tags={}", req.url, *space,
                        debug_optional(req.tags)));
  log()->info("save_bookmark called: parent_id={}, description={}, og_image={}, space_id={}",
              debug_optional(req.parent_id), debug_optional(req.description), req.og_image ? "true" : "false", *space);

  CreateBookmarkRequest create;
  create.title = std::move(req.title);
  create.url = std::move(req.url);
  create.parent_id = std::move(req.parent_id);
  create.description = std::move(req.description);
  create.tags = std::move(req.tags);
  create.favicon = std::move(req.favicon);
  create.screenshot = std::move(req.og_image);
  create.is_folder = false;
  auto stored = db::create_bookmark(conn, *space, create);
  if (!stored.ok()) {
    debug_log(fmt::format("[save_bookmark] 失败: {}", stored.error().debug()));
    return NativeResponse::error(stored.error().message);
  }
  debug_log(fmt::format("[save_bookmark] 成功: bookmark_id='{}'", stored->id));
  return NativeResponse::bookmark_saved("Bookmark saved successfully", std::move(*stored));
}

NativeResponse create_folder(db::Connection& conn, request::CreateFolder req) {
  auto space = get_space_id_or_default(conn, req.space_id);
  if (!space.ok()) return NativeResponse::error(space.error().message);
  CreateBookmarkRequest create;
  create.title = req.title;
  create.parent_id = req.parent_id;
  create.is_folder = true;
  auto stored = db::create_bookmark(conn, *space, create);
  if (!stored.ok()) return NativeResponse::error(stored.error().message);
  return NativeResponse::folder_created(
      FolderInfo{stored->id, std::move(req.parent_id), std::move(req.title), stored->sort_order});
}

NativeResponse suggest_tags(db::Connection& conn, AiRuntime& runtime, request::SuggestTags req) {
  auto space = get_space_id_or_default(conn, req.space_id);
  if (!space.ok()) return NativeResponse::error(space.error().message);
  auto tags_config = read_ai_tags_config();
  if (!tags_config.ok()) return NativeResponse::error("Failed to get AI tags config: " + tags_config.error().message);
  if (!tags_config->enabled) return NativeResponse::error("AI tags feature is disabled");
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error(kNotConfigured);

  std::vector<std::string> existing;
  if (tags_config->only_existing_tags) {
    auto tags = db::get_tags_with_count(conn, *space);
    if (tags.ok()) {
      for (auto& tag : *tags) existing.push_back(std::move(tag.name));
    } else {
      log()->warn("Failed to get existing tags: {}", tags.error().message);
    }
  }
  auto page = page_of(std::move(req.title), std::move(req.url), std::move(req.description),
                      std::move(req.browser_locale));
  const net::HttpOptions http = runtime.http();
  // The operation owns copies of its inputs: it may outlive a timed-out wait.
  auto result = runtime.run<std::vector<std::string>>(
      [config = *config, tags = *tags_config, page = std::move(page), existing = std::move(existing), http] {
        return ai::suggest_tags(config, tags, page, existing, http);
      });
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::tags_suggested(std::move(*result));
}

NativeResponse suggest_summary(AiRuntime& runtime, request::SuggestSummary req) {
  auto summary_config = read_ai_summary_config();
  if (!summary_config.ok()) {
    return NativeResponse::error("Failed to get AI summary config: " + summary_config.error().message);
  }
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error(kNotConfigured);
  auto page = page_of(std::move(req.title), std::move(req.url), std::move(req.description),
                      std::move(req.browser_locale));
  const net::HttpOptions http = runtime.http();
  auto result = runtime.run<std::string>([config = *config, summary = *summary_config, page = std::move(page), http] {
    return ai::suggest_summary(config, summary, page, http);
  });
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::summary_generated(std::move(*result));
}

NativeResponse suggest_folder(db::Connection& conn, AiRuntime& runtime, request::SuggestFolder req) {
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
  std::vector<FolderInfo> folders;
  if (auto listed = list_folders(conn, *space); listed.ok()) {
    folders = std::move(*listed);
  } else {
    log()->warn("Failed to get folders: {}", listed.error().message);
  }
  auto page = page_of(std::move(req.title), std::move(req.url), std::move(req.description),
                      std::move(req.browser_locale));
  const net::HttpOptions http = runtime.http();
  auto result = runtime.run<FolderSuggestion>(
      [config = *config, folder = *folder_config, page = std::move(page), folders = std::move(folders), http] {
        return ai::suggest_folder(config, folder, page, folders, http);
      });
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::folder_suggested(std::move(*result));
}

NativeResponse generate_title(AiRuntime& runtime, request::GenerateTitle req) {
  auto config = read_ai_config();
  if (!config.ok()) return NativeResponse::error("Failed to get AI config: " + config.error().message);
  if (!usable(*config)) return NativeResponse::error("AI config not valid. Please configure AI API first.");
  auto title_config = read_ai_title_config();
  if (!title_config.ok()) return NativeResponse::error("Failed to get title config: " + title_config.error().message);
  const net::HttpOptions http = runtime.http();
  auto result = runtime.run<std::string>(
      [config = *config, title = *title_config, url = std::move(req.url), current = std::move(req.current_title), http] {
        return ai::generate_title(config, title, url, current, http);
      });
  if (!result.ok()) return NativeResponse::error("Failed to generate title: " + result.error().message);
  return NativeResponse::title_generated(std::move(*result));
}

template <class T, class F>
NativeResponse reply_from(Result<T> result, F&& make) {
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return make(std::move(*result));
}

NativeResponse saved(Result<void> result, const char* message) {
  if (!result.ok()) return NativeResponse::error(result.error().message);
  return NativeResponse::ok(message);
}

}  // namespace

// Requests are answered one at a time, so two workers are plenty (one more
// in case an abandoned call still runs); the default of two per core made a
// cold start that only saves a bookmark start and join a dozen threads.
AiRuntime::AiRuntime(net::HttpOptions http) : pool_(std::make_unique<boost::asio::thread_pool>(2)), http_(http) {}

AiRuntime::~AiRuntime() {
  pool_->stop();
  pool_->join();
}

bool AiRuntime::run_erased(const std::function<void()>& operation) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  boost::asio::post(*pool_, [operation, done] {
    try {
      operation();
    } catch (...) {
      // The caller sees an empty result and answers with a failure.
    }
    done->set_value();
  });
  return finished.wait_for(http_.total_timeout + std::chrono::seconds(10)) == std::future_status::ready;
}

Result<std::string> get_space_id_or_default(db::Connection& conn, const std::optional<std::string>& space_id) {
  debug_log(fmt::format("[get_space_id_or_default] 输入 space_id: {}", debug_optional(space_id)));
  if (space_id && !space_id->empty()) {
    auto space = db::get_space(conn, *space_id);
    if (space.ok()) {
      debug_log(fmt::format("[get_space_id_or_default] space_id '{}' 验证通过", *space_id));
      return *space_id;
    }
    debug_log(fmt::format("[get_space_id_or_default] space_id '{}' 验证失败: {}", *space_id, space.error().debug()));
    // Only a space that doesn't exist falls back; a failing database is an error.
    if (space.error().code != "NOT_FOUND") return std::move(space).error();
    log()->warn("Space ID '{}' not found in database, falling back to default space", *space_id);
  }
  auto fallback = db::get_default_space(conn);
  if (!fallback.ok()) {
    debug_log(fmt::format("[get_space_id_or_default] 错误: 获取默认空间失败: {}", fallback.error().debug()));
    log()->error("Failed to get default space: {}", fallback.error().display());
    return std::move(fallback).error();
  }
  debug_log(fmt::format("[get_space_id_or_default] 使用默认空间: id='{}', name='{}'", fallback->id, fallback->name));
  return fallback->id;
}

NativeResponse handle_request(db::Connection& conn, AiRuntime& runtime, NativeRequest request) {
  using namespace request;
  return std::visit(
      [&](auto&& req) -> NativeResponse {
        using R = std::decay_t<decltype(req)>;
        if constexpr (std::is_same_v<R, Ping>) {
          return NativeResponse::pong(false);
        } else if constexpr (std::is_same_v<R, GetSpaces>) {
          return reply_from(db::get_spaces(conn), NativeResponse::spaces_list);
        } else if constexpr (std::is_same_v<R, GetFolders>) {
          auto space = get_space_id_or_default(conn, req.space_id);
          if (!space.ok()) return NativeResponse::error(space.error().message);
          return reply_from(list_folders(conn, *space), NativeResponse::folders_list);
        } else if constexpr (std::is_same_v<R, GetTags>) {
          auto space = get_space_id_or_default(conn, req.space_id);
          if (!space.ok()) return NativeResponse::error(space.error().message);
          return reply_from(db::get_tags_with_count(conn, *space), NativeResponse::tags_list);
        } else if constexpr (std::is_same_v<R, CheckUrl>) {
          auto space = get_space_id_or_default(conn, req.space_id);
          if (!space.ok()) return NativeResponse::error(space.error().message);
          return reply_from(url_exists(conn, req.url, *space), NativeResponse::url_check);
        } else if constexpr (std::is_same_v<R, GetAiTagsConfig>) {
          return reply_from(read_ai_tags_config(), NativeResponse::ai_tags);
        } else if constexpr (std::is_same_v<R, GetAiSummaryConfig>) {
          return reply_from(read_ai_summary_config(), NativeResponse::ai_summary);
        } else if constexpr (std::is_same_v<R, GetAiFolderConfig>) {
          return reply_from(read_ai_folder_config(), NativeResponse::ai_folder);
        } else if constexpr (std::is_same_v<R, GetAiTitleConfig>) {
          return reply_from(read_ai_title_config(), NativeResponse::ai_title);
        } else if constexpr (std::is_same_v<R, SetAiTagsConfig>) {
          return saved(write_ai_tags_config(req.config), "AI tags config saved");
        } else if constexpr (std::is_same_v<R, SetAiSummaryConfig>) {
          return saved(write_ai_summary_config(req.config), "AI summary config saved");
        } else if constexpr (std::is_same_v<R, SetAiFolderConfig>) {
          return saved(write_ai_folder_config(req.config), "AI folder config saved");
        } else if constexpr (std::is_same_v<R, SaveBookmark>) {
          return save_bookmark(conn, std::move(req));
        } else if constexpr (std::is_same_v<R, CreateFolder>) {
          return create_folder(conn, std::move(req));
        } else if constexpr (std::is_same_v<R, SuggestTags>) {
          return suggest_tags(conn, runtime, std::move(req));
        } else if constexpr (std::is_same_v<R, SuggestSummary>) {
          return suggest_summary(runtime, std::move(req));
        } else if constexpr (std::is_same_v<R, SuggestFolder>) {
          return suggest_folder(conn, runtime, std::move(req));
        } else {
          static_assert(std::is_same_v<R, GenerateTitle>);
          return generate_title(runtime, std::move(req));
        }
      },
      std::move(request));
}

}  // namespace tessaravine::host
