/*
 * Prepares a database and writes tags and bookmarks into it with plain SQL. A tool opens the
 * connection, fetches the space id, builds one BulkSeed on both, and passes the ids from tag() to
 * add(). BulkSeed keeps a reference to the connection and two statements prepared on it, so the
 * connection must outlive it. It opens no transaction of its own.
 */
#include "tests/support/bulk_seed.h"

#include <cstdio>
#include <cstdlib>

#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

namespace tessaravine::testing {
namespace {

// The views need not end in a null byte, so each is printed with an explicit length.
[[noreturn]] void fail(std::string_view tool, std::string_view what, std::string_view why) {
  std::fprintf(stderr, "%.*s: %.*s: %.*s\n", static_cast<int>(tool.size()), tool.data(), static_cast<int>(what.size()),
               what.data(), static_cast<int>(why.size()), why.data());
  std::exit(1);
}

}  // namespace

db::Connection open_seed_database(const std::filesystem::path& file, std::string_view tool) {
  auto opened = open_encrypted_db(file);
  if (!opened) fail(tool, "open", opened.error().what());
  db::Connection conn = std::move(opened).value();
  if (auto ready = init_schema(conn); !ready) fail(tool, "schema", ready.error().what());
  return conn;
}

std::string default_space_id(db::Connection& conn, std::string_view tool) {
  auto space = db::get_default_space(conn);
  if (!space) fail(tool, "default space", space.error().message);
  return space->id;
}

// The time is taken once, so all rows of one seeder share it; ?10 fills both time columns.
BulkSeed::BulkSeed(db::Connection& conn, std::string space_id)
    : conn_(conn),
      space_id_(std::move(space_id)),
      now_(current_timestamp()),
      row_(conn.prepare("INSERT INTO bookmarks (id, parent_id, title, url, description, is_folder, is_favorite, "
                        "sort_order, space_id, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)")),
      link_(conn.prepare("INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, ?2)")) {}

// The name is matched exactly as given, with no trimming here.
std::string BulkSeed::tag(const std::string& name) {
  auto known = conn_.query("SELECT id FROM tags WHERE space_id = ?1 AND name = ?2", space_id_, name)
                   .optional([](const db::Row& r) { return r.get<std::string>(0); });
  if (known) return *known;
  std::string id = generate_id();
  conn_.execute("INSERT INTO tags (id, name, color, space_id, created_at) VALUES (?1, ?2, NULL, ?3, ?4)", id, name,
                space_id_, now_);
  return id;
}

std::string BulkSeed::add(const SeedRow& row, std::span<const std::string> tag_ids) {
  std::string id = generate_id();
  row_.bind_all(id, row.parent_id, row.title, row.url, row.description, row.is_folder, row.is_favorite, row.sort_order,
                space_id_, now_)
      .execute();
  // SQLite refuses new bindings on a statement that has been stepped until it is reset.
  row_.reset();
  // The links come after the bookmark row they refer to, as an enforced foreign key requires.
  for (const std::string& tag_id : tag_ids) {
    link_.bind_all(id, tag_id).execute();
    link_.reset();
  }
  return id;
}

}  // namespace tessaravine::testing
