/*
 * Maps settings records and the replies of import, export and restore to JSON through one constant
 * table per type. The functions in settings_forms.cpp, and direct calls to the templates of
 * record.h, look up a table by its type, so a row added here takes effect in reading and writing
 * at once. Stored or sent JSON depends on the key strings: after a key is renamed, older text no
 * longer supplies that field. No row in these tables is kDefaulted, so a member that is not a
 * std::optional must be present when read.
 */
#pragma once

// JSON forms of the settings records and of the import and restore replies.
// Stateless; safe from any thread.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/json/record.h"
#include "shared/models/results.h"
#include "shared/models/settings.h"
#include "shared/util/result.h"

namespace tessaravine::json {

template <>
struct Record<AiConfig> {
  static constexpr std::string_view name = "AiConfig";
  // apiKey is a field like the others, so text and trees written from this record contain its
  // value.
  static constexpr Field<AiConfig> fields[] = {
      field<&AiConfig::api_url>("apiUrl"),
      field<&AiConfig::api_key>("apiKey"),
      field<&AiConfig::model_name>("modelName"),
  };
};

template <>
struct Record<AiTagsConfig> {
  static constexpr std::string_view name = "AiTagsConfig";
  // A new setting whose member is not a std::optional would make JSON saved without that key
  // unreadable; declare it kDefaulted to let older text through.
  static constexpr Field<AiTagsConfig> fields[] = {
      field<&AiTagsConfig::enabled>("enabled"),
      field<&AiTagsConfig::max_tags>("maxTags"),
      field<&AiTagsConfig::only_existing_tags>("onlyExistingTags"),
      field<&AiTagsConfig::language>("language"),
  };
};

template <>
struct Record<AiSummaryConfig> {
  static constexpr std::string_view name = "AiSummaryConfig";
  // There is no "enabled" key here, unlike in the tables for tags, titles and folders.
  static constexpr Field<AiSummaryConfig> fields[] = {
      field<&AiSummaryConfig::auto_generate>("autoGenerate"),
      field<&AiSummaryConfig::language>("language"),
  };
};

template <>
struct Record<AiTitleConfig> {
  static constexpr std::string_view name = "AiTitleConfig";
  // The array form has three elements, with enabled before autoGenerate; moving a row changes
  // which element fills which member.
  static constexpr Field<AiTitleConfig> fields[] = {
      field<&AiTitleConfig::enabled>("enabled"),
      field<&AiTitleConfig::auto_generate>("autoGenerate"),
      field<&AiTitleConfig::language>("language"),
  };
};

template <>
struct Record<AiFolderConfig> {
  static constexpr std::string_view name = "AiFolderConfig";
  static constexpr Field<AiFolderConfig> fields[] = {
      field<&AiFolderConfig::enabled>("enabled"),
      field<&AiFolderConfig::language>("language"),
  };
};

template <>
struct Record<BackupConfig> {
  static constexpr std::string_view name = "BackupConfig";
  // Row order also shapes the compact and pretty text of the settings, from enabled to
  // lastBackupAt.
  static constexpr Field<BackupConfig> fields[] = {
      field<&BackupConfig::enabled>("enabled"),
      field<&BackupConfig::backup_dir>("backupDir"),
      field<&BackupConfig::interval_hours>("intervalHours"),
      field<&BackupConfig::max_backups>("maxBackups"),
      field<&BackupConfig::last_backup_at>("lastBackupAt"),
  };
};

template <>
struct Record<ImportResult> {
  static constexpr std::string_view name = "ImportResult";
  // A failure can travel inside this record through success and error, apart from the ReadError
  // that reports unreadable JSON.
  static constexpr Field<ImportResult> fields[] = {
      field<&ImportResult::success>("success"),
      field<&ImportResult::bookmarks_count>("bookmarksCount"),
      field<&ImportResult::folders_count>("foldersCount"),
      field<&ImportResult::skipped_count>("skippedCount"),
      field<&ImportResult::error>("error"),
      field<&ImportResult::duration_ms>("durationMs"),
  };
};

template <>
struct Record<ImportProgress> {
  static constexpr std::string_view name = "ImportProgress";
  // The key is currentItem for the item and current for the position, so the two differ by more
  // than case.
  static constexpr Field<ImportProgress> fields[] = {
      field<&ImportProgress::stage>("stage"),
      field<&ImportProgress::current>("current"),
      field<&ImportProgress::total>("total"),
      field<&ImportProgress::current_item>("currentItem"),
  };
};

template <>
struct Record<ExportResult> {
  static constexpr std::string_view name = "ExportResult";
  // Shares the keys success, bookmarksCount and foldersCount with ImportResult, but has no rows
  // for skipped items, an error or a duration.
  static constexpr Field<ExportResult> fields[] = {
      field<&ExportResult::success>("success"),
      field<&ExportResult::file_path>("filePath"),
      field<&ExportResult::bookmarks_count>("bookmarksCount"),
      field<&ExportResult::folders_count>("foldersCount"),
  };
};

template <>
struct Record<RestoreResult> {
  static constexpr std::string_view name = "RestoreResult";
  // restoredCount is a single number, not split into bookmarks and folders as in the import and
  // export results.
  static constexpr Field<RestoreResult> fields[] = {
      field<&RestoreResult::success>("success"),
      field<&RestoreResult::message>("message"),
      field<&RestoreResult::restored_count>("restoredCount"),
  };
};

}  // namespace tessaravine::json
