#include "native-host/ai_settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "shared/ai/feature_defaults.h"
#include "shared/config/data_dir.h"
#include "shared/json/record.h"
#include "shared/json/settings_forms.h"
#include "shared/util/atomic_file.h"
#include "shared/util/file_lock.h"
#include "shared/util/text.h"

namespace tessaravine::json {

template <>
struct Record<host::AiConfigFile> {
  static constexpr std::string_view name = "AiConfigFile";
  static constexpr Field<host::AiConfigFile> fields[] = {
      field<&host::AiConfigFile::ai_config>("ai_config", kOmitWhenNone),
      field<&host::AiConfigFile::ai_tags_config>("ai_tags_config", kOmitWhenNone),
      field<&host::AiConfigFile::ai_summary_config>("ai_summary_config", kOmitWhenNone),
      field<&host::AiConfigFile::ai_folder_config>("ai_folder_config", kOmitWhenNone),
      field<&host::AiConfigFile::ai_title_config>("ai_title_config", kOmitWhenNone),
  };
};

}  // namespace tessaravine::json

namespace tessaravine::host {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Whole file as bytes. nullopt + empty error: no file there.
std::optional<std::string> read_whole(const std::filesystem::path& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = errno_text(errno);
    return std::nullopt;
  }
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno_text(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

template <class T, class Pick, class Default>
Result<T> read_section(Pick pick, Default fallback) {
  auto file = load_ai_settings_file();
  if (!file.ok()) return std::move(file).error();
  auto& section = pick(*file);
  if (section) return std::move(*section);
  return fallback();
}

template <class Put>
Result<void> write_section(Put put) {
  // The desktop app rewrites the same file: neither may write between the
  // other's read and its write. Without the folder there is no file to
  // share yet, and the save makes the folder.
  std::optional<FileLock> lock;
  if (auto path = ai_settings_path(); path && std::filesystem::is_directory(path->parent_path())) {
    auto locked = FileLock::acquire(*path);
    if (!locked.ok()) return AppError::validation("Failed to write config file: " + locked.error());
    lock.emplace(std::move(locked).value());
  }
  // A file that exists but can't be read or parsed is left alone: replacing
  // it with one section would lose the others.
  auto file = load_ai_settings_file();
  if (!file.ok()) return std::move(file).error();
  put(*file);
  return save_ai_settings_file(*file);
}

}  // namespace

std::optional<std::filesystem::path> ai_settings_path() {
  auto roaming = roaming_data_folder();
  if (!roaming) return std::nullopt;
  return *roaming / data_folder_name(false) / "ai_config.json";
}

AiConfig default_ai_config() { return ::tessaravine::default_ai_config(); }

Result<AiConfigFile, std::string> parse_ai_settings(std::string_view text) {
  return json::from_text_message<AiConfigFile>(text);
}

std::string serialize_ai_settings(const AiConfigFile& file) { return json::to_text(file, json::Style::pretty); }

Result<AiConfigFile> load_ai_settings_file() {
  auto path = ai_settings_path();
  if (!path) return AiConfigFile{};
  std::string error;
  auto text = read_whole(*path, error);
  if (!text) {
    if (error.empty()) return AiConfigFile{};
    return AppError::validation("Failed to read config file: " + error);
  }
  if (!is_valid_utf8(*text)) {
    return AppError::validation("Failed to read config file: stream did not contain valid UTF-8");
  }
  auto parsed = parse_ai_settings(*text);
  if (!parsed.ok()) return AppError::validation("Failed to parse config file: " + parsed.error());
  return std::move(*parsed);
}

Result<void> save_ai_settings_file(const AiConfigFile& file) {
  auto path = ai_settings_path();
  if (!path) return AppError::validation("Failed to create config dir: no application data folder");
  std::error_code ec;
  const auto dir = path->parent_path();
  const bool existed = std::filesystem::is_directory(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) return AppError::validation("Failed to create config dir: " + ec.message());
  if (!existed) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  }
  auto written = write_file_atomically(*path, serialize_ai_settings(file));
  if (!written.ok()) return AppError::validation("Failed to write config file: " + written.error());
  return {};
}

Result<AiConfig> read_ai_config() {
  return read_section<AiConfig>([](AiConfigFile& f) -> auto& { return f.ai_config; }, default_ai_config);
}
Result<AiTagsConfig> read_ai_tags_config() {
  return read_section<AiTagsConfig>([](AiConfigFile& f) -> auto& { return f.ai_tags_config; },
                                    [] { return default_ai_tags_config(); });
}
Result<AiSummaryConfig> read_ai_summary_config() {
  return read_section<AiSummaryConfig>([](AiConfigFile& f) -> auto& { return f.ai_summary_config; },
                                       [] { return default_ai_summary_config(); });
}
Result<AiFolderConfig> read_ai_folder_config() {
  return read_section<AiFolderConfig>([](AiConfigFile& f) -> auto& { return f.ai_folder_config; },
                                      [] { return default_ai_folder_config(); });
}
Result<AiTitleConfig> read_ai_title_config() {
  return read_section<AiTitleConfig>([](AiConfigFile& f) -> auto& { return f.ai_title_config; },
                                     [] { return default_ai_title_config(); });
}

Result<void> write_ai_tags_config(const AiTagsConfig& config) {
  return write_section([&](AiConfigFile& f) { f.ai_tags_config = config; });
}
Result<void> write_ai_summary_config(const AiSummaryConfig& config) {
  return write_section([&](AiConfigFile& f) { f.ai_summary_config = config; });
}
Result<void> write_ai_folder_config(const AiFolderConfig& config) {
  return write_section([&](AiConfigFile& f) { f.ai_folder_config = config; });
}

}  // namespace tessaravine::host
