#include "shared/db/backup.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "shared/db/schema.h"
#include "shared/db/search.h"
#include "shared/util/siphash.h"

namespace tessaravine::db {

void vacuum_into(Connection& conn, const std::string& target) { conn.execute("VACUUM INTO ?1", target); }

std::int64_t count_bookmarks_without_folders(Connection& conn) {
  return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0");
}

std::int64_t count_bookmark_rows(Connection& conn) {
  return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks");
}

SoleAccess take_sole_access(Connection& conn, int busy_ms) {
  sqlite3_busy_timeout(conn.raw(), busy_ms);
  try {
    conn.execute_batch("PRAGMA locking_mode = EXCLUSIVE");
    // Leaving WAL mode needs every other connection gone; it checkpoints the
    // log into the file and deletes it. The exclusive lock is then kept.
    std::string mode =
        conn.prepare("PRAGMA journal_mode = DELETE").one([](const Row& r) { return r.get<std::string>(0); });
    if (mode != "delete") return SoleAccess::busy;
    // A rollback-mode file: the first write takes the exclusive lock.
    conn.execute_batch("BEGIN EXCLUSIVE; COMMIT;");
    return SoleAccess::taken;
  } catch (const Error& error) {
    const int primary = error.engine_code() & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return SoleAccess::unreadable;
    // No wait makes a read-only file or folder writable.
    if (primary == SQLITE_READONLY) return SoleAccess::read_only;
    return SoleAccess::busy;
  }
}

namespace {

std::string quoted_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The file's own tables, by name; virtual tables are left out (their rows
// live in tables of their own).
std::vector<std::string> table_names(Connection& conn) {
  return conn
      .prepare(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
          "AND COALESCE(sql, '') NOT LIKE 'CREATE VIRTUAL%' ORDER BY name")
      .collect([](const Row& r) { return r.get<std::string>(0); });
}

std::map<std::string, std::set<std::string>> table_columns(Connection& conn) {
  std::map<std::string, std::set<std::string>> out;
  for (const std::string& table : table_names(conn)) {
    auto& columns = out[table];
    auto info = conn.prepare("SELECT name FROM pragma_table_info(?1)");
    info.bind(1, table);
    while (info.step()) columns.insert(info.row().get<std::string>(0));
  }
  return out;
}

}  // namespace

std::string content_stamp(Connection& conn) {
  // Two differently keyed sums, so a collision needs both to collide.
  std::uint64_t a = 0x74657373617261ULL, b = 0x76696e65ULL;
  std::string chunk;
  auto mix = [&] {
    a = siphash13(a, 0x5eed, chunk);
    b = siphash13(b, 0xfeed, chunk);
    chunk.clear();
  };
  for (const std::string& table : table_names(conn)) {
    // The search index changes as the idle app catches up, not as the user
    // works: it would make every restore look overtaken.
    if (is_search_index_table(table)) continue;
    chunk = "table:" + table;
    mix();
    // The engine's own calls: every column is read whatever its type.
    const std::string sql = "SELECT * FROM " + quoted_name(table);
    sqlite3_stmt* stmt = nullptr;
    if (const int rc = sqlite3_prepare_v2(conn.raw(), sql.c_str(), -1, &stmt, nullptr); rc != SQLITE_OK) {
      throw Error::engine(rc, sqlite3_errmsg(conn.raw()));
    }
    const int columns = sqlite3_column_count(stmt);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        const int type = sqlite3_column_type(stmt, i);
        chunk += static_cast<char>('0' + type);
        if (type == SQLITE_INTEGER) {
          chunk += std::to_string(sqlite3_column_int64(stmt, i));
        } else if (type == SQLITE_FLOAT) {
          chunk += fmt::format("{}", sqlite3_column_double(stmt, i));
        } else if (type != SQLITE_NULL) {
          const void* bytes = sqlite3_column_blob(stmt, i);
          const int size = sqlite3_column_bytes(stmt, i);
          chunk += std::to_string(size);
          chunk += ':';
          if (size > 0) chunk.append(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
        }
        chunk += '|';
      }
      chunk += '\n';
      if (chunk.size() > 65536) mix();
    }
    if (rc != SQLITE_DONE) {
      const std::string message = sqlite3_errmsg(conn.raw());
      sqlite3_finalize(stmt);
      throw Error::engine(rc, message);
    }
    sqlite3_finalize(stmt);
    mix();
  }
  return fmt::format("{:016x}{:016x}", a, b);
}

std::string quick_check(Connection& conn) {
  return conn.prepare("PRAGMA quick_check(1)").one([](const Row& r) { return r.get<std::string>(0); });
}

std::optional<std::string> bookmarks_shortfall(Connection& conn) {
  // The columns every layout the migrations start from has had; a file
  // without them holds no collection, whatever bringing it up to date adds.
  static constexpr const char* kColumns[] = {"id",          "parent_id",  "title",      "url",
                                             "description", "favicon",    "chrome_id",  "add_date",
                                             "is_folder",   "sort_order", "created_at", "updated_at"};
  const auto present = table_columns(conn);
  auto found = present.find("bookmarks");
  if (found == present.end()) return std::string("bookmarks");
  for (const char* column : kColumns) {
    if (!found->second.contains(column)) return fmt::format("bookmarks.{}", column);
  }
  return std::nullopt;
}

std::optional<std::string> schema_shortfall(Connection& conn) {
  // The current schema, as a new database gets it.
  static const auto wanted = [] {
    Connection fresh = Connection::open(":memory:");
    if (auto made = init_schema(fresh); !made) throw made.error();
    return table_columns(fresh);
  }();
  const auto present = table_columns(conn);
  for (const auto& [table, columns] : wanted) {
    auto found = present.find(table);
    if (found == present.end()) return table;
    for (const std::string& column : columns) {
      if (!found->second.contains(column)) return table + "." + column;
    }
  }
  return std::nullopt;
}

}  // namespace tessaravine::db
