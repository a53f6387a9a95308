#include "app/commands/import_export_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>

#include "app/bookmark_html/bookmark_html.h"
#include "app/commands/command_frame.h"
#include "app/shell/ui_thread.h"
#include "shared/db/bookmark_import.h"
#include "shared/db/bookmark_tree.h"
#include "shared/db/bookmarks.h"
#include "shared/db/sibling_order.h"
#include "shared/json/request_forms.h"
#include "shared/json/settings_forms.h"
#include "shared/util/atomic_file.h"
#include "shared/util/ids.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::app::commands {

namespace {

using Text = std::string;
using html::ParsedBookmark;

std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

struct ReadFailure {
  std::string reason;
};

// The whole file as UTF-8 text.
Result<std::string, ReadFailure> read_text_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadFailure{os_error_text(errno)};
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) text.reserve(static_cast<std::size_t>(info.st_size));
  char block[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      return ReadFailure{os_error_text(error)};
    }
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return ReadFailure{"stream did not contain valid UTF-8"};
  return text;
}

void emit_import_progress(const AppHandle& app, std::string stage, std::uint32_t current, std::uint32_t total,
                          std::optional<std::string> current_item) {
  app.emit_json("import-progress", json::to_text(ImportProgress{std::move(stage), current, total,
                                                                std::move(current_item)}));
}

// What one import counts, shared by every level of the insertion.
struct ImportRun {
  const AppHandle& app;
  db::Connection& conn;
  db::ImportWriter writer;
  std::string_view space_id;
  std::uint32_t total = 0;
  std::uint32_t bookmarks = 0;
  std::uint32_t folders = 0;
  std::uint32_t skipped = 0;
  std::uint32_t processed = 0;
};

// Writes one list (and, depth first, its folders' lists) under `parent`.
// Items take the places after the parent's current children: one look-up
// per list, then each row the next place.
Result<void, std::string> insert_imported_items(ImportRun& run, const std::vector<ParsedBookmark>& items,
                                                std::optional<std::string_view> parent, bool parent_is_new) {
  const std::string now = current_timestamp();
  std::optional<std::int32_t> first_place;
  bool looked_up = false;
  std::int32_t written = 0;
  for (std::size_t position = 0; position < items.size(); ++position) {
    const ParsedBookmark& item = items[position];
    if (!item.is_folder && !item.url) {
      ++run.skipped;
      ++run.processed;
      continue;
    }
    const std::string id = generate_id();
    if (!looked_up) {
      looked_up = true;
      if (parent_is_new) {
        first_place = 0;
      } else if (auto next = db::next_sort_order(run.conn, run.space_id, parent); next.ok()) {
        first_place = *next;
      }
    }
    std::int32_t sort_order = static_cast<std::int32_t>(position);
    if (first_place) {
      std::int64_t place = static_cast<std::int64_t>(*first_place) + written;
      sort_order = static_cast<std::int32_t>(std::min<std::int64_t>(place, std::numeric_limits<std::int32_t>::max()));
    }
    std::optional<std::string_view> url;
    if (item.url) url = *item.url;
    std::optional<std::string_view> icon;
    if (item.icon) icon = *item.icon;
    auto inserted = run.writer.insert({.id = id,
                                       .parent_id = parent,
                                       .title = item.title,
                                       .url = item.is_folder ? std::nullopt : url,
                                       .favicon = item.is_folder ? std::nullopt : icon,
                                       .add_date = item.add_date,
                                       .is_folder = item.is_folder,
                                       .sort_order = sort_order,
                                       .now = now,
                                       .space_id = run.space_id});
    if (!inserted.ok()) return inserted;
    ++written;
    if (item.is_folder) {
      ++run.folders;
      if (!item.children.empty()) {
        if (auto nested = insert_imported_items(run, item.children, std::string_view(id), true); !nested.ok()) {
          return nested;
        }
      }
    } else {
      ++run.bookmarks;
    }
    ++run.processed;
    if (run.processed == run.total || run.processed % 50 == 0) {
      emit_import_progress(run.app, "importing", run.processed, run.total, item.title);
    }
  }
  return {};
}

void rollback_quietly(db::Connection& conn) {
  try {
    conn.execute_batch("ROLLBACK");
  } catch (...) {
  }
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

Result<ImportResult> import_bookmarks_from_file(const AppHandle& app, DbState& state, const Text& file_path,
                                                const ImportOptions& options, const Text& space_id) {
  auto text = read_text_file(file_path);
  if (!text.ok()) return AppError::validation("Failed to read file: " + text.error().reason);

  return state.with([&](db::Connection& conn) -> Result<ImportResult> {
    const auto start = std::chrono::steady_clock::now();
    // The trace goes out in blocks; what is left is written when the import ends.
    html::TraceBuffer trace(STDOUT_FILENO);
    emit_import_progress(app, "parsing", 0, 0, std::nullopt);
    auto parsed = html::parse_bookmarks_html(*text, trace);
    if (!parsed.ok()) return AppError::database(parsed.error());
    auto [bookmark_count, folder_count] = html::count_parsed_items(*parsed);
    const std::uint32_t total = bookmark_count + folder_count;
    emit_import_progress(app, "parsing", total, total, "Parsing completed");

    conn.execute_batch("BEGIN TRANSACTION");
    ImportRun run{app, conn, db::ImportWriter(conn), space_id, total};
    Result<void, std::string> inserted;
    try {
      std::optional<std::string_view> target;
      if (options.target_folder_id) target = *options.target_folder_id;
      // Only a folder of this space takes the items.
      if (target) {
        if (auto checked = db::check_parent_folder(conn, *target, space_id); !checked.ok()) {
          inserted = checked.error().message;
        }
      }
      if (inserted.ok()) inserted = insert_imported_items(run, *parsed, target, false);
    } catch (...) {
      rollback_quietly(conn);
      throw;
    }

    if (!inserted.ok()) {
      rollback_quietly(conn);
      return ImportResult{false, 0, 0, 0, inserted.error(), elapsed_ms(start)};
    }
    try {
      conn.execute_batch("COMMIT");
    } catch (const db::Error& error) {
      rollback_quietly(conn);
      return AppError::from_db_error(error);
    }
    emit_import_progress(app, "importing", total, total, "Import completed");
    return ImportResult{true, run.bookmarks, run.folders, run.skipped, std::nullopt, elapsed_ms(start)};
  });
}

std::string default_export_name() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &utc);
  return fmt::format("bookmarks_{}.html", stamp);
}

CommandResult export_bookmarks(const AppHandle& app, DbState& state, const Text& space_id, const Text& space_name) {
  // The lock is held for the read only, never while the user chooses a file.
  auto tree = state.with([&](db::Connection& conn) { return db::build_bookmark_tree(conn, std::nullopt, space_id); });
  if (!tree.ok()) return command_error(tree.error());
  std::string text = html::generate_bookmarks_html(*tree);
  auto [bookmarks, folders] = html::count_export_items(*tree);

  const std::string title = fmt::format("导出 {} 空间的书签", space_name);
  const std::string default_name = default_export_name();
  const std::vector<platform::Ui::FileFilter> filters{{"HTML Files", {"html", "htm"}}};
  auto chosen = on_ui_thread(app, [&] { return app.ui().save_file_dialog(title, default_name, filters); });
  if (!chosen) return JsonText{};

  // A temporary file beside the target, renamed over it: a failed export
  // leaves no partial file.
  if (auto written = write_file_atomically(*chosen, text, 0644); !written.ok()) {
    return command_error(AppError::validation("Failed to write file: " + written.error()));
  }
  return JsonText::from_text(json::to_text(ExportResult{true, *chosen, bookmarks, folders}));
}

}  // namespace

void add_import_export_commands(CommandRegistry& registry) {
  registry.add(
      "select_import_file",
      [](const AppHandle& app, const nlohmann::json&) -> CommandResult {
        const std::vector<platform::Ui::FileFilter> filters{{"Bookmark HTML", {"html", "htm"}}};
        auto chosen = on_ui_thread(app, [&] { return app.ui().open_file_dialog("", filters); });
        if (!chosen) return JsonText{};
        return JsonText(nlohmann::json(*chosen));
      },
      Runs::task);
  add_app_db_command<Text, ImportOptions, Text>(registry, "import_bookmarks_from_file",
                                                {"filePath", "options", "spaceId"}, Runs::main,
                                                import_bookmarks_from_file);
  add_db_command<Text>(registry, "get_export_preview", {"spaceId"},
                       [](db::Connection& conn, const Text& space_id) -> Result<nlohmann::json> {
                         auto tree = db::build_bookmark_tree(conn, std::nullopt, space_id);
                         if (!tree.ok()) return tree.error();
                         auto [bookmarks, folders] = html::count_export_items(*tree);
                         // A value tree: keys in byte order.
                         return nlohmann::json{{"bookmarksCount", bookmarks}, {"foldersCount", folders}};
                       });
  registry.add(
      "export_bookmarks",
      [](const AppHandle& app, const nlohmann::json& args) -> CommandResult {
        auto db = managed_state<DbState>(app, "db", "export_bookmarks");
        if (!db) return command_error(std::move(db).error());
        auto values = read_args<Text, Text>(args, "export_bookmarks", {"spaceId", "spaceName"});
        if (!values) return command_error(std::move(values).error());
        return export_bookmarks(app, **db, std::get<0>(*values), std::get<1>(*values));
      },
      Runs::task);
}

}  // namespace tessaravine::app::commands
