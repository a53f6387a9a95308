/*
 * Loads the backup settings as a whole or not at all: a failed check returns a default
 * BackupConfig, so the caller gets no reason for the fallback. Saving turns the config into text
 * first, then hands it to the atomic writer.
 */
#include "app/backup/backup_settings.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "shared/util/atomic_file.h"
#include "shared/json/settings_forms.h"
#include "shared/util/text.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

BackupConfig load_backup_config(const fs::path& data_dir) {
  const fs::path path = data_dir / kBackupConfigFile;
  // A missing file sets the error as well, so it takes the same way out as one that can't be
  // looked at.
  std::error_code error;
  (void)fs::status(path, error);
  if (error) return BackupConfig{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return BackupConfig{};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(text)) return BackupConfig{};
  // The file is one object; the record reader would also take its array form.
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text gives npos, which is tested first so that text[first] is never indexed out of
  // range.
  if (first == std::string::npos || text[first] != '{') return BackupConfig{};
  auto config = json::from_text_message<BackupConfig>(text);
  if (!config) return BackupConfig{};
  return *config;
}

Result<void> save_backup_config(const fs::path& data_dir, const BackupConfig& config) {
  const std::string text = json::to_text(config, json::Style::pretty);
  if (auto written = write_file_atomically(data_dir / kBackupConfigFile, text); !written) {
    return AppError::validation(fmt::format("Failed to write config: {}", written.error()));
  }
  return {};
}

}  // namespace tessaravine::app::backup
