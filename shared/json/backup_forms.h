/*
 * Tells the record codec which backup member stands under which key, with no flags in the tables,
 * so a member that is not a std::optional must be present when an object is read.
 */
#pragma once

// JSON forms of the backup records: compact objects, keys in table order.
// Stateless; safe from any thread.

#include <string>
#include <vector>

#include "shared/json/record.h"
#include "shared/models/backup.h"

namespace tessaravine::json {

template <>
struct Record<BackupInfo> {
  static constexpr std::string_view name = "BackupInfo";
  static constexpr Field<BackupInfo> fields[] = {
      field<&BackupInfo::filename>("filename"),
      field<&BackupInfo::path>("path"),
      field<&BackupInfo::size>("size"),
      field<&BackupInfo::created_at>("createdAt"),
      field<&BackupInfo::bookmark_count>("bookmarkCount"),
      field<&BackupInfo::is_valid>("isValid"),
  };
};

template <>
struct Record<BackupResult> {
  static constexpr std::string_view name = "BackupResult";
  // Without kOmitWhenNone a std::optional that is none is written as null rather than left out, so
  // the written object has all four keys whether or not the backup succeeded.
  static constexpr Field<BackupResult> fields[] = {
      field<&BackupResult::success>("success"),
      field<&BackupResult::message>("message"),
      field<&BackupResult::backup_path>("backupPath"),
      field<&BackupResult::duration_ms>("durationMs"),
  };
};

template <>
struct Record<CloudDir> {
  static constexpr std::string_view name = "CloudDir";
  static constexpr Field<CloudDir> fields[] = {
      field<&CloudDir::name>("name"),
      field<&CloudDir::path>("path"),
      field<&CloudDir::provider>("provider"),
  };
};

}  // namespace tessaravine::json
