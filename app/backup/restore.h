#pragma once

// Replacing the database with a backup, in two steps: the command checks the
// backup and leaves the marker "pending_restore.json" in the data folder,
// with a stamp of the collection as it was then and a digest of the backup;
// the next start, before anything opens the database, copies the backup in,
// but only while the collection still has that stamp and the backup that
// digest: a restore never replaces work done after it was asked for, nor
// puts in another file than the one the user chose. The copy is checked again before it replaces anything
// and once more after; a failure puts the old database back. What the start
// did, and what is pending, is kept for the page (RestoreTracker).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/app_handle.h"
#include "shared/json/record.h"
#include "shared/models/app_error.h"
#include "shared/models/results.h"
#include "shared/util/result.h"

namespace tessaravine::app::backup {

// Where a restore stands, as the page shows it.
enum class RestoreState {
  none,
  pending,   // asked for; runs at the next start
  deferred,  // the database was in use at this start: it runs at a later
             // start if the collection has not changed
  restored,
  dropped,  // the collection changed after it was asked for
  failed,   // message says why; the old database was kept
};

struct RestoreStatus {
  RestoreState state = RestoreState::none;
  std::optional<std::string> backup_path;
  std::optional<std::string> requested_at;
  std::optional<std::string> message;
  bool operator==(const RestoreStatus&) const = default;
};

// The moments of the replacement at which a crash must still leave a whole
// database: after the safety copy is made, just before and just after the
// checked copy is renamed over the database.
enum class RestoreStep { safety_copy_made, before_rename, after_rename };
// Called at each RestoreStep (tests stop the process there).
using RestoreStepHook = std::function<void(RestoreStep)>;

// The backup a pending restore names; none when no marker can be read.
std::optional<std::string> pending_restore_backup(const std::filesystem::path& data_dir);

// Checks that `backup_path` is a regular file, a database of this key with a
// bookmarks table (read-only; the live file itself is refused) and writes the
// marker with `database_state`, the content stamp of the live database now,
// and the digest of the backup's bytes as they were checked.
Result<RestoreResult> restore_from_backup(const std::filesystem::path& data_dir, const std::filesystem::path& db_path,
                                          const std::string& backup_path,
                                          std::optional<std::string> database_state = std::nullopt);

// Removes the marker; false when no restore was pending.
Result<bool> cancel_pending_restore(const std::filesystem::path& data_dir);

// Runs the restore the marker in `data_dir` asks for. true: the backup now
// is the database at `db_path`; false: none was pending. The backup is
// copied beside the database, opened with the key, checked (integrity,
// brought up to date, every table and column of the current schema) and only
// then renamed over the database; the database is at every moment the old or
// the restored file. The safety copy stays until the restored file has opened
// and passed the checks again; a failure then puts the old file back. When
// another program still has the database open the marker stays ("deferred");
// when the collection changed since the restore was asked for the marker is
// removed and nothing replaced ("dropped"); so is a backup whose bytes are
// no longer those checked when the restore was asked for. Whenever the old
// database stays, no copy is left beside it. `outcome`, when given, gets
// what happened, for the page; `at_step` is called at each RestoreStep.
Result<bool> execute_pending_restore(const std::filesystem::path& data_dir, const std::filesystem::path& db_path,
                                     RestoreStatus* outcome = nullptr, const RestoreStepHook& at_step = {});

// What this run's start did with a pending restore, joined with the marker
// as it is now. Managed state of the application; safe from any thread.
class RestoreTracker {
 public:
  RestoreTracker(std::filesystem::path data_dir, RestoreStatus at_start)
      : data_dir_(std::move(data_dir)), at_start_(std::move(at_start)) {}
  RestoreStatus status() const;
  // A restore asked for or cancelled: the start's outcome is history.
  void forget_start();

 private:
  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  RestoreStatus at_start_;
};

// The tracker of `app`, made on first use when start-up left none.
std::shared_ptr<RestoreTracker> restore_tracker(const AppHandle& app);

// Tells the page ("restore-status") what the tracker says now.
void emit_restore_status(const AppHandle& app);

// The start-up step: execute_pending_restore, its outcome kept for the page
// and sent to it.
Result<bool> run_startup_restore(const AppHandle& app, const std::filesystem::path& data_dir,
                                 const std::filesystem::path& db_path, const RestoreStepHook& at_step = {});

}  // namespace tessaravine::app::backup

template <>
struct tessaravine::json::Enum<tessaravine::app::backup::RestoreState> {
  using S = tessaravine::app::backup::RestoreState;
  static constexpr std::pair<std::string_view, S> values[] = {
      {"none", S::none},         {"pending", S::pending}, {"deferred", S::deferred},
      {"restored", S::restored}, {"dropped", S::dropped}, {"failed", S::failed},
  };
};

template <>
struct tessaravine::json::Record<tessaravine::app::backup::RestoreStatus> {
  using M = tessaravine::app::backup::RestoreStatus;
  static constexpr std::string_view name = "RestoreStatus";
  static constexpr Field<M> fields[] = {
      field<&M::state>("state"),
      field<&M::backup_path>("backupPath"),
      field<&M::requested_at>("requestedAt"),
      field<&M::message>("message"),
  };
};
