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

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/util/atomic_file.h"
#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/json/reader.h"
#include "shared/json/record.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

namespace {

struct PendingRestoreMarker {
  std::string backup_path;
  std::int32_t bookmark_count = 0;
  std::string created_at;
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
  };
};

namespace tessaravine::app::backup {

namespace {

constexpr int kBusyWaitMs = 2000;
constexpr const char* kLiveDatabaseText = "Backup file is the live database";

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

// Copies `from` to a new file beside `to`, syncs it and renames it over `to`:
// `to` is at every moment either its old content or the whole copy.
Result<void, std::string> copy_over(const fs::path& from, const fs::path& to, const char* before_rename = nullptr) {
  fs::path temp = to;
  temp += ".restore-tmp";
  std::error_code error;
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, error);
  if (error) {
    remove_quietly(temp);
    return error.message();
  }
  const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    remove_quietly(temp);
    return std::generic_category().message(failure);
  }
  ::close(fd);
  if (before_rename != nullptr) crash_point(before_rename);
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

}  // namespace

fs::path with_extension(fs::path db_path, const std::string& extension) {
  db_path.replace_extension(extension);
  return db_path;
}

Result<RestoreResult> restore_from_backup(const fs::path& data_dir, const fs::path& db_path,
                                          const std::string& backup_path) {
  if (data_dir.empty()) return AppError::validation("the data folder is not known yet");
  if (!file_exists(backup_path)) return AppError::not_found("Backup file not found");
  if (same_file(backup_path, db_path)) return AppError::validation(kLiveDatabaseText);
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
  const PendingRestoreMarker marker{backup_path, static_cast<std::int32_t>(count), current_timestamp()};
  if (auto written = write_file_atomically(data_dir / kRestoreMarkerFile, json::to_text(marker)); !written) {
    return AppError::database(fmt::format("Failed to create restore marker: {}", written.error()));
  }
  return RestoreResult{true, "Restore scheduled. Please restart the application.", marker.bookmark_count};
}

Result<bool> execute_pending_restore(const fs::path& data_dir, const fs::path& db_path) {
  const fs::path marker = data_dir / kRestoreMarkerFile;
  if (!file_exists(marker)) return false;
  auto text = read_marker(marker);
  if (!text) return text.error();
  nlohmann::json value;
  json::ReadError parse_error;
  if (!json::parse_value(*text, value, parse_error)) {
    return AppError::database(fmt::format("Invalid restore marker: {}", parse_error.text()));
  }
  if (!value.is_object() || !value.contains("backup_path") || !value["backup_path"].is_string()) {
    return AppError::validation("Invalid backup path in marker");
  }
  const fs::path backup_path = value["backup_path"].get<std::string>();
  if (!file_exists(backup_path)) {
    remove_quietly(marker);
    return AppError::not_found("Backup file no longer exists");
  }
  if (same_file(backup_path, db_path)) {
    remove_quietly(marker);
    return AppError::validation(kLiveDatabaseText);
  }

  // The live file must be ours alone: its log checkpointed into it and gone,
  // so no stale log is ever read against the restored file, and no other
  // program (the browser host) writing into a file about to be replaced.
  std::optional<db::Connection> sole;
  const bool had_database = file_exists(db_path);
  if (had_database) {
    if (auto conn = open_encrypted_db(db_path)) {
      sole = std::move(conn).value();
      if (db::take_sole_access(*sole, kBusyWaitMs) == db::SoleAccess::busy) {
        return AppError::database("Database is busy; the restore will be tried at the next start");
      }
    }
  }

  const fs::path safety = with_extension(db_path, "db.pre_restore_backup");
  if (had_database) {
    if (auto copied = copy_over(db_path, safety); !copied) {
      return AppError::database(fmt::format("Failed to create safety backup: {}", copied.error()));
    }
  }
  crash_point("after-safety-copy");
  remove_quietly(with_extension(db_path, "db-wal"));
  remove_quietly(with_extension(db_path, "db-shm"));

  if (auto copied = copy_over(backup_path, db_path, "before-rename"); !copied) {
    // The rename never happened, so the database still is the old file.
    if (had_database && file_exists(safety) && !same_file(safety, db_path)) (void)copy_over(safety, db_path);
    remove_quietly(marker);
    return AppError::database(fmt::format("Restore failed: {}", copied.error()));
  }
  crash_point("after-rename");
  sole.reset();
  remove_quietly(with_extension(db_path, "db-wal"));
  remove_quietly(with_extension(db_path, "db-shm"));
  remove_quietly(marker);
  remove_quietly(safety);
  log()->info("Database restored from backup: {}", backup_path.string());
  return true;
}

}  // namespace tessaravine::app::backup
