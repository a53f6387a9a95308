#pragma once

// The writes of a bookmark file import: plain rows, many of them inside one
// transaction the caller opens, each through the same prepared statement,
// and what keeps such a large commit cheap (the page cache, the log handed
// to the disk early, the checkpoint moved to a background thread). The
// connection is the caller's, used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// One imported bookmark or folder.
struct ImportedRow {
  std::string_view id;
  std::optional<std::string_view> parent_id;  // none: top level of the space
  std::string_view title;
  std::optional<std::string_view> url;      // none for a folder
  std::optional<std::string_view> favicon;  // the file's ICON value
  std::optional<std::int64_t> add_date;
  bool is_folder = false;
  std::int32_t sort_order = 0;
  std::string_view now;  // created and updated time
  std::string_view space_id;
};

// For its lifetime, a page cache on the connection sized for importing a
// file of `file_bytes`, then the size it had. An import touches each page of
// its rows, but only the indexes' insertion points keep changing, and those
// grow with the file: a cache about the file's size holds them. Holding
// every page until the commit instead costs as much fresh memory as the rows
// take, more than writing finished pages to the log as the cache fills;
// pages written early stay uncommitted, so the import is still all or
// nothing. Never grows the cache.
class ImportCacheScope {
 public:
  ImportCacheScope(Connection& conn, std::size_t file_bytes);
  ~ImportCacheScope();
  ImportCacheScope(const ImportCacheScope&) = delete;
  ImportCacheScope& operator=(const ImportCacheScope&) = delete;

  // The least cache an import runs with, in KiB.
  static constexpr std::int64_t kMinCacheKib = 16 * 1024;

 private:
  Connection& conn_;
  std::int64_t saved_;
};

// Moves the checkpoint that a large import's commit would run (copying its
// pages from the log into the database file, about a quarter of the import's
// time) off the import: while the scope lives the connection does not
// checkpoint; if the commit left the log past the connection's checkpoint
// threshold, `committed()` hands the checkpoint to a background thread with
// a connection of its own. Nothing waits for it: the log is already durable
// at the commit, readers and writers of other connections go on beside it,
// and an interrupted checkpoint (a crash, the process ending) is completed
// by the next one. Used by the connection's thread.
class DeferredCheckpoint {
 public:
  explicit DeferredCheckpoint(Connection& conn);
  ~DeferredCheckpoint();
  DeferredCheckpoint(const DeferredCheckpoint&) = delete;
  DeferredCheckpoint& operator=(const DeferredCheckpoint&) = delete;

  // After a successful COMMIT.
  void committed() noexcept;

 private:
  Connection& conn_;
  int threshold_;
  int log_frames_ = 0;
};

// Has the system start writing the log's new pages to disk while an import
// goes on, so that the sync of its commit finds little left to write. Only
// starts the writing: what is durable still depends on the commit's sync
// alone. Used by the connection's thread.
class LogWriteBehind {
 public:
  explicit LogWriteBehind(const Connection& conn);
  ~LogWriteBehind();
  LogWriteBehind(const LogWriteBehind&) = delete;
  LogWriteBehind& operator=(const LogWriteBehind&) = delete;

  // Cheap enough to call every few hundred rows.
  void nudge() noexcept;

 private:
  std::string path_;
  int fd_ = -1;
  std::int64_t started_up_to_ = 0;
};

// For an import of many rows into a collection of fewer: the indexes that
// every row enters are dropped before the rows are written and built once
// after them, inside the caller's transaction, so a failed import (rolled
// back) keeps them as they were. Put in one by one, each row costs a search
// for its place in each index and a write of the page it lands on, pages that
// a large import's page cache cannot all hold (URLs come in no order);
// built at the end, each index is one sorted pass over the table. The
// partial indexes that an import's rows rarely enter (folders, favourites,
// browser ids) are kept.
class DeferredIndexes {
 public:
  // Drops the indexes when `rows` are at least kMinRows and at least as many
  // as the collection holds.
  DeferredIndexes(Connection& conn, std::size_t rows);
  // Builds the indexes again, as they were, if they were dropped; before the
  // COMMIT.
  void rebuild();

  bool deferred() const { return !definitions_.empty(); }

  static constexpr std::size_t kMinRows = 50'000;

 private:
  static constexpr int kSortThreads = 4;

  Connection& conn_;
  std::vector<std::string> definitions_;  // as the schema holds them
};

class ImportWriter {
 public:
  explicit ImportWriter(Connection& conn);

  // Writes the row (no description, chrome id, tags or favourite flag). The
  // error is the database's text.
  Result<void, std::string> insert(const ImportedRow& row);

 private:
  Statement insert_;
};

}  // namespace tessaravine::db
