/*
 * Reads, formats and rewrites the AI settings file. A rewrite runs in a fixed order: take the
 * lock, read the current bytes, let the caller's edit turn them into new text, make the folder if
 * asked, then replace the file. Parsing and the two text forms stand apart from that path, so an
 * edit can use whichever it needs. A failed rewrite names the step that stopped it, and no later
 * step runs.
 */
#include "shared/config/ai_settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "shared/json/record.h"
#include "shared/json/settings_forms.h"
#include "shared/json/writer.h"
#include "shared/util/atomic_file.h"
#include "shared/util/file_lock.h"
#include "shared/util/text.h"

namespace tessaravine::json {

// These strings are the keys on disk; after renaming one, a section saved under the old key would
// be skipped as unknown.
template <>
struct Record<AiSettingsFile> {
  static constexpr std::string_view name = "AiConfigFile";
  static constexpr Field<AiSettingsFile> fields[] = {
      field<&AiSettingsFile::ai_config>("ai_config", kOmitWhenNone),
      field<&AiSettingsFile::ai_tags_config>("ai_tags_config", kOmitWhenNone),
      field<&AiSettingsFile::ai_summary_config>("ai_summary_config", kOmitWhenNone),
      field<&AiSettingsFile::ai_folder_config>("ai_folder_config", kOmitWhenNone),
      field<&AiSettingsFile::ai_title_config>("ai_title_config", kOmitWhenNone),
  };
};

}  // namespace tessaravine::json

namespace tessaravine {

Result<std::optional<std::string>, std::error_code> read_ai_settings_bytes(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as none. Any other failure must stay an error, or a rewrite would
    // take unreadable settings for absent ones and replace them.
    if (errno == ENOENT) return std::optional<std::string>{};
    return std::error_code(errno, std::generic_category());
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      std::error_code error(errno, std::generic_category());  // EISDIR for a folder
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

Result<AiSettingsFile, std::string> parse_ai_settings(std::string_view text) {
  return json::from_text_message<AiSettingsFile>(text);
}

std::string ai_settings_text(const AiSettingsFile& file) { return json::to_text(file, json::Style::pretty); }

Result<std::string, AiSettingsRefusal> ai_settings_text(const nlohmann::json& object) {
  // A text that is not UTF-8 is refused in the tree's own words.
  std::vector<const nlohmann::json*> open{&object};
  // Walks the tree with its own stack of borrowed pointers, so deep nesting does not use up the
  // call stack.
  while (!open.empty()) {
    const nlohmann::json* value = open.back();
    open.pop_back();
    std::optional<std::string> bad;
    if (value->is_string() && !is_valid_utf8(value->get_ref<const std::string&>())) bad = value->get<std::string>();
    // The is_structured test matters: iterating a plain value yields that value itself, which
    // would be pushed again without end.
    for (auto it = value->begin(); !bad && value->is_structured() && it != value->end(); ++it) {
      if (value->is_object() && !is_valid_utf8(it.key())) bad = it.key();
      open.push_back(&*it);
    }
    if (!bad) continue;
    try {
      (void)nlohmann::json(*bad).dump();
    } catch (const nlohmann::json::exception& error) {
      return AiSettingsRefusal{error.what()};
    }
  }
  return json::value_to_text(object, json::Style::pretty);
}

Result<void, AiSettingsWriteError> rewrite_ai_settings(const std::filesystem::path& file, bool make_folder,
                                                       const AiSettingsEdit& edit) {
  using Step = AiSettingsWriteError::Step;
  const auto folder = file.parent_path();
  std::error_code ec;
  // Noted before anything is created, because both the locking and the permissions below depend on
  // the state at the start.
  const bool folder_there = std::filesystem::is_directory(folder, ec);

  // Declared outside the block so that the lock lasts until the function returns, past the write.
  std::optional<FileLock> lock;
  if (!make_folder || folder_there) {
    auto locked = FileLock::acquire(file);
    if (!locked.ok()) return AiSettingsWriteError{Step::lock, std::move(locked).error()};
    lock.emplace(std::move(locked).value());
  }

  std::optional<std::string> bytes;
  // With make_folder, a path that runs through a plain file also reads as none; once the edit
  // succeeds, making the folder reports the failure.
  if (auto read = read_ai_settings_bytes(file); read.ok()) {
    bytes = std::move(read).value();
  } else if (!(make_folder && read.error() == std::errc::not_a_directory)) {
    return AiSettingsWriteError{Step::read, read.error().message()};
  }

  auto text = edit(bytes);
  if (!text.ok()) return AiSettingsWriteError{Step::edit, std::move(text).error().reason};

  // Comes after the edit, so a refused edit leaves no new folder behind.
  if (make_folder) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return AiSettingsWriteError{Step::folder, ec.message()};
    // A folder that was already there keeps its permissions.
    if (!folder_there) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   ec);
    }
  }
  auto written = write_file_atomically(file, *text);
  if (!written.ok()) return AiSettingsWriteError{Step::write, std::move(written).error()};
  return {};
}

}  // namespace tessaravine
