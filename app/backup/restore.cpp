#include "app/backup/restore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/util/atomic_file.h"
#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/json/reader.h"
#include "shared/json/record.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"
#include "shared/util/time.h"
#include "shared/util/unique_fd.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

namespace {

struct PendingRestoreMarker {
  std::string backup_path;
  std::int32_t bookmark_count = 0;
  std::string created_at;
  // The content stamp of the live database when the restore was asked for.
  std::optional<std::string> database_state;
  // The stamp of the checked copy, written just before it replaces the
  // database: a start that finds it there knows the restore already ran.
  std::optional<std::string> restored_state;
};

}  // namespace
}  // namespace tessaravine::app::backup

template <>
struct tessaravine::json::Record<tessaravine::app::backup::PendingRestoreMarker> {
  using M = tessaravine::app::backup::PendingRestoreMarker;
  static constexpr std::string_view name = "PendingRestoreMarker";
  static constexpr Field<M> fields[] = {
      field<&M::backup_path>("backup_path"),
      field<&M::bookmark_count>("bookmark_count"),
      field<&M::created_at>("created_at"),
      field<&M::database_state>("database_state"),
      field<&M::restored_state>("restored_state"),
  };
};

namespace tessaravine::app::backup {

namespace {

constexpr int kBusyWaitMs = 2000;
constexpr const char* kLiveDatabaseText = "Backup file is the live database";
constexpr const char* kBusyText = "Database is busy; the restore will be tried at the next start";
constexpr const char* kChangedText =
    "The collection changed after the restore was requested, so the restore was not applied";

auto log() { return logger("tessaravine_app_lib::backup"); }

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

bool file_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return !error;
}

void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
}

void remove_side_files(const fs::path& db) {
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    fs::path file = db;
    file += side;
    remove_quietly(file);
  }
}

std::string errno_text(int error) { return std::generic_category().message(error); }

// Tests may stop the process at a named point of the restore, to show that
// a crash anywhere leaves either the old or the restored database.
void crash_point(const char* name) {
  const char* bridge = std::getenv("TESSARAVINE_TEST_BRIDGE");
  const char* point = std::getenv("TESSARAVINE_TEST_RESTORE_CRASH");
  if (bridge != nullptr && point != nullptr && std::string_view(point) == name) ::raise(SIGKILL);
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes what is left to read of `from` into `to` (created 0600, replacing
// it) and syncs it.
Result<void, std::string> copy_fd_to(int from, const fs::path& to) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return errno_text(errno);
  std::vector<char> buffer(1 << 20);
  auto failed = [&](int error) -> Result<void, std::string> {
    ::close(out);
    remove_quietly(to);
    return errno_text(error);
  };
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(errno);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return failed(errno);
      done += put;
    }
  }
  if (::fchmod(out, 0600) != 0 || ::fsync(out) != 0) return failed(errno);
  ::close(out);
  return {};
}

// Copies `from` to a new file beside `to`, syncs it and renames it over `to`:
// `to` is at every moment either its old content or the whole copy.
Result<void, std::string> copy_over(const fs::path& from, const fs::path& to) {
  fs::path temp = to;
  temp += ".restore-tmp";
  const UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return errno_text(errno);
  if (auto copied = copy_fd_to(in.get(), temp); !copied) return copied;
  std::error_code error;
  fs::rename(temp, to, error);
  if (error) {
    remove_quietly(temp);
    return error.message();
  }
  sync_folder(to.parent_path());
  return {};
}

Result<std::string> read_marker(const fs::path& path) {
  auto failed = [](const std::string& reason) {
    return AppError::database(fmt::format("Failed to read restore marker: {}", reason));
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed(std::generic_category().message(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return failed(std::generic_category().message(errno));
  if (!is_valid_utf8(text)) return failed("stream did not contain valid UTF-8");
  return text;
}

// The marker's members; only backup_path is required.
Result<PendingRestoreMarker> load_marker(const fs::path& path) {
  auto text = read_marker(path);
  if (!text) return text.error();
  nlohmann::json value;
  json::ReadError parse_error;
  if (!json::parse_value(*text, value, parse_error)) {
    return AppError::database(fmt::format("Invalid restore marker: {}", parse_error.text()));
  }
  if (!value.is_object() || !value.contains("backup_path") || !value["backup_path"].is_string()) {
    return AppError::validation("Invalid backup path in marker");
  }
  PendingRestoreMarker marker;
  marker.backup_path = value["backup_path"].get<std::string>();
  auto text_member = [&](const char* key) -> std::optional<std::string> {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  marker.created_at = text_member("created_at").value_or("");
  marker.database_state = text_member("database_state");
  marker.restored_state = text_member("restored_state");
  if (auto count = value.find("bookmark_count"); count != value.end() && count->is_number_integer()) {
    marker.bookmark_count = static_cast<std::int32_t>(count->get<std::int64_t>());
  }
  return marker;
}

Result<void, std::string> write_marker(const fs::path& path, const PendingRestoreMarker& marker) {
  return write_file_atomically(path, json::to_text(marker));
}

// Opens `file` with the key and checks it the way the application will use
// it: integrity, brought up to date, every table and column of the current
// schema. The reason it can't be used, or none; `stamp` gets its content
// stamp when asked for.
std::optional<std::string> check_database(const fs::path& file, std::string* stamp = nullptr) {
  auto conn = open_encrypted_db(file);
  if (!conn) return fmt::format("it does not open: {}", conn.error().what());
  try {
    const std::string integrity = db::quick_check(*conn);
    if (integrity != "ok") return fmt::format("integrity check failed: {}", integrity);
    if (auto missing = db::bookmarks_shortfall(*conn)) return fmt::format("it lacks {}", *missing);
    if (auto schema = init_schema(*conn); !schema) {
      return fmt::format("it cannot be brought up to date: {}", schema.error().what());
    }
    if (auto missing = db::schema_shortfall(*conn)) return fmt::format("it lacks {}", *missing);
    if (stamp != nullptr) *stamp = db::content_stamp(*conn);
  } catch (const db::Error& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

std::optional<std::string> live_stamp(db::Connection& conn) {
  try {
    return db::content_stamp(conn);
  } catch (const db::Error&) {
    return std::nullopt;
  }
}

}  // namespace

fs::path with_extension(fs::path db_path, const std::string& extension) {
  db_path.replace_extension(extension);
  return db_path;
}

std::optional<std::string> pending_restore_backup(const fs::path& data_dir) {
  if (data_dir.empty() || !file_exists(data_dir / kRestoreMarkerFile)) return std::nullopt;
  auto marker = load_marker(data_dir / kRestoreMarkerFile);
  if (!marker) return std::nullopt;
  return marker->backup_path;
}

Result<RestoreResult> restore_from_backup(const fs::path& data_dir, const fs::path& db_path,
                                          const std::string& backup_path, std::optional<std::string> database_state) {
  if (data_dir.empty()) return AppError::validation("the data folder is not known yet");
  struct stat st {};
  if (::stat(backup_path.c_str(), &st) != 0) return AppError::not_found("Backup file not found");
  if (same_file(backup_path, db_path)) return AppError::validation(kLiveDatabaseText);
  // Opening a pipe or a device would wait for a writer, or read forever.
  if (!S_ISREG(st.st_mode)) return AppError::database("Invalid backup file: not a regular file");
  auto conn = open_encrypted_db_read_only(backup_path);
  if (!conn) return AppError::database(fmt::format("Invalid backup file: {}", conn.error().what()));
  std::int64_t count = 0;
  try {
    count = db::count_bookmark_rows(*conn);
  } catch (const db::Error&) {
    count = -1;
  }
  conn->close();
  if (count < 0 || count > INT32_MAX) {
    return AppError::validation("Backup does not contain valid bookmarks table");
  }
  PendingRestoreMarker marker{backup_path, static_cast<std::int32_t>(count), current_timestamp(),
                              std::move(database_state), std::nullopt};
  if (auto written = write_marker(data_dir / kRestoreMarkerFile, marker); !written) {
    return AppError::database(fmt::format("Failed to create restore marker: {}", written.error()));
  }
  return RestoreResult{true, "Restore scheduled. Please restart the application.", marker.bookmark_count};
}

Result<bool> cancel_pending_restore(const fs::path& data_dir) {
  const fs::path marker = data_dir / kRestoreMarkerFile;
  std::error_code error;
  const bool removed = fs::remove(marker, error);
  if (error) return AppError::validation(fmt::format("Failed to cancel the restore: {}", error.message()));
  if (removed) sync_folder(data_dir);
  return removed;
}

Result<bool> execute_pending_restore(const fs::path& data_dir, const fs::path& db_path, RestoreStatus* outcome) {
  RestoreStatus ignored;
  RestoreStatus& status = outcome != nullptr ? *outcome : ignored;
  status = RestoreStatus{};
  auto failed = [&](AppError error, const char* state = "failed") -> Result<bool> {
    status.state = state;
    status.message = error.message;
    return error;
  };

  const fs::path marker_path = data_dir / kRestoreMarkerFile;
  if (!file_exists(marker_path)) return false;
  auto loaded = load_marker(marker_path);
  if (!loaded) return failed(loaded.error());
  PendingRestoreMarker marker = std::move(loaded).value();
  const fs::path backup_path = marker.backup_path;
  status.backup_path = marker.backup_path;
  if (!marker.created_at.empty()) status.requested_at = marker.created_at;

  // The backup is read through one descriptor, opened without waiting: what
  // is checked below is what was read, whatever the path points to later.
  const UniqueFd backup_file(::open(backup_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int backup_fd = backup_file.get();
  if (!backup_file.valid()) {
    const int error = errno;
    remove_quietly(marker_path);
    if (error == ENOENT || error == ENOTDIR) return failed(AppError::not_found("Backup file no longer exists"));
    return failed(AppError::database(fmt::format("Restore failed: {}", errno_text(error))));
  }
  struct stat backup_st {};
  if (::fstat(backup_fd, &backup_st) != 0 || !S_ISREG(backup_st.st_mode)) {
    remove_quietly(marker_path);
    return failed(AppError::validation("Backup is not a regular file"));
  }
  struct stat live_st {};
  const bool had_database = ::stat(db_path.c_str(), &live_st) == 0;
  if (had_database && live_st.st_dev == backup_st.st_dev && live_st.st_ino == backup_st.st_ino) {
    remove_quietly(marker_path);
    return failed(AppError::validation(kLiveDatabaseText));
  }

  // The live file must be ours alone: its log checkpointed into it and gone,
  // so no stale log is ever read against the restored file, and no other
  // program (the browser host) writing into a file about to be replaced.
  std::optional<db::Connection> sole;
  bool live_readable = false;
  if (had_database) {
    if (auto conn = open_encrypted_db(db_path)) {
      sole = std::move(conn).value();
      const db::SoleAccess access = db::take_sole_access(*sole, kBusyWaitMs);
      if (access == db::SoleAccess::busy) {
        // A marker of an older version carries no stamp: take it now, so a
        // later start still knows whether work was done in between.
        if (!marker.database_state) {
          sole.reset();
          if (auto reader = open_encrypted_db_read_only(db_path)) {
            marker.database_state = live_stamp(*reader);
            if (marker.database_state) (void)write_marker(marker_path, marker);
          }
        }
        return failed(AppError::database(kBusyText), "deferred");
      }
      live_readable = access == db::SoleAccess::taken;
    }
  }

  // Never over work done since the restore was asked for.
  if (live_readable && marker.database_state) {
    const std::optional<std::string> now = live_stamp(*sole);
    if (now && *now != *marker.database_state) {
      if (marker.restored_state && *now == *marker.restored_state) {
        // The restore itself ran; the start that did it ended before tidying.
        sole.reset();
        remove_side_files(db_path);
        remove_quietly(marker_path);
        remove_quietly(with_extension(db_path, "db.pre_restore_backup"));
        status.state = "restored";
        return true;
      }
      remove_quietly(marker_path);
      log()->warn("Pending restore dropped: the database changed after it was requested");
      return failed(AppError::validation(kChangedText), "dropped");
    }
  }

  const fs::path safety = with_extension(db_path, "db.pre_restore_backup");
  if (had_database) {
    if (auto copied = copy_over(db_path, safety); !copied) {
      return failed(AppError::database(fmt::format("Failed to create safety backup: {}", copied.error())));
    }
  }
  crash_point("after-safety-copy");

  // The backup goes beside the database and is checked there; the database
  // itself is untouched until the copy has passed.
  fs::path temp = db_path;
  temp += ".restore-tmp";
  if (auto copied = copy_fd_to(backup_fd, temp); !copied) {
    remove_quietly(marker_path);
    return failed(AppError::database(fmt::format("Restore failed: {}", copied.error())));
  }
  std::string restored_stamp;
  if (auto problem = check_database(temp, &restored_stamp)) {
    remove_quietly(temp);
    remove_side_files(temp);
    remove_quietly(marker_path);
    return failed(AppError::validation(fmt::format("Backup cannot be restored: {}", *problem)));
  }
  remove_side_files(temp);
  marker.restored_state = restored_stamp;
  (void)write_marker(marker_path, marker);

  remove_side_files(db_path);
  crash_point("before-rename");
  std::error_code error;
  fs::rename(temp, db_path, error);
  if (error) {
    // The rename never happened, so the database still is the old file.
    remove_quietly(temp);
    remove_quietly(marker_path);
    return failed(AppError::database(fmt::format("Restore failed: {}", error.message())));
  }
  sync_folder(db_path.parent_path());
  crash_point("after-rename");
  sole.reset();
  remove_side_files(db_path);

  // The restored file as the application will open it; the old one comes
  // back when it does not pass.
  if (auto problem = check_database(db_path)) {
    remove_side_files(db_path);
    if (had_database && file_exists(safety)) {
      if (auto back = copy_over(safety, db_path); !back) {
        remove_quietly(marker_path);
        return failed(AppError::database(
            fmt::format("Restore failed: {}; the previous database is kept in {}", *problem, safety.string())));
      }
    }
    remove_quietly(marker_path);
    return failed(
        AppError::database(fmt::format("Restore failed: {}; the previous database was put back", *problem)));
  }
  remove_side_files(db_path);
  remove_quietly(marker_path);
  remove_quietly(safety);
  log()->info("Database restored from backup: {}", backup_path.string());
  status.state = "restored";
  return true;
}

RestoreStatus RestoreTracker::status() const {
  RestoreStatus at_start;
  {
    std::lock_guard lock(mutex_);
    at_start = at_start_;
  }
  const fs::path marker_path = data_dir_ / kRestoreMarkerFile;
  if (file_exists(marker_path)) {
    auto marker = load_marker(marker_path);
    RestoreStatus now;
    if (!marker) {
      now.state = "failed";
      now.message = marker.error().message;
      return now;
    }
    const bool deferred = at_start.state == "deferred" && at_start.backup_path == marker->backup_path;
    now.state = deferred ? "deferred" : "pending";
    now.backup_path = marker->backup_path;
    if (!marker->created_at.empty()) now.requested_at = marker->created_at;
    if (deferred) now.message = at_start.message;
    return now;
  }
  if (at_start.state == "restored" || at_start.state == "dropped" || at_start.state == "failed") return at_start;
  return RestoreStatus{};
}

void RestoreTracker::forget_start() {
  std::lock_guard lock(mutex_);
  at_start_ = RestoreStatus{};
}

std::shared_ptr<RestoreTracker> restore_tracker(const AppHandle& app) {
  if (auto tracker = app.state<RestoreTracker>()) return tracker;
  app.manage(std::make_shared<RestoreTracker>(app.data_dir(), RestoreStatus{}));
  return app.state<RestoreTracker>();
}

void emit_restore_status(const AppHandle& app) {
  app.emit_json("restore-status", json::to_text(restore_tracker(app)->status()));
}

Result<bool> run_startup_restore(const AppHandle& app, const fs::path& data_dir, const fs::path& db_path) {
  RestoreStatus outcome;
  auto result = execute_pending_restore(data_dir, db_path, &outcome);
  app.manage(std::make_shared<RestoreTracker>(data_dir, outcome));
  if (outcome.state != "none") emit_restore_status(app);
  return result;
}

}  // namespace tessaravine::app::backup
