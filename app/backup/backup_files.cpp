#include "app/backup/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

std::string backup_file_name(std::int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds when{seconds(unix_seconds)};
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{when - day};
  const std::string stamp =
      fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(),
                  clock.seconds().count());
  return fmt::format("tessaravine_backup_{}.db", stamp);
}

bool is_backup_file_name(std::string_view name) {
  return is_valid_utf8(name) && name.starts_with(kBackupPrefix) && name.ends_with(kBackupSuffix);
}

std::optional<std::string> parse_backup_timestamp(std::string_view name) {
  while (name.starts_with(kBackupPrefix)) name.remove_prefix(kBackupPrefix.size());
  while (name.ends_with(kBackupSuffix)) name.remove_suffix(kBackupSuffix.size());
  const std::size_t split = name.find('_');
  if (split == std::string_view::npos || name.find('_', split + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view date = name.substr(0, split);
  const std::string_view time = name.substr(split + 1);
  if (date.size() != 8 || time.size() != 6) return std::nullopt;
  return fmt::format("{}-{}-{}T{}:{}:{}Z", date.substr(0, 4), date.substr(4, 2), date.substr(6, 2), time.substr(0, 2),
                     time.substr(2, 2), time.substr(4, 2));
}

namespace {

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return !b.empty() && fs::equivalent(a, b, error) && !error;
}

}  // namespace

Result<BackupResult> create_backup(db::Connection& conn, const fs::path& backup_dir, const fs::path& live_db) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code error;
  fs::create_directories(backup_dir, error);
  if (error) return AppError::validation(fmt::format("Failed to create backup dir: {}", error.message()));

  const std::string file_name = backup_file_name(current_unix_seconds());
  const fs::path target = backup_dir / file_name;
  // The engine would refuse the live file as a non-empty target too; say why.
  if (same_file(target, live_db)) return AppError::validation("Backup file is the live database");
  // The file is made private before any data reaches it; the engine takes an
  // empty target. One that exists already is left for the engine to refuse.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool created = fd >= 0;
  if (created) ::close(fd);
  try {
    db::vacuum_into(conn, target.string());
  } catch (const db::Error& failure) {
    // Nothing half-written is left to be taken for a backup (a full disk).
    if (created) fs::remove(target, error);
    return AppError::database(fmt::format("Backup failed: {}", failure.what()));
  }
  const std::uint64_t duration = elapsed_ms(start);
  if (const int out = ::open(target.c_str(), O_RDONLY | O_CLOEXEC); out >= 0) {
    ::fsync(out);
    ::close(out);
  }
  return BackupResult{true, fmt::format("Backup created: {}", file_name), target.string(), duration};
}

BackupInfo inspect_backup(std::string file_name, std::string path, std::uint64_t size, const fs::path& file) {
  BackupInfo info{std::move(file_name), std::move(path), size, {}, std::nullopt, false};
  info.created_at = parse_backup_timestamp(info.filename).value_or(current_timestamp());
  if (auto conn = open_encrypted_db_read_only(file)) {
    info.is_valid = true;
    try {
      const std::int64_t count = db::count_bookmarks_without_folders(*conn);
      if (count >= INT32_MIN && count <= INT32_MAX) info.bookmark_count = static_cast<std::int32_t>(count);
    } catch (const db::Error&) {
    }
  }
  return info;
}

Result<std::vector<BackupInfo>> list_backups(const fs::path& backup_dir) {
  std::error_code error;
  (void)fs::status(backup_dir, error);
  if (error) return std::vector<BackupInfo>{};
  fs::directory_iterator it(backup_dir, error);
  if (error) return AppError::validation(fmt::format("Failed to read backup dir: {}", error.message()));

  std::vector<BackupInfo> backups;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return AppError::validation(error.message());
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.empty() || !is_backup_file_name(name)) continue;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return AppError::validation(std::generic_category().message(errno));
    backups.push_back(inspect_backup(name, path.string(), static_cast<std::uint64_t>(st.st_size), path));
  }
  if (error) return AppError::validation(error.message());
  std::stable_sort(backups.begin(), backups.end(),
                   [](const BackupInfo& a, const BackupInfo& b) { return a.created_at > b.created_at; });
  return backups;
}

Result<std::uint32_t> cleanup_old_backups(const fs::path& backup_dir, std::uint32_t max_backups) {
  auto backups = list_backups(backup_dir);
  if (!backups) return backups.error();
  std::uint32_t deleted = 0;
  for (std::size_t i = max_backups; i < backups->size(); ++i) {
    std::error_code error;
    if (fs::remove((*backups)[i].path, error) && !error) ++deleted;
  }
  return deleted;
}

}  // namespace tessaravine::app::backup
