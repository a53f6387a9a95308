/*
 * Loads and saves the AI settings as optional sections of one file. Reads go through read_section,
 * which loads the whole file and picks one section or its defaults; writes go through
 * write_section, which decodes the current bytes, replaces one section and encodes the lot again.
 * Both share decode, so they agree on what counts as a missing or a broken file. Without an
 * application data folder, reads give defaults while writes fail.
 */
#include "native-host/ai_settings_file.h"

#include <system_error>

#include "shared/ai/feature_defaults.h"
#include "shared/config/data_dir.h"
#include "shared/util/text.h"

namespace tessaravine::host {
namespace {

// The file's bytes as the host reads them: no file is an empty one; bytes
// that aren't UTF-8 or don't parse are an error.
Result<AiSettingsFile> decode(const std::optional<std::string>& bytes) {
  if (!bytes) return AiSettingsFile{};
  // Checked before parsing so that bad bytes get a message of their own.
  if (!is_valid_utf8(*bytes)) {
    return AppError::validation("Failed to read config file: stream did not contain valid UTF-8");
  }
  auto parsed = parse_ai_settings(*bytes);
  if (!parsed.ok()) return AppError::validation("Failed to parse config file: " + parsed.error());
  return std::move(*parsed);
}

// pick must return a reference to one optional section of the loaded file. A load error is passed
// on, not hidden behind defaults: fallback runs only when loading succeeded and the section is
// absent.
template <class T, class Pick, class Default>
Result<T> read_section(Pick pick, Default fallback) {
  auto file = load_ai_settings_file();
  if (!file.ok()) return std::move(file).error();
  auto& section = pick(*file);
  if (section) return std::move(*section);
  return fallback();
}

// The desktop app rewrites the same file, under the same lock. A file that
// exists but can't be read or parsed is left alone: replacing it with one
// section would lose the others.
template <class Put>
Result<void> write_section(Put put) {
  auto path = ai_settings_path();
  if (!path) return AppError::validation("Failed to create config dir: no application data folder");
  // The callback gets the bytes from the rewrite itself, so the sections it keeps come from that
  // content and not from an earlier load.
  auto written =
      rewrite_ai_settings(*path, /*make_folder=*/true,
                          [&](const std::optional<std::string>& bytes) -> Result<std::string, AiSettingsRefusal> {
                            auto file = decode(bytes);
                            // This refusal comes back as Step::edit. Its text already carries
                            // decode's prefix, so that case below adds none.
                            if (!file.ok()) return AiSettingsRefusal{std::move(file).error().message};
                            put(*file);
                            return ai_settings_text(*file);
                          });
  if (written.ok()) return {};
  const AiSettingsWriteError& error = written.error();
  switch (error.step) {
    case AiSettingsWriteError::Step::read:
      return AppError::validation("Failed to read config file: " + error.reason);
    case AiSettingsWriteError::Step::edit:
      return AppError::validation(error.reason);
    case AiSettingsWriteError::Step::folder:
      return AppError::validation("Failed to create config dir: " + error.reason);
    // A failed lock is reported to the caller as a failed write.
    case AiSettingsWriteError::Step::lock:
    case AiSettingsWriteError::Step::write:
      break;
  }
  return AppError::validation("Failed to write config file: " + error.reason);
}

}  // namespace

std::optional<std::filesystem::path> ai_settings_path() {
  auto roaming = roaming_data_folder();
  if (!roaming) return std::nullopt;
  return *roaming / data_folder_name(false) / kAiSettingsFileName;
}

Result<AiSettingsFile> load_ai_settings_file() {
  auto path = ai_settings_path();
  if (!path) return AiSettingsFile{};
  auto bytes = read_ai_settings_bytes(*path);
  if (!bytes.ok()) {
    // Some part of the folder path is a plain file, so the settings file can't exist. That counts
    // as missing, not as a failure.
    if (bytes.error() == std::errc::not_a_directory) return AiSettingsFile{};
    return AppError::validation("Failed to read config file: " + bytes.error().message());
  }
  return decode(*bytes);
}

Result<AiConfig> read_ai_config() {
  // The lambda returns auto& because read_section binds the result to a non-const reference and
  // moves from it; with plain auto it would return a copy and not compile. The readers below
  // follow the same pattern.
  return read_section<AiConfig>(
      [](AiSettingsFile & f) -> auto& { return f.ai_config; }, [] { return default_ai_config(); });
}
Result<AiTagsConfig> read_ai_tags_config() {
  return read_section<AiTagsConfig>(
      [](AiSettingsFile & f) -> auto& { return f.ai_tags_config; }, [] { return default_ai_tags_config(); });
}
Result<AiSummaryConfig> read_ai_summary_config() {
  return read_section<AiSummaryConfig>(
      [](AiSettingsFile & f) -> auto& { return f.ai_summary_config; }, [] { return default_ai_summary_config(); });
}
Result<AiFolderConfig> read_ai_folder_config() {
  return read_section<AiFolderConfig>(
      [](AiSettingsFile & f) -> auto& { return f.ai_folder_config; }, [] { return default_ai_folder_config(); });
}
Result<AiTitleConfig> read_ai_title_config() {
  return read_section<AiTitleConfig>(
      [](AiSettingsFile & f) -> auto& { return f.ai_title_config; }, [] { return default_ai_title_config(); });
}

// The lambda is used only during the write_section call, so capturing config by reference is
// enough; the assignment copies it into the decoded file.
Result<void> write_ai_tags_config(const AiTagsConfig& config) {
  return write_section([&](AiSettingsFile& f) { f.ai_tags_config = config; });
}
Result<void> write_ai_summary_config(const AiSummaryConfig& config) {
  return write_section([&](AiSettingsFile& f) { f.ai_summary_config = config; });
}
Result<void> write_ai_folder_config(const AiFolderConfig& config) {
  return write_section([&](AiSettingsFile& f) { f.ai_folder_config = config; });
}

}  // namespace tessaravine::host
