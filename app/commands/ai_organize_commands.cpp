/*
 * Connects the page's organisation commands with the AI service and the database. A command that
 * asks the service notes the current generation first, then checks the settings, reads its rows
 * under the database lock if it needs them, and only after that sends its request and passes the
 * resulting call to `track`. The requests of one app share one `OrganizeCalls`, whose mutex guards
 * both the generation and the list of calls; a cancel raises the generation and empties the list
 * in one step. The applies and the brief list don't touch that state: they do their work under the
 * database lock and return the result directly.
 */
#include "app/commands/ai_organize_commands.h"

#include <fmt/format.h>

#include <mutex>

#include <boost/asio/io_context.hpp>

#include "app/ai/ai_config.h"
#include "app/ai/organize_replies.h"
#include "app/ai/organize_service.h"
#include "app/commands/command_frame.h"
#include "app/commands/ai_organize_apply.h"
#include "shared/db/organize.h"
#include "shared/json/ai_organize_forms.h"
#include "shared/util/logging.h"

namespace tessaravine::app::commands {

namespace {

constexpr std::string_view kTarget = "tessaravine_app_lib::commands::ai";

std::shared_ptr<spdlog::logger> log() { return logger(kTarget); }

// Runs `work` under the database lock; `poisoned` tells a poisoned lock (the
// work never ran) from a failure of the work itself.
template <class F>
auto with_database(DbState& db, bool& poisoned, F&& work) -> decltype(work(std::declval<db::Connection&>())) {
  // The lambda sets `ran` before anything else, so a failed result with `ran` still false can only
  // come from the lock. If `work` itself returns an error, `ran` is true and `poisoned` becomes
  // false.
  bool ran = false;
  auto result = db.with([&](db::Connection& conn) {
    ran = true;
    return work(conn);
  });
  poisoned = !ran && !result.ok();
  return result;
}

// The settings of an organisation request: loaded anew and complete.
Result<AiConfig> load_checked_config(const AppHandle& app) {
  // Errors of both steps are passed on unchanged, so a caller can hand them straight to its
  // `answer`. `ai_organize_analyze` makes the same two calls itself because it logs each failure
  // differently.
  auto config = ai::load_ai_config(app);
  if (!config.ok()) return config.error();
  if (auto complete = ai::check_ai_config(*config); !complete.ok()) return complete.error();
  return config;
}

BookmarkBrief brief_of(const Bookmark& bookmark) {
  // A brief carries the domain instead of the full address; a bookmark without a URL gets the
  // literal "unknown", so the field is filled in that case too.
  return BookmarkBrief{bookmark.id, bookmark.title, bookmark.url ? ai::extract_domain(*bookmark.url) : "unknown"};
}

Result<std::vector<BookmarkBrief>> collect_bookmark_briefs(db::Connection& conn, const std::vector<std::string>& ids) {
  auto rows = db::collect_selected_bookmarks(conn, ids);
  if (!rows.ok()) return rows.error();
  std::vector<BookmarkBrief> briefs;
  briefs.reserve(rows->size());
  for (const auto& row : *rows) briefs.push_back(brief_of(row));
  return briefs;
}

// The bookmarks of a one-pass analysis. Paths are only worked out for a
// list the analysis will send; a larger one is refused by its count alone.
struct Collected {
  // Rows found, which is more than `details.size()` when the list is over the limit. Test this
  // count before using `details`.
  std::size_t count = 0;
  std::vector<ai::BookmarkDetail> details;
};

Result<Collected> collect_bookmarks_for_analysis(db::Connection& conn, const std::vector<std::string>& ids) {
  auto rows = db::collect_selected_bookmarks(conn, ids);
  if (!rows.ok()) return rows.error();
  Collected collected{rows->size(), {}};
  // With 151 rows this returns count 151 and no details, and the caller refuses on the count;
  // exactly 150 rows still go through. Returning here also spares a folder path lookup for each
  // row of a list that won't be sent.
  if (rows->size() > kMaxAnalyzedBookmarks) return collected;
  for (auto& row : *rows) {
    // The path is looked up in a statement of its own because the next one moves `row.id` away.
    std::string path = db::get_bookmark_folder_path(conn, row.id);
    collected.details.push_back(ai::BookmarkDetail{std::move(row.id), std::move(row.title), row.url.value_or(""),
                                                   std::move(path), std::move(row.description)});
  }
  return collected;
}

// The organisation's requests under way, for the page's cancel. A request
// started after a cancel that came while its command was still reading
// rows (its generation is older) is cancelled as soon as it is tracked.
struct OrganizeCalls {
  // Held only to read or change the two fields below; `cancel()` on a call is made after it is
  // released.
  std::mutex mutex;
  // The number of cancels so far. It only grows, so a request that remembers an older value can
  // tell that a cancel came in between.
  std::uint64_t generation = 0;
  std::vector<std::shared_ptr<ai::ChatCall>> calls;  // finished ones dropped as new ones come
};

std::shared_ptr<OrganizeCalls> organize_calls(const AppHandle& app) {
  // Two threads may both find no state and both offer a new one. Reading it back after `manage`,
  // instead of returning the object just made, gives both the same mutex and list.
  if (auto calls = app.state<OrganizeCalls>()) return calls;
  app.manage(std::make_shared<OrganizeCalls>());  // the first one made is kept
  return app.state<OrganizeCalls>();
}

// Call this at the very start of a request, before settings or rows are read. Read any later, the
// number could already include a cancel meant for this request, and `track` would let the request
// run on.
std::uint64_t organize_generation(const AppHandle& app) {
  auto calls = organize_calls(app);
  std::lock_guard lock(calls->mutex);
  return calls->generation;
}

// Takes over a call whose request has already been started. Example: a request notes generation 3,
// a cancel raises it to 4 while the rows are being read, and the comparison here finds 4 instead
// of 3, so the call is cancelled and never enters the list.
void track(const AppHandle& app, std::uint64_t generation, std::shared_ptr<ai::ChatCall> call) {
  auto calls = organize_calls(app);
  {
    std::lock_guard lock(calls->mutex);
    if (calls->generation == generation) {
      // Finished calls leave the list only here or by a cancel, so between requests it may still
      // hold some. Without this step the list would grow with every request until the next cancel.
      std::erase_if(calls->calls, [](const auto& tracked) { return tracked->finished(); });
      calls->calls.push_back(call);
      return;
    }
  }
  // Reached only when the generations differ, and outside the lock's scope: the mutex is not
  // recursive, so any code run by `cancel()` that came back to this state would otherwise block on
  // it.
  call->cancel();
}

// The returned view points into the caller's string, which must outlive its use. Both applies meet
// this, as they finish before their `parent_id` reference goes out of scope.
std::optional<std::string_view> given_parent(const std::optional<std::string>& parent_id) {
  if (!parent_id || parent_id->empty()) return std::nullopt;
  return std::string_view(*parent_id);
}

}  // namespace

void ai_organize_analyze(const AppHandle& app, DbState& db, const std::vector<std::string>& bookmark_ids,
                         const std::string& locale, Answer<OrganizeResult> answer, const net::HttpOptions& http) {
  log()->info("[AI 命令] ai_organize_analyze 被调用，传入 ID 数量: {}", bookmark_ids.size());
  // Taken before the settings and rows are read, so a cancel during either is noticed by `track`.
  // Each early return below answers once and leaves; `answer` is moved away only in the last
  // statement.
  const std::uint64_t generation = organize_generation(app);
  auto config = ai::load_ai_config(app);
  if (!config.ok()) {
    log()->error("[AI 命令] AI 配置获取失败: {}", config.error().debug());
    return answer(config.error());
  }
  log()->info("[AI 命令] AI 配置获取成功");
  if (auto complete = ai::check_ai_config(*config); !complete.ok()) {
    log()->error("[AI 命令] AI 配置无效");
    return answer(complete.error());
  }
  if (bookmark_ids.empty()) {
    log()->error("[AI 命令] 未选择书签");
    return answer(AppError::validation("请选择要整理的书签"));
  }
  log()->info("[AI 命令] 开始获取书签详情...");

  bool poisoned = false;
  // The lock is held for this one call. What comes out is copied data with no tie to the
  // connection, so the service can be asked afterwards without the database.
  auto collected = with_database(db, poisoned, [&](db::Connection& conn) -> Result<Collected> {
    auto result = collect_bookmarks_for_analysis(conn, bookmark_ids);
    if (!result.ok()) {
      log()->error("[AI 命令] 获取书签详情失败: {}", result.error().debug());
    } else {
      log()->info("[AI 命令] 获取到 {} 个实际书签用于分析", result->count);
    }
    return result;
  });
  if (!collected.ok()) {
    // A failure of the work was already logged inside the lambda, so only a lock failure is logged
    // here. The page gets the error in both cases.
    if (poisoned) log()->error("[AI 命令] 数据库锁定失败: {}", collected.error().message);
    return answer(collected.error());
  }

  if (collected->count == 0) {
    log()->error("[AI 命令] 没有找到可分析的书签");
    return answer(AppError::validation("没有找到可分析的书签"));
  }
  // This check has to precede the use of `details`, which is left empty for a list over the limit.
  if (collected->count > kMaxAnalyzedBookmarks) {
    log()->error("[AI 命令] 实际书签数量超限: {}", collected->count);
    return answer(AppError::validation(fmt::format("单次最多整理 {} 个书签", kMaxAnalyzedBookmarks)));
  }
  log()->info("[AI 命令] 调用 AI 服务进行分析...");
  // The service call is an argument, so it is made before `track` compares generations. A cancel
  // that came earlier therefore ends a request already started, and its answer still goes through
  // `answer`.
  track(app, generation,
        ai::analyze_bookmarks(*config, collected->details, locale, http, app.runtime().get_executor(),
                              std::move(answer)));
}

// Unlike the one-pass analysis, this applies no upper limit to the number of bookmarks, and sends
// only their briefs, without folder paths or descriptions.
void ai_organize_phase1(const AppHandle& app, DbState& db, const std::vector<std::string>& bookmark_ids,
                        const std::string& locale, Answer<Phase1Result> answer, const net::HttpOptions& http) {
  log()->info("[AI 两阶段] 阶段1 被调用，传入 ID 数量: {}", bookmark_ids.size());
  const std::uint64_t generation = organize_generation(app);
  auto config = load_checked_config(app);
  if (!config.ok()) return answer(config.error());
  if (bookmark_ids.empty()) return answer(AppError::validation("请选择要整理的书签"));

  bool poisoned = false;
  auto briefs =
      with_database(db, poisoned, [&](db::Connection& conn) { return collect_bookmark_briefs(conn, bookmark_ids); });
  if (!briefs.ok()) return answer(briefs.error());
  if (briefs->empty()) return answer(AppError::validation("没有找到可分析的书签"));
  log()->info("[AI 两阶段] 阶段1 获取到 {} 个书签用于分析", briefs->size());
  track(app, generation,
        ai::generate_folder_structure(*config, *briefs, locale, http, app.runtime().get_executor(), std::move(answer)));
}

Result<std::vector<BookmarkBrief>> get_bookmarks_brief_for_analysis(DbState& db,
                                                                    const std::vector<std::string>& bookmark_ids) {
  bool poisoned = false;
  return with_database(db, poisoned, [&](db::Connection& conn) { return collect_bookmark_briefs(conn, bookmark_ids); });
}

void ai_organize_phase2_batch(const AppHandle& app, const Phase2Input& input, const std::string& locale,
                              Answer<Phase2Result> answer, const net::HttpOptions& http) {
  // The index counts from 0 and is logged from 1, so batch 0 of 4 reads "1/4". Widening it before
  // the addition keeps the sum from overflowing in a narrower type.
  log()->info("[AI 两阶段] 阶段2 被调用，批次 {}/{}，书签数: {}", static_cast<std::int64_t>(input.batch_index) + 1,
              input.total_batches, input.bookmarks.size());
  // The bookmarks arrive inside `input`, so no database is needed. Each batch is tracked as a call
  // of its own, and one cancel ends all that are in the list.
  const std::uint64_t generation = organize_generation(app);
  auto config = load_checked_config(app);
  if (!config.ok()) return answer(config.error());
  track(app, generation,
        ai::assign_bookmarks_batch(*config, input, locale, http, app.runtime().get_executor(), std::move(answer)));
}

void cancel_ai_organize(const AppHandle& app) {
  auto calls = organize_calls(app);
  std::vector<std::shared_ptr<ai::ChatCall>> live;
  {
    std::lock_guard lock(calls->mutex);
    // Raising the number and taking the list under the same lock leaves no gap: a request is
    // either in the list taken here, or reaches `track` later and finds a newer generation.
    ++calls->generation;
    live.swap(calls->calls);
  }
  for (auto& call : live) call->cancel();
}

Result<OrganizeApplyResult> ai_organize_apply(DbState& db, const OrganizeResult& result,
                                              const std::optional<std::string>& parent_id,
                                              const std::string& space_id) {
  bool poisoned = false;
  // The whole apply, with its transaction, runs inside the lock, so other users of the database
  // wait until it ends. A lock failure is returned like any other error, which is why `poisoned`
  // is not looked at.
  return with_database(db, poisoned, [&](db::Connection& conn) {
    return apply_organize_result(conn, result, given_parent(parent_id), space_id);
  });
}

Result<OrganizeApplyResult> ai_organize_apply_two_phase(DbState& db, const TwoPhaseOrganizeResult& result,
                                                        const std::optional<std::string>& parent_id,
                                                        const std::string& space_id) {
  bool poisoned = false;
  return with_database(db, poisoned, [&](db::Connection& conn) {
    return apply_two_phase_result(conn, result, given_parent(parent_id), space_id);
  });
}

// In each registration the key list, the template types and the lambda's parameters must keep the
// same order, since keys are paired with types by position. The lambdas pass no HTTP options, so
// the defaults from the header apply.
void add_ai_organize_commands(CommandRegistry& registry) {
  using Texts = std::vector<std::string>;
  using Text = std::string;
  using OptionalText = std::optional<std::string>;
  add_async_db_command<OrganizeResult, Texts, Text>(
      registry, "ai_organize_analyze", {"bookmarkIds", "locale"},
      [](const AppHandle& app, DbState& db, const Texts& ids, const Text& locale, Answer<OrganizeResult> answer) {
        ai_organize_analyze(app, db, ids, locale, std::move(answer));
      });
  add_async_db_command<Phase1Result, Texts, Text>(
      registry, "ai_organize_phase1", {"bookmarkIds", "locale"},
      [](const AppHandle& app, DbState& db, const Texts& ids, const Text& locale, Answer<Phase1Result> answer) {
        ai_organize_phase1(app, db, ids, locale, std::move(answer));
      });
  add_task_db_command<Texts>(
      registry, "get_bookmarks_brief_for_analysis", {"bookmarkIds"},
      [](const AppHandle&, DbState& db, const Texts& ids) { return get_bookmarks_brief_for_analysis(db, ids); });
  add_async_command<Phase2Result, Phase2Input, Text>(
      registry, "ai_organize_phase2_batch", {"input", "locale"},
      [](const AppHandle& app, const Phase2Input& input, const Text& locale, Answer<Phase2Result> answer) {
        ai_organize_phase2_batch(app, input, locale, std::move(answer));
      });
  // Takes no database state, so the body of a cancel never waits for the database lock, even while
  // an apply holds it.
  add_task_command<>(registry, "ai_organize_cancel", {}, [](const AppHandle& app) -> Result<void> {
    cancel_ai_organize(app);
    return {};
  });
  add_task_db_command<OrganizeResult, OptionalText, Text>(
      registry, "ai_organize_apply", {"result", "parentId", "spaceId"},
      [](const AppHandle&, DbState& db, const OrganizeResult& result, const OptionalText& parent_id,
         const Text& space_id) { return ai_organize_apply(db, result, parent_id, space_id); });
  add_task_db_command<TwoPhaseOrganizeResult, OptionalText, Text>(
      registry, "ai_organize_apply_two_phase", {"result", "parentId", "spaceId"},
      [](const AppHandle&, DbState& db, const TwoPhaseOrganizeResult& result, const OptionalText& parent_id,
         const Text& space_id) { return ai_organize_apply_two_phase(db, result, parent_id, space_id); });
}

}  // namespace tessaravine::app::commands
