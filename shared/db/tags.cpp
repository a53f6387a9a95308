/*
 * Runs the SQL that lists, creates, links, renames and deletes the tags of a space, and hands
 * results or failures back in a Result. The central path is the replacement of a bookmark's tags:
 * sync_bookmark_tags clears the old links, passes each name to get_or_create_tag for a tag id, and
 * links that id. Names are matched in SQL with COLLATE NOCASE, which folds ASCII letters only. The
 * functions that change data mostly check first and write in a later statement. Only
 * sync_bookmark_tags opens a transaction or savepoint, so a caller that needs check and write to
 * be one step elsewhere must hold its own transaction.
 */
#include "shared/db/tags.h"

#include "shared/db/tag_lookup.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "shared/db/guard.h"
#include "shared/util/text.h"
#include "shared/util/debug_log.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

namespace tessaravine::db {
namespace {

constexpr std::string_view kTagNotFound = "标签不存在";
constexpr std::string_view kTagNameTaken = "标签名称已存在";

// Carries an AppError out of a transaction body, so the transaction is
// rolled back and the error returned unchanged.
struct Abort {
  AppError error;
};

const char* flag_text(bool value) { return value ? "true" : "false"; }

}  // namespace

// The count comes from a subquery per tag rather than a join, so a tag without links is still
// listed, with count 0. With counts b=3, a=3, c=0 the order is a, b, c; rowid settles any
// remaining tie so the order stays stable.
Result<std::vector<TagWithCount>> get_tags_with_count(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<std::vector<TagWithCount>> {
    return conn
        .query(
            // Each tag's links counted on the tag_id index alone, without
            // reading a link or a bookmark row.
            "SELECT t.id, t.name, t.color, (SELECT COUNT(*) FROM bookmark_tags bt WHERE bt.tag_id = t.id) AS count "
            "FROM tags t WHERE t.space_id = ?1 ORDER BY count DESC, t.name ASC, t.rowid ASC",
            space_id)
        .collect([](const Row& row) {
          TagWithCount tag;
          tag.id = row.get<std::string>(0);
          tag.name = row.get<std::string>(1);
          // The colour column may be NULL, which get_or_create_tag writes for a new tag, so it is
          // read as an optional.
          tag.color = row.get<std::optional<std::string>>(2);
          tag.count = row.get<int>(3);
          return tag;
        });
  });
}

// The selected columns must stay in the order id, name, color, created_at, because
// tag_from_columns reads them by position from 0. A bookmark without links matches no row of the
// join and is not reported as an error.
Result<std::vector<Tag>> get_tags_for_bookmark(Connection& conn, std::string_view bookmark_id) {
  return guard([&]() -> Result<std::vector<Tag>> {
    return conn
        .query(
            "SELECT t.id, t.name, t.color, t.created_at FROM tags t INNER JOIN bookmark_tags bt ON t.id = bt.tag_id "
            "WHERE bt.bookmark_id = ?1 ORDER BY t.name, t.rowid",
            bookmark_id)
        .collect([](const Row& row) { return tag_from_columns(row, 0); });
  });
}

// Looks the trimmed name up before inserting, so an existing tag keeps its stored spelling and
// colour: asking for "news" when "News" exists returns the id of "News". "É" and "é" count as two
// names, since NOCASE leaves non-ASCII letters alone. Opens no transaction, which lets
// sync_bookmark_tags call it inside its own.
Result<std::string> get_or_create_tag(Connection& conn, std::string_view name, std::string_view space_id) {
  debug_log(fmt::format("[get_or_create_tag] 开始: name='{}', space_id='{}'", name, space_id));
  std::string trimmed(trim_white_space(name));
  if (trimmed.empty()) return AppError::validation("标签名不能为空");

  bool space_exists = count_or_zero(conn, "SELECT COUNT(*) FROM spaces WHERE id = ?1", space_id) > 0;
  debug_log(fmt::format("[get_or_create_tag] space_id '{}' 存在于 spaces 表: {}", space_id, flag_text(space_exists)));
  if (!space_exists) {
    debug_log(fmt::format("[get_or_create_tag] 错误: space_id '{}' 不存在于 spaces 表!", space_id));
    // Runs for the trace alone: up to ten existing spaces are logged, and the same validation
    // error is returned whether or not the listing works.
    try {
      Statement stmt = conn.prepare("SELECT id, name FROM spaces LIMIT 10");
      while (stmt.step()) {
        try {
          Row row = stmt.row();
          debug_log(fmt::format("[get_or_create_tag] 可用 space: id='{}', name='{}'", row.get<std::string>(0),
                                row.get<std::string>(1)));
        } catch (const Error&) {
          // A row that can't be read is passed over.
        }
      }
    } catch (const Error&) {
      // Listing the spaces only helps the trace.
    }
    return AppError::validation(fmt::format("space_id '{}' 不存在，无法创建标签", space_id));
  }

  try {
    auto existing =
        conn.query("SELECT id FROM tags WHERE name = ?1 COLLATE NOCASE AND space_id = ?2", trimmed, space_id)
            .optional([](const Row& row) { return row.get<std::string>(0); });
    if (existing) {
      debug_log(fmt::format("[get_or_create_tag] 找到现有标签: id='{}'", *existing));
      return *existing;
    }
  } catch (const Error& error) {
    debug_log(fmt::format("[get_or_create_tag] 查询标签时出错: {}", error.what()));
    return AppError::from_db_error(error);
  }

  // The id is generated here rather than by the database, so it can be returned after the insert
  // without another query.
  std::string id = generate_id();
  std::string now = current_timestamp();
  debug_log(fmt::format("[get_or_create_tag] 创建新标签: id='{}', name='{}', space_id='{}'", id, trimmed, space_id));
  try {
    conn.execute("INSERT INTO tags (id, name, color, space_id, created_at) VALUES (?1, ?2, NULL, ?3, ?4)", id, trimmed,
                 space_id, now);
  } catch (const Error& error) {
    debug_log(fmt::format("[get_or_create_tag] 标签创建失败: {}", error.what()));
    return AppError::from_db_error(error);
  }
  debug_log("[get_or_create_tag] 标签创建成功");
  return id;
}

Result<void> sync_bookmark_tags(Connection& conn, std::string_view bookmark_id, std::span<const std::string> names,
                                std::string_view space_id) {
  debug_log(fmt::format("[sync_bookmark_tags] 开始: bookmark_id={}, tags={}, space_id={}", bookmark_id,
                        debug_list(std::vector<std::string>(names.begin(), names.end())), space_id));

  // Both existence checks come before the DELETE, so an unknown space or bookmark is refused while
  // the old links are still untouched.
  bool space_exists = count_or_zero(conn, "SELECT COUNT(*) FROM spaces WHERE id = ?1", space_id) > 0;
  debug_log(fmt::format("[sync_bookmark_tags] space_id 存在: {}", flag_text(space_exists)));
  if (!space_exists) return AppError::validation(fmt::format("space_id '{}' 不存在", space_id));

  bool bookmark_exists = count_or_zero(conn, "SELECT COUNT(*) FROM bookmarks WHERE id = ?1", bookmark_id) > 0;
  debug_log(fmt::format("[sync_bookmark_tags] bookmark_id 存在: {}", flag_text(bookmark_exists)));
  if (!bookmark_exists) return AppError::validation(fmt::format("bookmark_id '{}' 不存在", bookmark_id));

  try {
    return guard([&]() -> Result<void> {
      auto replace_links = [&] {
        // Old links go first, then the wanted ones are added. An empty list, or one holding only
        // blank names, therefore leaves the bookmark without tags.
        conn.execute("DELETE FROM bookmark_tags WHERE bookmark_id = ?1", bookmark_id);
        for (const auto& name : names) {
          std::string_view trimmed = trim_white_space(name);
          if (trimmed.empty()) continue;
          debug_log(fmt::format("[sync_bookmark_tags] 处理标签: '{}'", trimmed));
          auto tag_id = get_or_create_tag(conn, trimmed, space_id);
          // The body returns nothing, so a plain return here would look like success and keep the
          // half-replaced links. The exception passes out through guard to the handler at the end
          // of the function.
          if (!tag_id) throw Abort{std::move(tag_id).error()};
          debug_log(fmt::format("[sync_bookmark_tags] tag_id: {}", *tag_id));
          // Two names can lead to one tag: "News" and " news " both yield the same id. OR IGNORE
          // passes over the repeated link instead of failing the whole replacement.
          conn.execute("INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, ?2)", bookmark_id,
                       *tag_id);
          debug_log("[sync_bookmark_tags] bookmark_tags 插入成功");
        }
        debug_log("[sync_bookmark_tags] 提交事务");
      };
      // Inside a caller's transaction (one step of a larger change) the links
      // are replaced in a savepoint of it.
      if (conn.in_transaction()) {
        // SQLite refuses BEGIN while a transaction is open. Rolling back to a savepoint undoes the
        // link changes and any tags made here, but keeps the caller's earlier work.
        with_savepoint(conn, replace_links);
      } else {
        with_transaction(conn, "BEGIN", replace_links);
      }
      return {};
    });
  } catch (Abort& abort) {
    return std::move(abort.error);
  }
}

// Reads the tag first, both to confirm that it belongs to the space and to supply values for the
// fields the request leaves out.
Result<Tag> update_tag(Connection& conn, std::string_view tag_id, const UpdateTagRequest& request,
                       std::string_view space_id) {
  std::optional<Tag> current;
  try {
    current =
        conn.query("SELECT id, name, color, created_at FROM tags WHERE id = ?1 AND space_id = ?2", tag_id, space_id)
            .optional([](const Row& row) { return tag_from_columns(row, 0); });
  } catch (const Error&) {
    // A read that throws ends in the same NOT_FOUND answer as a tag that isn't there.
    current.reset();
  }
  if (!current) return AppError::not_found(kTagNotFound);

  std::string name = request.name ? std::string(trim_white_space(*request.name)) : current->name;
  std::optional<std::string> color = current->color;
  // Three cases: no colour in the request keeps the current one, an empty string clears it to
  // NULL, and any other text replaces it.
  if (request.color) color = request.color->empty() ? std::nullopt : request.color;

  // A change of letter case alone is never a clash.
  if (lower_case_full(name) != lower_case_full(current->name) &&
      count_or_zero(conn, "SELECT COUNT(*) FROM tags WHERE name = ?1 COLLATE NOCASE AND id != ?2 AND space_id = ?3",
                    name, tag_id, space_id) > 0)
    return AppError::validation(kTagNameTaken);

  return guard([&]() -> Result<Tag> {
    // Filtering by id alone is enough here, since the first query has already tied the id to the
    // space. The row is then read back, so the returned tag shows what was stored.
    conn.execute("UPDATE tags SET name = ?1, color = ?2 WHERE id = ?3", name, color, tag_id);
    return conn.query("SELECT id, name, color, created_at FROM tags WHERE id = ?1", tag_id).one([](const Row& row) {
      return tag_from_columns(row, 0);
    });
  });
}

// The clash query leaves out rows that match the old name, so "news" to "News" goes through, while
// "news" to "Work" is refused when "work" exists. The clash is tested before the old name is
// looked for; if nothing has the old name and nothing clashes, the result is 0.
Result<std::int32_t> rename_tag(Connection& conn, std::string_view old_name, std::string_view new_name,
                                std::string_view space_id) {
  std::string_view from = trim_white_space(old_name);
  std::string_view to = trim_white_space(new_name);
  if (to.empty()) return AppError::validation("标签名称不能为空");
  if (count_or_zero(conn,
                    "SELECT COUNT(*) FROM tags WHERE name = ?1 COLLATE NOCASE AND name != ?2 COLLATE NOCASE "
                    "AND space_id = ?3",
                    to, from, space_id) > 0)
    return AppError::validation(kTagNameTaken);
  return guard([&]() -> Result<std::int32_t> {
    return conn.execute("UPDATE tags SET name = ?1 WHERE name = ?2 COLLATE NOCASE AND space_id = ?3", to, from,
                        space_id);
  });
}

Result<std::int32_t> delete_tag_by_name(Connection& conn, std::string_view name, std::string_view space_id) {
  std::string_view trimmed = trim_white_space(name);
  // Counted before the delete, because the join needs the tag row to find its links. A result of 0
  // means either that no tag had the name or that no bookmark carried it.
  int carried = count_or_zero(conn,
                              "SELECT COUNT(*) FROM bookmark_tags bt INNER JOIN tags t ON bt.tag_id = t.id "
                              "WHERE t.name = ?1 COLLATE NOCASE AND t.space_id = ?2",
                              trimmed, space_id);
  return guard([&]() -> Result<std::int32_t> {
    conn.execute("DELETE FROM tags WHERE name = ?1 COLLATE NOCASE AND space_id = ?2", trimmed, space_id);
    return carried;
  });
}

// The subquery covers links of every space, so a single link anywhere keeps a tag; with no links
// at all, every tag of this space goes. NOT IN matches nothing once its list holds a NULL, so this
// depends on tag_id never being NULL.
Result<std::int32_t> delete_unused_tags(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<std::int32_t> {
    return conn.execute(
        "DELETE FROM tags WHERE space_id = ?1 AND id NOT IN (SELECT DISTINCT tag_id FROM bookmark_tags)", space_id);
  });
}

}  // namespace tessaravine::db
