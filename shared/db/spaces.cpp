/*
 * Reads and writes the rows of the spaces table on the caller's connection, turning each row into
 * a Space through one shared mapping. Creating and updating first check the trimmed name, then
 * write one row and read it back with get_space, so the caller receives what the database holds.
 * Updating and deleting also start from get_space, whose not-found error ends them before anything
 * is written. Deleting and reordering run several statements, so each does its writing inside one
 * transaction.
 */
#include "shared/db/spaces.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "shared/db/guard.h"
#include "shared/util/text.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

namespace tessaravine::db {
namespace {

constexpr std::string_view kNameEmpty = "空间名称不能为空";
constexpr std::string_view kNameTaken = "空间名称已存在";
constexpr std::string_view kNotFound = "空间不存在";

// An advisory count: a failing query counts as no clash.
bool name_taken(Connection& conn, std::string_view sql, auto... params) {
  try {
    return conn.query_scalar<int>(sql, params...) > 0;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

// Columns are read by name, so the queries can use SELECT * whatever the column order. A query
// that leaves out one of these columns can't use this mapping.
Space space_from_row(const Row& row) {
  Space space;
  space.id = row.get<std::string>("id");
  space.name = row.get<std::string>("name");
  space.icon = row.get<std::optional<std::string>>("icon");
  space.color = row.get<std::optional<std::string>>("color");
  space.is_default = row.get<int>("is_default") == 1;
  space.sort_order = row.get<int>("sort_order");
  space.created_at = row.get<std::string>("created_at");
  space.updated_at = row.get<std::string>("updated_at");
  return space;
}

Result<Space> get_space(Connection& conn, std::string_view id) {
  return guard([&]() -> Result<Space> {
    try {
      return conn.query("SELECT * FROM spaces WHERE id = ?1", id).one(space_from_row);
    } catch (const Error& error) {
      // Only the missing row gets its own message; other database errors go on to the surrounding
      // guard.
      if (error.is_no_rows()) return AppError::not_found(kNotFound);
      throw;
    }
  });
}

Result<Space> get_default_space(Connection& conn) {
  return guard([&]() -> Result<Space> {
    try {
      return conn.query("SELECT * FROM spaces WHERE is_default = 1").one(space_from_row);
    } catch (const Error& error) {
      if (error.is_no_rows()) return AppError::not_found("默认空间不存在");
      throw;
    }
  });
}

Result<std::vector<Space>> get_spaces(Connection& conn) {
  return guard([&]() -> Result<std::vector<Space>> {
    // Equal sort orders and creation times fall back to insertion order.
    return conn.query("SELECT * FROM spaces ORDER BY sort_order, created_at, rowid").collect(space_from_row);
  });
}

Result<Space> create_space(Connection& conn, const CreateSpaceRequest& request) {
  // The trimmed name is the one checked and stored, so " Work " clashes with "Work" and a name of
  // white space alone counts as empty.
  std::string name(trim_white_space(request.name));
  if (name.empty()) return AppError::validation(kNameEmpty);
  if (name_taken(conn, "SELECT COUNT(*) FROM spaces WHERE name = ?1", name)) return AppError::validation(kNameTaken);

  std::string id = generate_id();
  std::string now = current_timestamp();
  std::int32_t sort_order = 0;
  try {
    // MAX over an empty table yields one row holding NULL, so the first space keeps 0. With orders
    // 0, 1 and 4 the new space gets 5; gaps are not filled.
    auto max = conn.query_scalar<std::optional<int>>("SELECT MAX(sort_order) FROM spaces");
    // At the top of the range the new space shares the last position
    // rather than wrapping round to the front.
    if (max) sort_order = *max == std::numeric_limits<std::int32_t>::max() ? *max : *max + 1;
  } catch (const Error&) {
    // The position is not essential: when it can't be read, the space is still created, at 0.
    sort_order = 0;
  }

  auto inserted = guard([&]() -> Result<void> {
    conn.execute(
        "INSERT INTO spaces (id, name, icon, color, is_default, sort_order, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?6)",
        id, name, request.icon, request.color, sort_order, now);
    return {};
  });
  if (!inserted) return inserted.error();
  return get_space(conn, id);
}

Result<Space> update_space(Connection& conn, std::string_view id, const UpdateSpaceRequest& request) {
  auto current = get_space(conn, id);
  if (!current) return current.error();

  std::string name = request.name ? std::string(trim_white_space(*request.name)) : current->name;
  if (name.empty()) return AppError::validation(kNameEmpty);
  // An unchanged name skips the query, and the id condition keeps the space's own row from
  // counting as a clash.
  if (name != current->name && name_taken(conn, "SELECT COUNT(*) FROM spaces WHERE name = ?1 AND id != ?2", name, id))
    return AppError::validation(kNameTaken);

  // An absent icon or color keeps the stored one, so this call can replace a value but can't set
  // it back to NULL.
  auto icon = request.icon ? request.icon : current->icon;
  auto color = request.color ? request.color : current->color;
  std::int32_t sort_order = request.sort_order.value_or(current->sort_order);
  std::string now = current_timestamp();

  auto updated = guard([&]() -> Result<void> {
    conn.execute("UPDATE spaces SET name = ?1, icon = ?2, color = ?3, sort_order = ?4, updated_at = ?5 WHERE id = ?6",
                 name, icon, color, sort_order, now, id);
    return {};
  });
  if (!updated) return updated.error();
  return get_space(conn, id);
}

Result<void> delete_space(Connection& conn, std::string_view id) {
  auto space = get_space(conn, id);
  if (!space) return space.error();
  if (space->is_default) return AppError::validation("无法删除默认空间");
  // The space's rows go by their foreign key; unlinked from their parents
  // first, so no cascade nests deeper than the engine allows.
  return in_one_transaction<void>(conn, [&]() -> Result<void> {
    conn.execute("UPDATE bookmarks SET parent_id = NULL WHERE space_id = ?1 AND parent_id IS NOT NULL", id);
    conn.execute("DELETE FROM spaces WHERE id = ?1", id);
    return {};
  });
}

// Each listed space gets its index as sort order, and its updated time stays as it was. Unknown
// ids match no row, and a repeated id ends at its last index. Spaces left out keep their old
// order: with A, B, C at 0, 1, 2, the list C, A gives C 0 and A 1, tying with B, and get_spaces
// then places the earlier created first.
Result<void> reorder_spaces(Connection& conn, const std::vector<std::string>& ids) {
  return guard([&]() -> Result<void> {
    with_transaction(conn, "BEGIN", [&] {
      for (std::size_t i = 0; i < ids.size(); ++i)
        conn.execute("UPDATE spaces SET sort_order = ?1 WHERE id = ?2", static_cast<std::int32_t>(i), ids[i]);
    });
    return {};
  });
}

}  // namespace tessaravine::db
