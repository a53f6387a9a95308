#pragma once

// The AI settings file "ai_config.json" that the desktop application and the
// browser host both read and write: its sections, its reading and its pretty
// text, and the one read-modify-write under the advisory lock. Stateless;
// safe from any thread, writers in any thread or process being serialised
// by the file's lock.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "shared/models/ai_feature_config.h"
#include "shared/models/settings.h"
#include "shared/util/result.h"

namespace tessaravine {

inline constexpr const char* kAiSettingsFileName = "ai_config.json";

// The file's sections, as the browser host reads it: each section a record,
// absent when the file has no such key (a read then gives the defaults of
// shared/ai/feature_defaults.h). The desktop application reads the same
// keys one at a time from the file's object (the desktop's settings store).
struct AiSettingsFile {
  std::optional<AiConfig> ai_config;
  std::optional<AiTagsConfig> ai_tags_config;
  std::optional<AiSummaryConfig> ai_summary_config;
  std::optional<AiFolderConfig> ai_folder_config;
  std::optional<AiTitleConfig> ai_title_config;
  bool operator==(const AiSettingsFile&) const = default;
};

// The whole file; none when there is no file. The error carries errno.
Result<std::optional<std::string>, std::error_code> read_ai_settings_bytes(const std::filesystem::path& file);

// Strict: the whole text must read as AiSettingsFile (other keys skipped);
// the error is the reader's description with its position.
Result<AiSettingsFile, std::string> parse_ai_settings(std::string_view text);

// The edit's refusal (see rewrite_ai_settings).
struct AiSettingsRefusal {
  std::string reason;
};

// Pretty text (two spaces per level, ": "), no final newline. The record
// form writes the sections in the order above, absent ones left out. The
// object form writes every object's keys in byte order, and refuses a tree
// holding text that is not UTF-8 (nothing could read it back).
std::string ai_settings_text(const AiSettingsFile& file);
Result<std::string, AiSettingsRefusal> ai_settings_text(const nlohmann::json& object);

// Rewrites the file under the advisory lock "<file>.lock", held from the
// re-read to the write: `edit` gets the bytes on disk (none: no file) and
// gives the new text, written atomically with mode 0600. With `make_folder`
// a missing folder is no error: the lock is skipped (there is nothing to
// share yet), the file reads as none, and the folder is made with mode 0700.
struct AiSettingsWriteError {
  enum class Step { lock, read, edit, folder, write };
  Step step;
  std::string reason;  // the system's, or the edit's own error
};
using AiSettingsEdit = std::function<Result<std::string, AiSettingsRefusal>(const std::optional<std::string>& bytes)>;
Result<void, AiSettingsWriteError> rewrite_ai_settings(const std::filesystem::path& file, bool make_folder,
                                                       const AiSettingsEdit& edit);

}  // namespace tessaravine
