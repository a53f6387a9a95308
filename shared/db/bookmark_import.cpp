#include "shared/db/bookmark_import.h"

#include <algorithm>

#include <fmt/format.h>

namespace tessaravine::db {

ImportCacheScope::ImportCacheScope(Connection& conn, std::size_t file_bytes)
    : conn_(conn), saved_(conn.query_scalar<std::int64_t>("PRAGMA cache_size")) {
  // A negative size is in KiB, a positive one in pages.
  const std::int64_t current_kib =
      saved_ < 0 ? -saved_ : saved_ * conn.query_scalar<std::int64_t>("PRAGMA page_size") / 1024;
  const std::int64_t wanted_kib = std::max(kMinCacheKib, static_cast<std::int64_t>(file_bytes / 1024));
  if (wanted_kib < current_kib) conn_.execute_batch(fmt::format("PRAGMA cache_size = -{}", wanted_kib));
}

ImportCacheScope::~ImportCacheScope() {
  try {
    conn_.execute_batch(fmt::format("PRAGMA cache_size = {}", saved_));
  } catch (...) {
    // The connection keeps working with the smaller cache.
  }
}

ImportWriter::ImportWriter(Connection& conn)
    : insert_(conn.prepare_cached(
          "INSERT INTO bookmarks (id, parent_id, title, url, description, favicon, chrome_id, add_date, is_folder, "
          "sort_order, created_at, updated_at, space_id) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")) {}

Result<void, std::string> ImportWriter::insert(const ImportedRow& row) {
  try {
    // The row's texts are read in place: they live until the reset that
    // ends this call.
    insert_.bind_borrowed(1, row.id);
    insert_.bind_borrowed(2, row.parent_id);
    insert_.bind_borrowed(3, row.title);
    insert_.bind_borrowed(4, row.url);
    insert_.bind(5, nullptr);
    insert_.bind_borrowed(6, row.favicon);
    insert_.bind(7, nullptr);
    insert_.bind(8, row.add_date);
    insert_.bind(9, row.is_folder);
    insert_.bind(10, static_cast<std::int64_t>(row.sort_order));
    insert_.bind_borrowed(11, row.now);
    insert_.bind_borrowed(12, row.now);
    insert_.bind_borrowed(13, row.space_id);
    insert_.execute();
    insert_.reset();
  } catch (const Error& error) {
    insert_.reset();
    return std::string(error.what());
  }
  return {};
}

}  // namespace tessaravine::db
