/*
 * Routes each request to its handler by type and turns the outcome into one reply. Lookups read
 * the store or the settings file, the two store changes run in a transaction together with their
 * replies, and the AI requests go to the functions in the ai namespace. Handlers that work in a
 * space first resolve it with get_space_id_or_default, so an id that no longer exists ends up in
 * the default space. Failures arrive as Result values, or as a thrown db::Error around a change,
 * and both become error replies.
 */
#include "native-host/dispatcher.h"

#include <chrono>

#include <fmt/format.h>

#include "native-host/ai/actions.h"
#include "native-host/ai_settings_file.h"
#include "native-host/framing.h"
#include "native-host/host_db.h"
#include "native-host/log.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmarks.h"
#include "shared/db/folder_list.h"
#include "shared/db/guard.h"
#include "shared/db/spaces.h"
#include "shared/db/tags.h"
#include "shared/models/requests.h"
#include "shared/util/debug_log.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::host {
namespace {

std::shared_ptr<spdlog::logger> log() { return logger(kLogTarget); }

// How long a change waits for the desktop application's write to end. Its
// longest, an import of a million bookmarks in one transaction, holds the
// write lock for tens of seconds: a page saved meanwhile is stored once the
// import ends instead of failing after the usual few seconds.
constexpr std::chrono::minutes kWriteWait{2};

// Runs a change of the store so that a reply the browser would refuse never
// follows a stored change: the change and its reply are made in one
// transaction, rolled back when the reply is over kMaxReplyBytes.
template <class F>
NativeResponse change_within_reply_limit(db::Connection& conn, F&& change) {
  // Thrown to leave with_transaction by an exception, which is what rolls the change back;
  // returning an error reply instead would end the transaction normally. Being local to this
  // function, the type can't be mistaken for another failure.
  struct TooLarge {
    std::size_t bytes;
  };
  try {
    // Must be in place before BEGIN IMMEDIATE, since that statement is where SQLite waits for
    // another writer. Taking the write lock up front also means that the space lookup and the
    // insert see the same state, and that the insert can't fail later for want of the lock.
    db::LongBusyWait wait(conn, kWriteWait);
    return db::with_transaction(conn, "BEGIN IMMEDIATE", [&] {
      NativeResponse reply = change();
      // A reply of exactly kMaxReplyBytes, 1,048,576, passes and one byte more undoes the change.
      // Replies with success false aren't measured, as they don't announce a stored change.
      if (std::size_t bytes = reply.to_json().size(); reply.success && bytes > kMaxReplyBytes) throw TooLarge{bytes};
      return reply;
    });
  } catch (const TooLarge& too_large) {
    // The same wording as frame_reply uses, so the browser sees one message for an oversized reply
    // wherever it was caught.
    return NativeResponse::error(too_large_message(too_large.bytes));
  } catch (const db::Error& error) {
    // Covers store errors that arrive as exceptions, for example from the transaction itself.
    // Those returned as a Result have already been made into replies by change.
    return NativeResponse::error(AppError::from_db_error(error).message);
  }
}

// Runs inside change_within_reply_limit, so the row is final only once the reply has passed the
// size check. The request is taken by value so that its strings can be moved into the new row.
NativeResponse save_bookmark(db::Connection& conn, request::SaveBookmark req) {
  log()->info("SaveBookmark request: original space_id={}, parent_id={}, tags={}", debug_optional(req.space_id),
              debug_optional(req.parent_id), debug_optional(req.tags));
  // Settled before anything is stored: an absent, empty or unknown id gives the default space,
  // while a database failure ends the request here.
  auto space = get_space_id_or_default(conn, req.space_id);
  if (!space.ok()) return NativeResponse::error(space.error().message);
  log()->info("SaveBookmark: using actual_space_id={}", *space);
  debug_log(
      fmt::format("[save_bookmark] 开始: url='{}', space_id='{}', tags={}", req.url, *space, debug_optional(req.tags)));
  log()->info("save_bookmark called: parent_id={}, description={}, og_image={}, space_id={}",
              debug_optional(req.parent_id), debug_optional(req.description), req.og_image ? "true" : "false", *space);

  // The moves empty req, so the log calls that read it have to stay ahead of them.
  CreateBookmarkRequest create;
  create.title = std::move(req.title);
  create.url = std::move(req.url);
  create.parent_id = std::move(req.parent_id);
  create.description = std::move(req.description);
  create.tags = std::move(req.tags);
  create.favicon = std::move(req.favicon);
  // The page's og_image is stored in the screenshot field.
  create.screenshot = std::move(req.og_image);
  create.is_folder = false;
  auto stored = db::create_bookmark(conn, *space, create);
  if (!stored.ok()) {
    // The detailed form goes to the debug log only; the browser gets the plain message.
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
  // Title and parent are copied, not moved as in save_bookmark, because the reply below still
  // needs them.
  create.title = req.title;
  create.parent_id = req.parent_id;
  create.is_folder = true;
  auto stored = db::create_bookmark(conn, *space, create);
  if (!stored.ok()) return NativeResponse::error(stored.error().message);
  // The id and sort order come from the stored row, the parent and title from the request.
  return NativeResponse::folder_created(
      FolderInfo{stored->id, std::move(req.parent_id), std::move(req.title), stored->sort_order});
}

// Turns a failed result into an error reply, or hands the value to make, which builds the matching
// success reply. make isn't called on failure.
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

NativeResponse handle_request(db::Connection& conn, AiRuntime& runtime, NativeRequest request) {
  using namespace request;
  // The request is moved into the visitor, so req is an rvalue reference and R strips that to the
  // bare type for the comparisons. With if constexpr only the branch for R is compiled, which lets
  // each branch use fields that other request types lack.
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
          return reply_from(db::list_folder_infos(conn, *space), NativeResponse::folders_list);
        } else if constexpr (std::is_same_v<R, GetTags>) {
          auto space = get_space_id_or_default(conn, req.space_id);
          if (!space.ok()) return NativeResponse::error(space.error().message);
          return reply_from(db::get_tags_with_count(conn, *space), NativeResponse::tags_list);
        } else if constexpr (std::is_same_v<R, CheckUrl>) {
          auto space = get_space_id_or_default(conn, req.space_id);
          if (!space.ok()) return NativeResponse::error(space.error().message);
          return reply_from(db::url_exists(conn, req.url, *space), NativeResponse::url_check);
        } else if constexpr (std::is_same_v<R, GetAiTagsConfig>) {
          return reply_from(read_ai_tags_config(), NativeResponse::ai_tags);
        } else if constexpr (std::is_same_v<R, GetAiSummaryConfig>) {
          return reply_from(read_ai_summary_config(), NativeResponse::ai_summary);
        } else if constexpr (std::is_same_v<R, GetAiFolderConfig>) {
          return reply_from(read_ai_folder_config(), NativeResponse::ai_folder);
        } else if constexpr (std::is_same_v<R, GetAiTitleConfig>) {
          return reply_from(read_ai_title_config(), NativeResponse::ai_title);
        } else if constexpr (std::is_same_v<R, SetAiTagsConfig>) {
          // The settings live in a file and not in the store, so these three writes need no
          // transaction and don't touch conn.
          return saved(write_ai_tags_config(req.config), "AI tags config saved");
        } else if constexpr (std::is_same_v<R, SetAiSummaryConfig>) {
          return saved(write_ai_summary_config(req.config), "AI summary config saved");
        } else if constexpr (std::is_same_v<R, SetAiFolderConfig>) {
          return saved(write_ai_folder_config(req.config), "AI folder config saved");
        } else if constexpr (std::is_same_v<R, SaveBookmark>) {
          // Saving a bookmark and creating a folder are the requests that change the store here,
          // and both go through the reply limit. A new one that stores something and answers with
          // its data needs the same wrapper.
          return change_within_reply_limit(conn, [&] { return save_bookmark(conn, std::forward<decltype(req)>(req)); });
        } else if constexpr (std::is_same_v<R, CreateFolder>) {
          return change_within_reply_limit(conn, [&] { return create_folder(conn, std::forward<decltype(req)>(req)); });
        } else if constexpr (std::is_same_v<R, SuggestTags>) {
          // Tag and folder suggestions also get the connection; summaries and titles are answered
          // without it.
          return ai::answer_suggest_tags(conn, runtime, std::forward<decltype(req)>(req));
        } else if constexpr (std::is_same_v<R, SuggestSummary>) {
          return ai::answer_suggest_summary(runtime, std::forward<decltype(req)>(req));
        } else if constexpr (std::is_same_v<R, SuggestFolder>) {
          return ai::answer_suggest_folder(conn, runtime, std::forward<decltype(req)>(req));
        } else {
          // Stops the build when a request type is added without a branch, instead of letting it
          // fall through to title generation.
          static_assert(std::is_same_v<R, GenerateTitle>);
          return ai::answer_generate_title(runtime, std::forward<decltype(req)>(req));
        }
      },
      std::move(request));
}

}  // namespace tessaravine::host
