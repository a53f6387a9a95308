#include "shared/db/migrations.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/util/ids.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::migrations {
namespace {

// One diagnostic line on stderr, flushed at once (stderr may be a pipe).
void trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

template <class... P>
int run(db::Connection& conn, std::string_view sql, const P&... params) {
  return conn.prepare(sql).bind_all(params...).execute();
}

// A check: one value read as a flag; any failure reads as false.
bool check(db::Connection& conn, std::string_view sql) {
  try {
    return conn.prepare(sql).one([](const db::Row& row) { return row.get<bool>(0); });
  } catch (const db::Error&) {
    return false;
  }
}

bool tags_table_exists(db::Connection& conn) {
  return check(conn, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='tags'");
}

// One text read from sqlite_master; none when the row is missing, NULL or the read fails.
std::optional<std::string> read_sql(db::Connection& conn, std::string_view sql) {
  try {
    auto value = conn.prepare(sql).optional([](const db::Row& row) { return row.get<std::optional<std::string>>(0); });
    if (!value) return std::nullopt;
    return *value;
  } catch (const db::Error&) {
    return std::nullopt;
  }
}

std::string ascii_lower(std::string text) {
  for (char& c : text) c = tessaravine::ascii_lower(c);
  return text;
}

// Full Unicode lower-casing, then white space removed at both ends.
std::string normalize_tag_name(const std::string& name) { return std::string(trim_white_space(lower_case_full(name))); }

// Reads exactly a JSON array of strings; anything else (other values, nesting,
// bad text) gives none.
class StringArrayReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> items;

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t& value) override {
    if (depth_ != 1) return false;
    items.push_back(std::move(value));
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool start_array(std::size_t) override { return depth_++ == 0; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  int depth_ = 0;
};

std::optional<std::vector<std::string>> parse_string_array(const std::string& text) {
  StringArrayReader reader;
  try {
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true)) return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return std::move(reader.items);
}

}  // namespace

void add_favorite_column(db::Connection& conn) {
  if (check(conn, "SELECT COUNT(*) > 0 FROM pragma_table_info('bookmarks') WHERE name = 'is_favorite'")) return;
  run(conn, "ALTER TABLE bookmarks ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0");
}

void add_screenshot_column(db::Connection& conn) {
  if (check(conn, "SELECT COUNT(*) > 0 FROM pragma_table_info('bookmarks') WHERE name = 'screenshot'")) return;
  run(conn, "ALTER TABLE bookmarks ADD COLUMN screenshot TEXT");
}

void migrate_tags_table(db::Connection& conn) {
  if (tags_table_exists(conn)) return;
  db::with_transaction(conn, "BEGIN EXCLUSIVE", [&] {
    run(conn,
        "CREATE TABLE tags ("
        "id TEXT PRIMARY KEY NOT NULL, "
        "name TEXT NOT NULL, "
        "color TEXT, "
        "created_at TEXT NOT NULL)");
    run(conn,
        "CREATE TABLE bookmark_tags ("
        "bookmark_id TEXT NOT NULL, "
        "tag_id TEXT NOT NULL, "
        "PRIMARY KEY (bookmark_id, tag_id), "
        "FOREIGN KEY (bookmark_id) REFERENCES bookmarks(id) ON DELETE CASCADE, "
        "FOREIGN KEY (tag_id) REFERENCES tags(id) ON DELETE CASCADE)");
    run(conn, "CREATE INDEX idx_tags_name ON tags(name)");
    run(conn, "CREATE INDEX idx_bookmark_tags_bookmark_id ON bookmark_tags(bookmark_id)");
    run(conn, "CREATE INDEX idx_bookmark_tags_tag_id ON bookmark_tags(tag_id)");

    const std::string now = current_timestamp();
    struct Legacy {
      std::string id;
      std::string tags;
    };
    std::vector<Legacy> rows = conn.prepare("SELECT id, tags FROM bookmarks WHERE tags IS NOT NULL AND tags != '[]'")
                                   .collect([](const db::Row& row) {
                                     return Legacy{row.get<std::string>("id"), row.get<std::string>("tags")};
                                   });

    std::unordered_map<std::string, std::string> tag_ids;
    db::Statement insert_tag =
        conn.prepare("INSERT OR IGNORE INTO tags (id, name, color, created_at) VALUES (?1, ?2, NULL, ?3)");
    db::Statement insert_link =
        conn.prepare("INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, ?2)");
    for (const Legacy& row : rows) {
      auto names = parse_string_array(row.tags);
      if (!names) continue;
      for (const std::string& raw : *names) {
        std::string name = normalize_tag_name(raw);
        if (name.empty()) continue;
        auto it = tag_ids.find(name);
        if (it == tag_ids.end()) {
          std::string id = generate_id();
          insert_tag.bind_all(id, name, now).execute();
          insert_tag.reset();
          it = tag_ids.emplace(name, std::move(id)).first;
        }
        insert_link.bind_all(row.id, it->second).execute();
        insert_link.reset();
      }
    }
  });
}

void drop_legacy_tags_column(db::Connection& conn) {
  if (!check(conn, "SELECT COUNT(*) > 0 FROM pragma_table_info('bookmarks') WHERE name = 'tags'")) return;
  if (!tags_table_exists(conn)) return;
  run(conn, "ALTER TABLE bookmarks DROP COLUMN tags");
}

void migrate_spaces(db::Connection& conn) {
  if (check(conn, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='spaces'")) return;
  db::with_transaction(conn, "BEGIN EXCLUSIVE", [&] {
    const std::string now = current_timestamp();
    const std::string space_id = generate_id();
    run(conn,
        "CREATE TABLE spaces ("
        "id TEXT PRIMARY KEY NOT NULL, "
        "name TEXT NOT NULL, "
        "icon TEXT, "
        "color TEXT, "
        "is_default INTEGER NOT NULL DEFAULT 0, "
        "sort_order INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    run(conn, "CREATE UNIQUE INDEX idx_spaces_name ON spaces(name)");
    run(conn,
        "INSERT INTO spaces (id, name, icon, color, is_default, sort_order, created_at, updated_at) "
        "VALUES (?1, 'Default', '\xF0\x9F\x93\x9A', '#3B82F6', 1, 0, ?2, ?2)",
        space_id, now);
    run(conn, "ALTER TABLE bookmarks ADD COLUMN space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE");
    run(conn, "UPDATE bookmarks SET space_id = ?1 WHERE space_id IS NULL", space_id);
    run(conn, "CREATE INDEX idx_bookmarks_space_id ON bookmarks(space_id)");
    run(conn, "ALTER TABLE tags ADD COLUMN space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE");
    run(conn, "UPDATE tags SET space_id = ?1 WHERE space_id IS NULL", space_id);
    run(conn, "DROP INDEX IF EXISTS idx_tags_name");
    run(conn, "CREATE UNIQUE INDEX idx_tags_name_space ON tags(name, space_id)");
    run(conn, "CREATE INDEX idx_tags_space_id ON tags(space_id)");
  });
}

void fix_tags_unique_constraint(db::Connection& conn) {
  if (!tags_table_exists(conn)) return;
  std::string sql = read_sql(conn, "SELECT sql FROM sqlite_master WHERE type='table' AND name='tags'").value_or("");
  if (ascii_lower(sql).find("name text unique") == std::string::npos) return;

  trace("[DB Migration] 检测到 tags 表有列级 UNIQUE 约束，开始修复...\n");
  db::with_transaction(conn, "BEGIN EXCLUSIVE", [&] {
    run(conn,
        "CREATE TABLE tags_new ("
        "id TEXT PRIMARY KEY NOT NULL, "
        "name TEXT NOT NULL, "
        "color TEXT, "
        "space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE, "
        "created_at TEXT NOT NULL)");
    run(conn,
        "INSERT INTO tags_new (id, name, color, space_id, created_at) "
        "SELECT id, name, color, space_id, created_at FROM tags");
    // With foreign keys on, dropping tags deletes every link through the
    // cascade; keep the links aside and put them back after the rename.
    run(conn, "DROP TABLE IF EXISTS temp.tv_saved_bookmark_tags");
    run(conn, "CREATE TEMP TABLE tv_saved_bookmark_tags AS SELECT bookmark_id, tag_id FROM bookmark_tags");
    run(conn, "DROP TABLE tags");
    run(conn, "ALTER TABLE tags_new RENAME TO tags");
    run(conn,
        "INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag_id) "
        "SELECT s.bookmark_id, s.tag_id FROM temp.tv_saved_bookmark_tags s "
        "WHERE EXISTS (SELECT 1 FROM tags t WHERE t.id = s.tag_id) "
        "AND EXISTS (SELECT 1 FROM bookmarks b WHERE b.id = s.bookmark_id)");
    run(conn, "DROP TABLE temp.tv_saved_bookmark_tags");
    run(conn, "CREATE UNIQUE INDEX idx_tags_name_space ON tags(name, space_id)");
    run(conn, "CREATE INDEX idx_tags_space_id ON tags(space_id)");
    trace("[DB Migration] tags 表唯一约束修复完成\n");
  });
}

void migrate_tags_nocase_index(db::Connection& conn) {
  auto index_sql = read_sql(conn, "SELECT sql FROM sqlite_master WHERE type='index' AND name='idx_tags_name_space'");
  if (!index_sql) {
    if (tags_table_exists(conn))
      run(conn, "CREATE UNIQUE INDEX IF NOT EXISTS idx_tags_name_space ON tags(name COLLATE NOCASE, space_id)");
    return;
  }
  if (ascii_lower(*index_sql).find("collate nocase") != std::string::npos) return;

  trace("[DB Migration] 开始将 tags 索引改为大小写不敏感...\n");
  db::with_transaction(conn, "BEGIN EXCLUSIVE", [&] {
    struct Pair {
      std::string id, name, space_id, created_at, dup_id;
    };
    std::vector<Pair> pairs =
        conn.prepare(
                "SELECT t1.id, t1.name, t1.space_id, t1.created_at, t2.id as dup_id "
                "FROM tags t1 JOIN tags t2 ON t1.name COLLATE NOCASE = t2.name COLLATE NOCASE "
                "AND t1.space_id = t2.space_id AND t1.id != t2.id AND t1.created_at <= t2.created_at")
            .collect([](const db::Row& row) {
              return Pair{row.get<std::string>("id"), row.get<std::string>("name"), row.get<std::string>("space_id"),
                          row.get<std::string>("created_at"), row.get<std::string>("dup_id")};
            });

    // Group the paired tags (NOCASE-equal names within one space).
    std::map<std::string, std::string> parent;
    auto find = [&](std::string id) {
      while (parent.at(id) != id) id = parent.at(id);
      return id;
    };
    struct Info {
      std::string name, created_at;
    };
    std::map<std::string, Info> info;  // tags seen as the earlier side of a pair
    for (const Pair& p : pairs) {
      parent.try_emplace(p.id, p.id);
      parent.try_emplace(p.dup_id, p.dup_id);
      info.try_emplace(p.id, Info{p.name, p.created_at});
      std::string a = find(p.id), b = find(p.dup_id);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& [id, unused] : parent) groups[find(id)].push_back(id);

    for (auto& [root, members] : groups) {
      // Keep the earliest created_at; among equals, the smallest id. The
      // earliest tag of a group is always on the earlier side of a pair.
      std::optional<std::string> kept;
      for (const std::string& id : members) {
        auto it = info.find(id);
        if (it == info.end()) continue;
        if (!kept) {
          kept = id;
          continue;
        }
        const Info& best = info.at(*kept);
        if (std::tie(it->second.created_at, id) < std::tie(best.created_at, *kept)) kept = id;
      }
      if (!kept) continue;
      const std::string& kept_name = info.at(*kept).name;
      for (const std::string& merged : members) {
        if (merged == *kept) continue;
        trace(fmt::format("[DB Migration] 合并重复标签: 保留 '{}' (id={}), 删除 id={}\n", kept_name, *kept, merged));
        run(conn,
            "INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag_id) "
            "SELECT bookmark_id, ?1 FROM bookmark_tags WHERE tag_id = ?2",
            *kept, merged);
        run(conn, "DELETE FROM bookmark_tags WHERE tag_id = ?1", merged);
        run(conn, "DELETE FROM tags WHERE id = ?1", merged);
      }
    }

    run(conn, "DROP INDEX IF EXISTS idx_tags_name_space");
    run(conn, "CREATE UNIQUE INDEX idx_tags_name_space ON tags(name COLLATE NOCASE, space_id)");
    trace("[DB Migration] tags 索引迁移完成（大小写不敏感）\n");
  });
}

void add_search_index(db::Connection& conn) {
  constexpr const char* kExists =
      "SELECT COUNT(*) = 5 FROM sqlite_master WHERE name IN ('bookmark_search', 'bookmark_search_pending', "
      "'bookmark_search_state', 'bookmark_search_delete', 'bookmark_search_update')";
  if (check(conn, kExists)) return;
  // Another process opening the same file may be at the same step: the
  // write lock orders them and the second finds the work done.
  db::with_transaction(conn, "BEGIN IMMEDIATE", [&] {
    if (check(conn, kExists)) return;
    run(conn, "DROP TRIGGER IF EXISTS bookmark_search_delete");
    run(conn, "DROP TRIGGER IF EXISTS bookmark_search_update");
    run(conn, "DROP TABLE IF EXISTS bookmark_search");
    run(conn, "DROP TABLE IF EXISTS bookmark_search_pending");
    run(conn, "DROP TABLE IF EXISTS bookmark_search_state");
    // Trigrams in any case, so that any text of three characters or more
    // finds its rows; the search checks each found row with its own
    // comparison, so the index only has to name every row that may match.
    // Contentless: the texts live once, in bookmarks. Without positions: a
    // fraction of the size, at the price of a few more rows to check.
    run(conn,
        "CREATE VIRTUAL TABLE bookmark_search USING fts5(title, url, description, content='', "
        "contentless_delete=1, detail=none, tokenize='trigram case_sensitive 0')");
    run(conn,
        "INSERT INTO bookmark_search (rowid, title, url, description) "
        "SELECT rowid, title, url, description FROM bookmarks");
    // What the index does not hold yet, which the search reads as well, so
    // every write is found at once; db::index_pending_rows takes it in
    // later, in bulk. New rows are those past the last row the index took
    // in, so inserting costs nothing more: a trigger on insert, even one
    // that does nothing, makes a bulk import half again as slow. The engine
    // gives a new row the rowid after the largest there, so that mark is
    // kept at or below the largest rowid: deleting the last rows lowers it.
    // Rows changed or deleted are noted by the triggers. Writing the index
    // itself from the triggers would cost a write of it per statement.
    run(conn, "CREATE TABLE bookmark_search_pending (rowid INTEGER PRIMARY KEY)");
    run(conn,
        "CREATE TABLE bookmark_search_state (id INTEGER PRIMARY KEY CHECK (id = 1), indexed_through INTEGER NOT NULL)");
    run(conn,
        "INSERT INTO bookmark_search_state (id, indexed_through) "
        "SELECT 1, COALESCE(MAX(rowid), 0) FROM bookmarks");
    run(conn,
        "CREATE TRIGGER bookmark_search_delete AFTER DELETE ON bookmarks BEGIN "
        "INSERT OR IGNORE INTO bookmark_search_pending (rowid) VALUES (old.rowid); "
        "UPDATE bookmark_search_state SET indexed_through = (SELECT COALESCE(MAX(rowid), 0) FROM bookmarks) "
        "WHERE indexed_through > (SELECT COALESCE(MAX(rowid), 0) FROM bookmarks); END");
    // Moves, reorders and flag changes leave the texts alone.
    run(conn,
        "CREATE TRIGGER bookmark_search_update AFTER UPDATE ON bookmarks "
        "WHEN new.rowid IS NOT old.rowid OR new.title IS NOT old.title OR new.url IS NOT old.url "
        "OR new.description IS NOT old.description BEGIN "
        "INSERT OR IGNORE INTO bookmark_search_pending (rowid) VALUES (old.rowid), (new.rowid); "
        "UPDATE bookmark_search_state SET indexed_through = (SELECT COALESCE(MAX(rowid), 0) FROM bookmarks) "
        "WHERE indexed_through > (SELECT COALESCE(MAX(rowid), 0) FROM bookmarks); END");
  });
}

}  // namespace tessaravine::migrations
