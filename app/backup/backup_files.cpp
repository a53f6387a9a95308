#include "app/backup/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <system_error>

#include <fmt/format.h>

#include "app/backup/file_identity.h"
#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/util/atomic_file.h"
#include "shared/util/os_error.h"
#include "shared/util/text.h"
#include "shared/util/time.h"
#include "shared/util/unique_fd.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

std::string backup_file_name(std::int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds when{seconds(unix_seconds)};
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{when - day};
  const std::string stamp = fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", static_cast<int>(date.year()),
                                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                        clock.hours().count(), clock.minutes().count(), clock.seconds().count());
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

bool is_dated_backup_name(std::string_view name) {
  // "tessaravine_backup_" + YYYYmmdd + "_" + HHMMSS + ".db", digits only.
  if (!name.starts_with(kBackupPrefix) || !name.ends_with(kBackupSuffix)) return false;
  name.remove_prefix(kBackupPrefix.size());
  name.remove_suffix(kBackupSuffix.size());
  if (name.size() != 15 || name[8] != '_') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != 8 && (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

namespace {

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// What a keyed look at a file showed, remembered by its path for as long as
// the file stays that version: opening with the key costs the key derivation
// each time, and backups are written once.
struct Seen {
  FileVersion version;
  std::optional<std::int32_t> bookmark_count;
  bool is_valid = false;
};

constexpr std::size_t kSeenLimit = 4096;
std::mutex seen_mutex;
std::unordered_map<std::string, Seen>& seen_files() {
  static std::unordered_map<std::string, Seen> files;
  return files;
}

void remember(const std::string& path, const Seen& seen) {
  std::lock_guard lock(seen_mutex);
  auto& files = seen_files();
  if (files.size() >= kSeenLimit && !files.contains(path)) files.clear();
  files[path] = seen;
}

std::optional<Seen> recall(const std::string& path, const Seen& now) {
  std::lock_guard lock(seen_mutex);
  auto& files = seen_files();
  auto it = files.find(path);
  if (it == files.end() || it->second.version != now.version) return std::nullopt;
  return it->second;
}

// The OS's reason for a failed copy when the engine's own text only says
// that a file could not be opened or written.
std::string backup_failure(db::Connection& conn, const db::Error& failure) {
  const int primary = failure.engine_code() & 0xff;
  // The engine keeps no OS error for a full disk: a short write is its sign.
  if (primary == SQLITE_FULL) return fmt::format("Backup failed: {}", os_error_text(ENOSPC));
  const int os_error = sqlite3_system_errno(conn.raw());
  const bool from_os =
      primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY || primary == SQLITE_PERM;
  if (from_os && os_error != 0) return fmt::format("Backup failed: {}", os_error_text(os_error));
  return fmt::format("Backup failed: {}", failure.what());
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
  // The file is made private before any data reaches it, and the OS's reason
  // is told when it can't be made (no permission, a read-only or full file
  // system). A name that is taken already is never opened: it may be anything.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return AppError::database(fmt::format("Backup failed: {}", OsError::last().text()));
  ::close(fd);
  try {
    db::vacuum_into(conn, target.string());
  } catch (const db::Error& failure) {
    // Nothing half-written is left to be taken for a backup (a full disk).
    fs::remove(target, error);
    return AppError::database(backup_failure(conn, failure));
  }
  const std::uint64_t duration = elapsed_ms(start);
  // On disk, and its name in the folder, before it is reported as made.
  if (const UniqueFd out(::open(target.c_str(), O_RDONLY | O_CLOEXEC)); out.valid()) ::fsync(out.get());
  sync_folder(backup_dir);
  // The copy holds what the live connection holds: the listing need not
  // open it with the key to learn that.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    Seen seen{FileVersion::of(st)};
    seen.is_valid = true;
    try {
      const std::int64_t count = db::count_bookmarks_without_folders(conn);
      if (count >= INT32_MIN && count <= INT32_MAX) seen.bookmark_count = static_cast<std::int32_t>(count);
      remember(target.string(), seen);
    } catch (const db::Error&) {
    }
  }
  return BackupResult{true, fmt::format("Backup created: {}", file_name), target.string(), duration};
}

BackupInfo inspect_backup(std::string file_name, std::string path, const struct stat& st, const fs::path& file) {
  BackupInfo info{
      std::move(file_name), std::move(path), static_cast<std::uint64_t>(st.st_size), {}, std::nullopt, false};
  info.created_at = parse_backup_timestamp(info.filename).value_or(current_timestamp());
  // Only a regular file is opened: a pipe or a device would block or never end.
  if (!S_ISREG(st.st_mode)) return info;
  const Seen now{FileVersion::of(st)};
  if (auto seen = recall(file.string(), now)) {
    info.is_valid = seen->is_valid;
    info.bookmark_count = seen->bookmark_count;
    return info;
  }
  if (auto conn = open_encrypted_db_read_only(file)) {
    info.is_valid = true;
    try {
      const std::int64_t count = db::count_bookmarks_without_folders(*conn);
      if (count >= INT32_MIN && count <= INT32_MAX) info.bookmark_count = static_cast<std::int32_t>(count);
    } catch (const db::Error&) {
    }
  }
  // Remembered only when the file did not change while it was looked at.
  struct stat after {};
  if (::lstat(file.c_str(), &after) == 0 && FileVersion::of(after) == now.version) {
    Seen seen = now;
    seen.is_valid = info.is_valid;
    seen.bookmark_count = info.bookmark_count;
    remember(file.string(), seen);
  }
  return info;
}

namespace {

// The regular files of `backup_dir` whose names pass `wanted`, with their
// metadata (links are not followed, so nothing else is ever opened).
Result<std::vector<std::pair<fs::path, struct stat>>> backup_entries(const fs::path& backup_dir,
                                                                     bool (*wanted)(std::string_view)) {
  std::vector<std::pair<fs::path, struct stat>> out;
  std::error_code error;
  (void)fs::status(backup_dir, error);
  if (error) return out;
  fs::directory_iterator it(backup_dir, error);
  if (error) return AppError::validation(fmt::format("Failed to read backup dir: {}", error.message()));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return AppError::validation(error.message());
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.empty() || !wanted(name)) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // deleted while listed
      return AppError::validation(OsError::last().text());
    }
    if (!S_ISREG(st.st_mode)) continue;
    out.emplace_back(path, st);
  }
  if (error) return AppError::validation(error.message());
  return out;
}

}  // namespace

Result<std::vector<BackupInfo>> list_backups(const fs::path& backup_dir) {
  auto entries = backup_entries(backup_dir, [](std::string_view name) { return is_backup_file_name(name); });
  if (!entries) return entries.error();
  std::vector<BackupInfo> backups;
  backups.reserve(entries->size());
  for (const auto& [path, st] : *entries) {
    backups.push_back(inspect_backup(path.filename().string(), path.string(), st, path));
  }
  std::stable_sort(backups.begin(), backups.end(),
                   [](const BackupInfo& a, const BackupInfo& b) { return a.created_at > b.created_at; });
  return backups;
}

Result<std::uint32_t> cleanup_old_backups(const fs::path& backup_dir, std::uint32_t max_backups,
                                          const std::vector<fs::path>& keep) {
  auto entries = backup_entries(backup_dir, &is_dated_backup_name);
  if (!entries) return entries.error();
  // The dated names sort as their times: oldest first.
  std::sort(entries->begin(), entries->end(),
            [](const auto& a, const auto& b) { return a.first.filename() < b.first.filename(); });
  const std::size_t limit = std::max<std::uint32_t>(max_backups, 1);
  auto kept = [&](const fs::path& path, const struct stat& st) {
    for (const fs::path& other : keep) {
      struct stat ost {};
      if (other.empty()) continue;
      if (::stat(other.c_str(), &ost) == 0 && same_inode(ost, st)) return true;
      if (other == path) return true;
    }
    return false;
  };
  std::size_t left = entries->size();
  std::uint32_t deleted = 0;
  for (const auto& [path, st] : *entries) {
    if (left <= limit) break;
    if (kept(path, st)) continue;
    if (::unlink(path.c_str()) == 0) {
      ++deleted;
      --left;
    }
  }
  return deleted;
}

}  // namespace tessaravine::app::backup
