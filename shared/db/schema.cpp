#include "shared/db/schema.h"

#include "shared/db/migrations.h"

namespace tessaravine {

Result<void, db::Error> init_schema(db::Connection& conn) {
  try {
    conn.execute_batch("PRAGMA foreign_keys = ON");
    {
      // The first statement that reads the file: a wrong key fails here.
      db::Statement journal = conn.prepare("PRAGMA journal_mode = WAL");
      journal.step();
    }
    conn.execute_batch(
        "CREATE TABLE IF NOT EXISTS bookmarks ("
        "id TEXT PRIMARY KEY NOT NULL, "
        "parent_id TEXT, "
        "title TEXT NOT NULL, "
        "url TEXT, "
        "description TEXT, "
        "tags TEXT, "
        "favicon TEXT, "
        "chrome_id TEXT, "
        "add_date INTEGER, "
        "is_folder INTEGER NOT NULL DEFAULT 0, "
        "sort_order INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL, "
        "FOREIGN KEY (parent_id) REFERENCES bookmarks(id) ON DELETE CASCADE)");
    conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_bookmarks_url ON bookmarks(url) WHERE url IS NOT NULL");
    conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_bookmarks_parent_id ON bookmarks(parent_id)");
    conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_bookmarks_chrome_id ON bookmarks(chrome_id) WHERE chrome_id IS NOT NULL");
    conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_bookmarks_created_at ON bookmarks(created_at)");
    conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_bookmarks_sort_order ON bookmarks(parent_id, sort_order)");

    migrations::add_favorite_column(conn);
    conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_bookmarks_is_favorite ON bookmarks(is_favorite) WHERE is_favorite = 1");
    migrations::add_screenshot_column(conn);
    migrations::migrate_tags_table(conn);
    migrations::drop_legacy_tags_column(conn);
    migrations::migrate_spaces(conn);
    migrations::fix_tags_unique_constraint(conn);
    migrations::migrate_tags_nocase_index(conn);
    // The folder list reads a space's folders and counts its favourites
    // without reading a bookmark row.
    conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_bookmarks_folders ON bookmarks(space_id, parent_id) WHERE is_folder = 1");
    conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_bookmarks_favorite_bookmarks ON bookmarks(space_id) "
        "WHERE is_favorite = 1 AND is_folder = 0");
    migrations::add_search_index(conn);

    // Pages are decrypted on every cache miss, so keep a space of about
    // 100,000 bookmarks with their tag links in memory rather than the
    // engine's 2 MiB. Only pages actually read are held: small files stay
    // small. This connection only; the file is unchanged.
    conn.execute_batch("PRAGMA cache_size = -131072");
    return {};
  } catch (const db::Error& error) {
    return error;
  }
}

}  // namespace tessaravine
