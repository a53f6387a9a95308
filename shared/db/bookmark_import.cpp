#include "shared/db/bookmark_import.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "shared/db/open.h"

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

namespace {

// A URI naming the existing file only: a checkpoint never creates one.
std::string existing_file_uri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri + "?mode=rw";
}

// One thread for the whole process, started at the first request, running
// the checkpoints asked for one after another. At exit a checkpoint under
// way is interrupted: the log keeps what it had not copied yet.
class BackgroundCheckpoints {
 public:
  static BackgroundCheckpoints& instance() {
    static BackgroundCheckpoints checkpoints;
    return checkpoints;
  }

  void request(std::string path) {
    std::lock_guard lock(mutex_);
    if (std::find(pending_.begin(), pending_.end(), path) == pending_.end()) pending_.push_back(std::move(path));
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    wake_.notify_one();
  }

  ~BackgroundCheckpoints() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (running_ != nullptr) sqlite3_interrupt(running_);
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
  }

 private:
  BackgroundCheckpoints() = default;

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      const std::string path = std::move(pending_.front());
      pending_.pop_front();
      lock.unlock();
      checkpoint(path);
      lock.lock();
    }
  }

  void checkpoint(const std::string& path) {
    auto opened = open_encrypted_db(existing_file_uri(path));
    if (!opened.ok()) return;  // the next commit past the threshold checkpoints
    Connection conn = std::move(opened).value();
    try {
      // A first read finds the file in log mode and opens the log.
      conn.execute_batch("SELECT COUNT(*) FROM sqlite_master");
    } catch (const Error&) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      running_ = conn.raw();
    }
    // Copies what no reader still needs, waiting for nobody.
    sqlite3_wal_checkpoint_v2(conn.raw(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    std::lock_guard lock(mutex_);
    running_ = nullptr;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> pending_;
  sqlite3* running_ = nullptr;
  bool stopping_ = false;
  std::thread worker_;
};

int note_log_frames(void* frames, sqlite3*, const char*, int count) {
  *static_cast<int*>(frames) = count;
  return SQLITE_OK;
}

}  // namespace

DeferredCheckpoint::DeferredCheckpoint(Connection& conn)
    : conn_(conn), threshold_(conn.query_scalar<int>("PRAGMA wal_autocheckpoint")) {
  // In place of the checkpointing hook: the log's length after each commit.
  sqlite3_wal_hook(conn_.raw(), note_log_frames, &log_frames_);
}

DeferredCheckpoint::~DeferredCheckpoint() {
  // Back to checkpointing at the same threshold.
  sqlite3_wal_autocheckpoint(conn_.raw(), threshold_);
}

void DeferredCheckpoint::committed() noexcept {
  if (threshold_ <= 0 || log_frames_ < threshold_) return;
  try {
    BackgroundCheckpoints::instance().request(conn_.path());
  } catch (...) {
    // No thread: the next commit past the threshold checkpoints.
  }
}

LogWriteBehind::LogWriteBehind(const Connection& conn) : path_(conn.path() + "-wal") {}

LogWriteBehind::~LogWriteBehind() {
  if (fd_ >= 0) ::close(fd_);
}

void LogWriteBehind::nudge() noexcept {
  // The engine takes no locks on the log file itself, so a descriptor of
  // our own can come and go without touching its locks.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return;
  // A few megabytes at a time: fewer calls, and the disk kept busy.
  constexpr std::int64_t kStep = 4 << 20;
  if (info.st_size < started_up_to_ + kStep) {
    // A log started again from its beginning.
    if (info.st_size < started_up_to_) started_up_to_ = 0;
    return;
  }
  ::sync_file_range(fd_, started_up_to_, info.st_size - started_up_to_, SYNC_FILE_RANGE_WRITE);
  started_up_to_ = info.st_size;
}

DeferredIndexes::DeferredIndexes(Connection& conn, std::size_t rows) : conn_(conn) {
  if (rows < kMinRows) return;
  // The largest rowid bounds the rows held, in one look-up.
  const auto held = conn_.query_scalar<std::int64_t>("SELECT COALESCE(MAX(rowid), 0) FROM bookmarks");
  if (static_cast<std::int64_t>(rows) < held) return;
  auto indexes = conn_.query(
      "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'bookmarks' AND name IN "
      "('idx_bookmarks_url', 'idx_bookmarks_parent_id', 'idx_bookmarks_created_at', 'idx_bookmarks_sort_order', "
      "'idx_bookmarks_space_id') ORDER BY name");
  std::vector<std::string> names;
  while (indexes.step()) {
    names.push_back(indexes.row().get<std::string>(0));
    definitions_.push_back(indexes.row().get<std::string>(1));
  }
  for (const std::string& name : names) conn_.execute_batch("DROP INDEX \"" + name + "\"");
}

void DeferredIndexes::rebuild() {
  if (definitions_.empty()) return;
  // Each build sorts its keys on worker threads as well.
  const auto threads = conn_.query_scalar<std::int64_t>("PRAGMA threads");
  conn_.execute_batch(fmt::format("PRAGMA threads = {}", kSortThreads));
  try {
    for (const std::string& definition : definitions_) conn_.execute_batch(definition);
  } catch (...) {
    conn_.execute_batch(fmt::format("PRAGMA threads = {}", threads));
    throw;
  }
  conn_.execute_batch(fmt::format("PRAGMA threads = {}", threads));
  definitions_.clear();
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
