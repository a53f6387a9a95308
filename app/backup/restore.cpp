#include "app/backup/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/backup/content_digest.h"
#include "app/backup/file_identity.h"
#include "shared/config/database_files.h"
#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/json/reader.h"
#include "shared/json/record.h"
#include "shared/util/atomic_file.h"
#include "shared/util/logging.h"
#include "shared/util/os_error.h"
#include "shared/util/text.h"
#include "shared/util/time.h"
#include "shared/util/unique_fd.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

namespace {

// The marker, as this version writes it: the first three members for every
// reader, the rest for the checks of the next start.
struct PendingRestoreMarker {
  std::string backup_path;
  // Rows of the backup's bookmarks table, folders included, when checked.
  std::optional<std::int32_t> bookmark_count;
  std::optional<std::string> created_at;
  // The content stamp of the live database when the restore was asked for.
  std::optional<std::string> database_state;
  // The stamp of the checked copy, written just before it replaces the
  // database: a start that finds it there knows the restore already ran.
  std::optional<std::string> restored_state;
  // The SHA-256 of the backup's bytes as they were checked.
  std::optional<std::string> backup_digest;
};

// What every marker holds, whatever else it holds.
struct MarkerBackupPath {
  std::string backup_path;
};

}  // namespace
}  // namespace tessaravine::app::backup

template <>
struct tessaravine::json::Record<tessaravine::app::backup::PendingRestoreMarker> {
  using M = tessaravine::app::backup::PendingRestoreMarker;
  static constexpr std::string_view name = "PendingRestoreMarker";
  static constexpr Field<M> fields[] = {
      field<&M::backup_path>("backup_path"),       field<&M::bookmark_count>("bookmark_count"),
      field<&M::created_at>("created_at"),         field<&M::database_state>("database_state"),
      field<&M::restored_state>("restored_state"), field<&M::backup_digest>("backup_digest"),
  };
};

template <>
struct tessaravine::json::Record<tessaravine::app::backup::MarkerBackupPath> {
  using M = tessaravine::app::backup::MarkerBackupPath;
  static constexpr std::string_view name = "MarkerBackupPath";
  static constexpr Field<M> fields[] = {field<&M::backup_path>("backup_path")};
};

namespace tessaravine::app::backup {

namespace {

constexpr int kBusyWaitMs = 2000;
constexpr const char* kLiveDatabaseText = "Backup file is the live database";
constexpr const char* kBusyText = "Database is busy; the restore will be tried at the next start";
constexpr const char* kChangedText =
    "The collection changed after the restore was requested, so the restore was not applied";
constexpr const char* kBackupChangedText =
    "The backup file changed after the restore was requested, so the restore was not applied; choose it again to "
    "restore it";
constexpr const char* kCheckedFileChangedText = "The backup file changed while it was checked; choose it again";
// The files a restore writes beside the database before they take its place,
// under fixed names, so a start that was cut short leaves no stray copies.
constexpr std::string_view kCopySuffix = ".restore-tmp";

auto log() { return logger("tessaravine_app_lib::backup"); }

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
  for (std::string_view suffix : kDatabaseSideSuffixes) remove_quietly(side_file(db, suffix));
}

std::string temp_name_for(const fs::path& target) { return target.filename().string() + std::string(kCopySuffix); }

Result<std::string> read_marker(const fs::path& path) {
  auto failed = [](const std::string& reason) {
    return AppError::database(fmt::format("Failed to read restore marker: {}", reason));
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed(OsError::last().text());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return failed(OsError::last().text());
  if (!is_valid_utf8(text)) return failed("stream did not contain valid UTF-8");
  return text;
}

// The marker's members. A marker whose other members are not of the types
// this version writes (an older one, or one made by hand) still gives the
// backup it names.
Result<PendingRestoreMarker> load_marker(const fs::path& path) {
  auto text = read_marker(path);
  if (!text) return text.error();
  nlohmann::json value;
  json::ReadError parse_error;
  if (!json::parse_value(*text, value, parse_error)) {
    return AppError::database(fmt::format("Invalid restore marker: {}", parse_error.text()));
  }
  // The codec would also take the array form.
  if (value.is_object()) {
    if (auto whole = json::from_value<PendingRestoreMarker>(value)) return std::move(whole).value();
    if (auto named = json::from_value<MarkerBackupPath>(value)) return PendingRestoreMarker{named->backup_path};
  }
  return AppError::validation("Invalid backup path in marker");
}

Result<void, std::string> write_marker(const fs::path& path, const PendingRestoreMarker& marker) {
  return write_file_atomically(path, json::to_text(marker));
}

// What the checks of a database file found in it.
struct CheckedDatabase {
  std::string stamp;
  std::int64_t rows = 0;  // of the bookmarks table, folders included
};

// Opens `file` with the key and checks it the way the application will use
// it: integrity, brought up to date, every table and column of the current
// schema. The reason it can't be used, or what it holds.
Result<CheckedDatabase, std::string> check_database(const fs::path& file) {
  auto conn = open_encrypted_db(file);
  if (!conn) return fmt::format("it does not open: {}", conn.error().what());
  CheckedDatabase checked;
  try {
    const std::string integrity = db::quick_check(*conn);
    if (integrity != "ok") return fmt::format("integrity check failed: {}", integrity);
    if (auto missing = db::bookmarks_shortfall(*conn)) return fmt::format("it lacks {}", *missing);
    checked.rows = db::count_bookmark_rows(*conn);
    if (auto schema = init_schema(*conn); !schema) {
      return fmt::format("it cannot be brought up to date: {}", schema.error().what());
    }
    if (auto missing = db::schema_shortfall(*conn)) return fmt::format("it lacks {}", *missing);
    checked.stamp = db::content_stamp(*conn);
  } catch (const db::Error& error) {
    return std::string(error.what());
  }
  return checked;
}

std::optional<std::string> live_stamp(db::Connection& conn) {
  try {
    return db::content_stamp(conn);
  } catch (const db::Error&) {
    return std::nullopt;
  }
}

// Bytes free to this user in `folder`; none when it can't be asked.
std::optional<std::uint64_t> free_bytes(const fs::path& folder) {
  struct statvfs vfs {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// One start's run of a pending restore, step by step. A step either goes on
// (nullopt) or ends the run with its result.
class RestoreRun {
 public:
  using Step = std::optional<Result<bool>>;

  RestoreRun(const fs::path& data_dir, const fs::path& db_path, RestoreStatus& status, const RestoreStepHook& at_step)
      : db_path_(db_path),
        marker_path_(restore_marker_path(data_dir)),
        safety_(safety_copy_path(db_path)),
        status_(status),
        at_step_(at_step) {}

  Result<bool> run() {
    status_ = RestoreStatus{};
    if (!file_exists(marker_path_)) return false;
    for (auto step :
         {&RestoreRun::read_marker_step, &RestoreRun::open_backup, &RestoreRun::take_live_database,
          &RestoreRun::check_unchanged_since_request, &RestoreRun::check_free_space, &RestoreRun::copy_backup_beside,
          &RestoreRun::check_copy, &RestoreRun::make_safety_copy, &RestoreRun::put_copy_in_place}) {
      if (Step stop = (this->*step)()) return std::move(*stop);
    }
    return check_restored_database();
  }

 private:
  enum class Marker { kept, removed };

  // Ends the run with `error`; whatever the run wrote beside the database
  // goes, as the old database stays.
  Step fail(AppError error, Marker marker, RestoreState state = RestoreState::failed) {
    discard_copies();
    if (marker == Marker::removed) remove_quietly(marker_path_);
    status_.state = state;
    status_.message = error.message;
    return Result<bool>(std::move(error));
  }

  void discard_copies() {
    if (copy_) {
      remove_side_files(copy_->path());
      copy_.reset();
    }
    if (safety_made_) {
      remove_quietly(safety_);
      safety_made_ = false;
    }
  }

  void reached(RestoreStep step) const {
    if (at_step_) at_step_(step);
  }

  Step read_marker_step() {
    auto loaded = load_marker(marker_path_);
    if (!loaded) return fail(loaded.error(), Marker::kept);
    marker_ = std::move(loaded).value();
    status_.backup_path = marker_.backup_path;
    if (marker_.created_at && !marker_.created_at->empty()) status_.requested_at = marker_.created_at;
    return std::nullopt;
  }

  // The backup is read through one descriptor, opened without waiting: what
  // is checked and copied is what was read, whatever the path names later.
  Step open_backup() {
    backup_ = UniqueFd(::open(marker_.backup_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!backup_.valid()) {
      const OsError error = OsError::last();
      if (error.code == ENOENT || error.code == ENOTDIR) {
        return fail(AppError::not_found("Backup file no longer exists"), Marker::removed);
      }
      return fail(AppError::database(fmt::format("Restore failed: {}", error.text())), Marker::removed);
    }
    if (::fstat(backup_.get(), &backup_st_) != 0 || !S_ISREG(backup_st_.st_mode)) {
      return fail(AppError::validation("Backup is not a regular file"), Marker::removed);
    }
    struct stat live_st {};
    had_database_ = ::stat(db_path_.c_str(), &live_st) == 0;
    if (had_database_) live_size_ = static_cast<std::uint64_t>(live_st.st_size);
    if (had_database_ && same_inode(live_st, backup_st_)) {
      return fail(AppError::validation(kLiveDatabaseText), Marker::removed);
    }
    return std::nullopt;
  }

  // The live file must be ours alone: its log checkpointed into it and gone,
  // so no stale log is ever read against the restored file, and no other
  // program (the browser host) writing into a file about to be replaced.
  Step take_live_database() {
    if (!had_database_) return std::nullopt;
    auto conn = open_encrypted_db(db_path_);
    if (!conn) return std::nullopt;
    sole_ = std::move(conn).value();
    switch (db::take_sole_access(*sole_, kBusyWaitMs)) {
      case db::SoleAccess::taken:
        live_readable_ = true;
        return std::nullopt;
      case db::SoleAccess::unreadable:
        return std::nullopt;
      case db::SoleAccess::busy:
        stamp_older_marker();
        return fail(AppError::database(kBusyText), Marker::kept, RestoreState::deferred);
      case db::SoleAccess::read_only:
        return fail(AppError::database(read_only_text()), Marker::kept);
    }
    return std::nullopt;
  }

  // A marker of an older version carries no stamp: it is taken now, so a
  // later start still knows whether work was done in between.
  void stamp_older_marker() {
    if (marker_.database_state) return;
    sole_.reset();
    if (auto reader = open_encrypted_db_read_only(db_path_)) {
      marker_.database_state = live_stamp(*reader);
      if (marker_.database_state) (void)write_marker(marker_path_, marker_);
    }
  }

  std::string read_only_text() const {
    const fs::path folder = db_path_.parent_path();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
      return fmt::format(
          "The data folder {} is read-only ({}), so the database cannot be replaced; the restore "
          "will be tried at the next start",
          folder.string(), OsError::last().text());
    }
    return fmt::format(
        "The database file {} is read-only, so it cannot be replaced; the restore will be tried at "
        "the next start",
        db_path_.string());
  }

  // Never over work done since the restore was asked for.
  Step check_unchanged_since_request() {
    if (!live_readable_ || !marker_.database_state) return std::nullopt;
    const std::optional<std::string> now = live_stamp(*sole_);
    if (!now || *now == *marker_.database_state) return std::nullopt;
    if (marker_.restored_state && *now == *marker_.restored_state) {
      // The restore itself ran; the start that did it ended before tidying.
      sole_.reset();
      remove_side_files(db_path_);
      remove_quietly(marker_path_);
      remove_quietly(safety_);
      status_.state = RestoreState::restored;
      return Result<bool>(true);
    }
    log()->warn("Pending restore dropped: the database changed after it was requested");
    return fail(AppError::validation(kChangedText), Marker::removed, RestoreState::dropped);
  }

  // The checked copy of the backup and the safety copy of the database both
  // lie beside the database until the rename: both must fit.
  Step check_free_space() {
    const std::uint64_t needed = static_cast<std::uint64_t>(backup_st_.st_size) + (had_database_ ? live_size_ : 0);
    const auto available = free_bytes(db_path_.parent_path());
    if (available && *available < needed) {
      return fail(AppError::database(fmt::format("Restore failed: {}", os_error_text(ENOSPC))), Marker::removed);
    }
    return std::nullopt;
  }

  // The backup goes beside the database and is checked there; the database
  // itself is untouched until the copy has passed.
  Step copy_backup_beside() {
    auto created = ReplacementFile::create(db_path_, NewFileMode{}, temp_name_for(db_path_));
    if (!created) {
      return fail(AppError::database(fmt::format("Restore failed: {}", created.error().text())), Marker::removed);
    }
    copy_.emplace(std::move(created).value());
    ContentDigest digest;
    auto copied = copy_->copy_from(backup_.get(), [&](std::string_view block) { digest.add(block); });
    if (copied) copied = copy_->finish();
    if (!copied) {
      return fail(AppError::database(fmt::format("Restore failed: {}", copied.error().text())), Marker::removed);
    }
    copied_digest_ = digest.hex();
    return std::nullopt;
  }

  // The copy must be the backup the user confirmed, and one the store can use.
  Step check_copy() {
    if (marker_.backup_digest && *marker_.backup_digest != copied_digest_) return fail_backup_changed();
    auto checked = check_database(copy_->path());
    remove_side_files(copy_->path());
    if (!checked) {
      return fail(AppError::validation(fmt::format("Backup cannot be restored: {}", checked.error())), Marker::removed);
    }
    // A marker written before digests were kept has the count the user saw.
    if (!marker_.backup_digest && marker_.bookmark_count && checked->rows != *marker_.bookmark_count) {
      return fail_backup_changed();
    }
    marker_.restored_state = checked->stamp;
    return std::nullopt;
  }

  Step fail_backup_changed() {
    log()->warn("Pending restore not applied: the backup file changed after it was requested");
    return fail(AppError::validation(kBackupChangedText), Marker::removed);
  }

  Step make_safety_copy() {
    if (!had_database_) return std::nullopt;
    if (auto copied = copy_file_atomically(db_path_, safety_, NewFileMode{}, temp_name_for(safety_)); !copied) {
      return fail(AppError::database(fmt::format("Failed to create safety backup: {}", copied.error().text())),
                  Marker::kept);
    }
    safety_made_ = true;
    reached(RestoreStep::safety_copy_made);
    return std::nullopt;
  }

  Step put_copy_in_place() {
    (void)write_marker(marker_path_, marker_);
    remove_side_files(db_path_);
    reached(RestoreStep::before_rename);
    if (auto renamed = copy_->commit(); !renamed) {
      // The rename never happened, so the database still is the old file.
      return fail(AppError::database(fmt::format("Restore failed: {}", renamed.error().text())), Marker::removed);
    }
    copy_.reset();
    reached(RestoreStep::after_rename);
    sole_.reset();
    remove_side_files(db_path_);
    return std::nullopt;
  }

  // The restored file as the application will open it; the old one comes
  // back when it does not pass.
  Result<bool> check_restored_database() {
    if (auto checked = check_database(db_path_); !checked) return put_old_database_back(checked.error());
    remove_side_files(db_path_);
    remove_quietly(marker_path_);
    remove_quietly(safety_);
    sync_folder(db_path_.parent_path());
    log()->info("Database restored from backup: {}", marker_.backup_path);
    status_.state = RestoreState::restored;
    return true;
  }

  Result<bool> put_old_database_back(const std::string& problem) {
    remove_side_files(db_path_);
    std::string message = fmt::format("Restore failed: {}; the previous database was put back", problem);
    if (safety_made_) {
      std::error_code error;
      fs::rename(safety_, db_path_, error);
      if (error) {
        message = fmt::format("Restore failed: {}; the previous database is kept in {}", problem, safety_.string());
      } else {
        sync_folder(db_path_.parent_path());
      }
      safety_made_ = false;  // it is the database again, or the user's only copy of it
    }
    return *fail(AppError::database(message), Marker::removed);
  }

  fs::path db_path_;
  fs::path marker_path_;
  fs::path safety_;
  RestoreStatus& status_;
  const RestoreStepHook& at_step_;

  PendingRestoreMarker marker_;
  UniqueFd backup_;
  struct stat backup_st_ {};
  bool had_database_ = false;
  std::uint64_t live_size_ = 0;
  std::optional<db::Connection> sole_;
  bool live_readable_ = false;
  std::optional<ReplacementFile> copy_;
  std::string copied_digest_;
  bool safety_made_ = false;
};

}  // namespace

std::optional<std::string> pending_restore_backup(const fs::path& data_dir) {
  if (data_dir.empty() || !file_exists(restore_marker_path(data_dir))) return std::nullopt;
  auto marker = load_marker(restore_marker_path(data_dir));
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
  const UniqueFd file(::open(backup_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!file.valid() || ::fstat(file.get(), &opened) != 0) {
    return AppError::database(fmt::format("Invalid backup file: {}", OsError::last().text()));
  }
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
  // The digest is of the bytes that were counted: the file the descriptor
  // holds is still the one the path names, unchanged.
  auto digest = digest_of(file.get());
  if (!digest) return AppError::database(fmt::format("Invalid backup file: {}", digest.error().text()));
  struct stat after {};
  struct stat named {};
  if (::fstat(file.get(), &after) != 0 || ::stat(backup_path.c_str(), &named) != 0 ||
      FileVersion::of(after) != FileVersion::of(opened) || FileVersion::of(named) != FileVersion::of(opened)) {
    return AppError::validation(kCheckedFileChangedText);
  }
  PendingRestoreMarker marker{backup_path,         static_cast<std::int32_t>(count),
                              current_timestamp(), std::move(database_state),
                              std::nullopt,        std::move(digest).value()};
  if (auto written = write_marker(restore_marker_path(data_dir), marker); !written) {
    return AppError::database(fmt::format("Failed to create restore marker: {}", written.error()));
  }
  return RestoreResult{true, "Restore scheduled. Please restart the application.", *marker.bookmark_count};
}

Result<bool> cancel_pending_restore(const fs::path& data_dir) {
  std::error_code error;
  const bool removed = fs::remove(restore_marker_path(data_dir), error);
  if (error) return AppError::validation(fmt::format("Failed to cancel the restore: {}", error.message()));
  if (removed) sync_folder(data_dir);
  return removed;
}

Result<bool> execute_pending_restore(const fs::path& data_dir, const fs::path& db_path, RestoreStatus* outcome,
                                     const RestoreStepHook& at_step) {
  RestoreStatus ignored;
  return RestoreRun(data_dir, db_path, outcome != nullptr ? *outcome : ignored, at_step).run();
}

RestoreStatus RestoreTracker::status() const {
  RestoreStatus at_start;
  {
    std::lock_guard lock(mutex_);
    at_start = at_start_;
  }
  const fs::path marker_path = restore_marker_path(data_dir_);
  if (file_exists(marker_path)) {
    auto marker = load_marker(marker_path);
    RestoreStatus now;
    if (!marker) {
      now.state = RestoreState::failed;
      now.message = marker.error().message;
      return now;
    }
    // What this start could not do with the restore still waiting.
    const bool held_up = (at_start.state == RestoreState::deferred || at_start.state == RestoreState::failed) &&
                         at_start.backup_path == marker->backup_path;
    now.state = held_up ? at_start.state : RestoreState::pending;
    now.backup_path = marker->backup_path;
    if (marker->created_at && !marker->created_at->empty()) now.requested_at = marker->created_at;
    if (held_up) now.message = at_start.message;
    return now;
  }
  if (at_start.state == RestoreState::restored || at_start.state == RestoreState::dropped ||
      at_start.state == RestoreState::failed) {
    return at_start;
  }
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

Result<bool> run_startup_restore(const AppHandle& app, const fs::path& data_dir, const fs::path& db_path,
                                 const RestoreStepHook& at_step) {
  RestoreStatus outcome;
  auto result = execute_pending_restore(data_dir, db_path, &outcome, at_step);
  app.manage(std::make_shared<RestoreTracker>(data_dir, outcome));
  if (outcome.state != RestoreState::none) emit_restore_status(app);
  return result;
}

}  // namespace tessaravine::app::backup
