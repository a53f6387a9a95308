#include "app/commands/import_export_commands.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

#include "app/bookmark_html/bookmark_html.h"
#include "app/commands/command_frame.h"
#include "app/commands/dialog_titles.h"
#include "app/core/ui_thread.h"
#include "shared/db/bookmark_import.h"
#include "shared/db/bookmark_tree.h"
#include "shared/db/bookmarks.h"
#include "shared/db/search.h"
#include "shared/db/sibling_order.h"
#include "shared/json/request_forms.h"
#include "shared/json/settings_forms.h"
#include "shared/util/atomic_file.h"
#include "shared/util/ids.h"
#include "shared/util/os_error.h"
#include "shared/util/text.h"
#include "shared/util/time.h"
#include "shared/util/unique_fd.h"

namespace tessaravine::app::commands {

namespace {

using Text = std::string;
using html::ParsedBookmark;

// Asks for large pages under a big buffer about to be filled: a page fault
// per 4 KiB costs more than the copy itself. Only the aligned middle can
// have them; a refusal changes nothing.
void advise_large_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kLargePage = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

Result<std::string, ImportReadFailure> read_import_file(const std::string& path, const std::function<void()>& after_block) {
  // What is no regular file is not even opened (opening a device can do
  // something); what is opened is checked again.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    return ImportReadFailure{S_ISDIR(named.st_mode) ? OsError{EISDIR}.numbered_text() : "not a regular file"};
  }
  // Without blocking: opening a FIFO for reading would wait for a writer.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return ImportReadFailure{OsError::last().numbered_text()};
  const int fd = file.get();
  struct stat before {};
  if (::fstat(fd, &before) != 0) return ImportReadFailure{OsError::last().numbered_text()};
  if (S_ISDIR(before.st_mode)) return ImportReadFailure{OsError{EISDIR}.numbered_text()};
  if (!S_ISREG(before.st_mode)) return ImportReadFailure{"not a regular file"};
  if (static_cast<std::uint64_t>(before.st_size) > kMaxImportBytes) {
    return ImportReadFailure{fmt::format("the file is larger than {} MiB", kMaxImportBytes >> 20)};
  }
  const auto size = static_cast<std::size_t>(before.st_size);
  std::string text;
  // One byte more than the file holds, so that a file grown since is seen.
  text.resize(size + 1);
  advise_large_pages(text.data(), text.size());
  std::size_t filled = 0;
  const auto changed = [] { return ImportReadFailure{"the file changed while it was read"}; };
  for (;;) {
    const std::size_t want = std::min<std::size_t>(text.size() - filled, std::size_t{1} << 24);
    ssize_t got = ::read(fd, text.data() + filled, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ImportReadFailure{OsError::last().numbered_text()};
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (after_block) after_block();
    if (filled > size) return changed();
  }
  struct stat after {};
  if (filled != size || ::fstat(fd, &after) != 0 || after.st_size != before.st_size ||
      after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    return changed();
  }
  text.resize(size);
  if (!is_valid_utf8(text)) return ImportReadFailure{"stream did not contain valid UTF-8"};
  return text;
}

namespace {

void emit_import_progress(const AppHandle& app, std::string stage, std::uint32_t current, std::uint32_t total,
                          std::optional<std::string> current_item) {
  // Long titles are shortened for the window; what is stored is unchanged.
  if (current_item) current_item = html::shortened(*current_item);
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
  db::LogWriteBehind log{conn};
  std::uint32_t written = 0;
};

void note_progress(ImportRun& run, std::string_view title) {
  if (run.processed == run.total || run.processed % 50 == 0) {
    emit_import_progress(run.app, "importing", run.processed, run.total, std::string(title));
  }
}

// One list being written under `parent`. Items take the places after the
// parent's current children: one look-up per list, then each row the next
// place.
struct ListWriter {
  std::optional<std::string_view> parent;
  bool parent_is_new = false;
  std::string now = current_timestamp();
  std::optional<std::int32_t> first_place;
  bool looked_up = false;
  std::int32_t written = 0;
};

Result<void, std::string> insert_imported_items(ImportRun& run, const std::vector<ParsedBookmark>& items,
                                                std::optional<std::string_view> parent, bool parent_is_new);

// Writes one item at `position` of its list (and, depth first, a folder's list).
Result<void, std::string> insert_imported_item(ImportRun& run, ListWriter& list, const ParsedBookmark& item,
                                               std::size_t position) {
  if (!item.is_folder && !item.url) {
    ++run.skipped;
    ++run.processed;
    return {};
  }
  std::string id;
  {
    id = generate_id();
    if (!list.looked_up) {
      list.looked_up = true;
      if (list.parent_is_new) {
        list.first_place = 0;
      } else if (auto next = db::next_sort_order(run.conn, run.space_id, list.parent); next.ok()) {
        list.first_place = *next;
      }
    }
    std::int32_t sort_order = static_cast<std::int32_t>(position);
    if (list.first_place) {
      std::int64_t place = static_cast<std::int64_t>(*list.first_place) + list.written;
      sort_order =
          static_cast<std::int32_t>(std::min<std::int64_t>(place, std::numeric_limits<std::int32_t>::max()));
    }
    std::optional<std::string_view> url;
    if (item.url) url = *item.url;
    std::optional<std::string_view> icon;
    if (item.icon) icon = *item.icon;
    auto inserted = run.writer.insert({.id = id,
                                       .parent_id = list.parent,
                                       .title = item.title,
                                       .url = item.is_folder ? std::nullopt : url,
                                       .favicon = item.is_folder ? std::nullopt : icon,
                                       .add_date = item.add_date,
                                       .is_folder = item.is_folder,
                                       .sort_order = sort_order,
                                       .now = list.now,
                                       .space_id = run.space_id});
    if (!inserted.ok()) return inserted;
    ++list.written;
    if (++run.written % 512 == 0) run.log.nudge();
  }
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
  note_progress(run, item.title);
  return {};
}

Result<void, std::string> insert_imported_items(ImportRun& run, const std::vector<ParsedBookmark>& items,
                                                std::optional<std::string_view> parent, bool parent_is_new) {
  ListWriter list{.parent = parent, .parent_is_new = parent_is_new};
  for (std::size_t position = 0; position < items.size(); ++position) {
    if (auto inserted = insert_imported_item(run, list, items[position], position); !inserted.ok()) return inserted;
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
  auto text = read_import_file(file_path);
  if (!text.ok()) return AppError::validation("Failed to read file: " + text.error().reason);

  const auto start = std::chrono::steady_clock::now();
  emit_import_progress(app, "parsing", 0, 0, std::nullopt);
  // The parse holds no lock: the app's other work on the database goes on
  // while a large file is read. The trace goes out in blocks.
  std::vector<ParsedBookmark> items;
  {
    html::TraceBuffer trace(STDOUT_FILENO);
    auto parsed = html::parse_bookmarks_html(*text, trace);
    if (!parsed.ok()) return AppError::database(parsed.error());
    items = std::move(parsed).value();
  }
  const std::size_t file_bytes = text->size();
  *text = std::string();
  auto [bookmarks, folders] = html::count_parsed_items(items);
  const std::uint32_t total = bookmarks + folders;
  emit_import_progress(app, "parsing", total, total, "Parsing completed");

  return state.with([&](db::Connection& conn) -> Result<ImportResult> {
    db::ImportCacheScope cache(conn, file_bytes);
    // Prepared before the transaction opens, so a failure here leaves none open.
    ImportRun run{app, conn, db::ImportWriter(conn), space_id};
    run.total = total;
    // Copying the import's pages into the database file is left to a
    // background thread.
    db::DeferredCheckpoint checkpoint(conn);
    std::optional<std::string_view> target;
    if (options.target_folder_id) target = *options.target_folder_id;
    // The write lock from the start: the checks below read, and another
    // program's write committed between them and the first row would
    // otherwise fail the import.
    conn.execute_batch("BEGIN IMMEDIATE");
    Result<void, std::string> inserted;
    try {
      // Only a folder of this space takes the items.
      if (target) {
        if (auto checked = db::check_parent_folder(conn, *target, space_id); !checked.ok()) {
          inserted = checked.error().message;
        }
      }
      if (inserted.ok()) {
        db::DeferredIndexes indexes(conn, total);
        inserted = insert_imported_items(run, items, target, false);
        if (inserted.ok()) {
          indexes.rebuild();
          // The first search after the import reads the index, not its rows.
          db::index_written_rows(conn);
        }
      }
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
    checkpoint.committed();
    emit_import_progress(app, "importing", total, total, "Import completed");
    return ImportResult{true, run.bookmarks, run.folders, run.skipped, std::nullopt, elapsed_ms(start)};
  });
}

}  // namespace

Result<void, ExportWriteFailure> write_export_file(const std::string& path, std::string_view text) {
  struct stat existing {};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  if (replacing) {
    if (S_ISDIR(existing.st_mode)) return ExportWriteFailure{OsError{EISDIR}.numbered_text()};
    if (!S_ISREG(existing.st_mode)) return ExportWriteFailure{"not a regular file"};
    // Read-only even for a user whom the system would let write it.
    if (::access(path.c_str(), W_OK) != 0) return ExportWriteFailure{OsError::last().numbered_text()};
    if ((existing.st_mode & 0222) == 0) return ExportWriteFailure{OsError{EACCES}.numbered_text()};
  }
  // A file replaced keeps its permissions; a new one gets the user's umask.
  const NewFileMode mode = replacing ? NewFileMode{existing.st_mode & 07777u, true} : NewFileMode{0666, false};
  if (auto replaced = replace_file(path, text, mode); !replaced) {
    return ExportWriteFailure{replaced.error().numbered_text()};
  }
  return {};
}

namespace {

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
  auto tree = state.read([&](db::Connection& conn) { return db::build_bookmark_tree(conn, std::nullopt, space_id); });
  if (!tree.ok()) return command_error(tree.error());
  std::string text = html::generate_bookmarks_html(*tree);
  auto [bookmarks, folders] = html::count_export_items(*tree);

  const std::string title = fmt::format("导出 {} 空间的书签", space_name);
  const std::string default_name = default_export_name();
  const std::vector<platform::Ui::FileFilter> filters{{"HTML Files", {"html", "htm"}}};
  auto chosen = on_ui_thread(app, [&] { return app.ui().save_file_dialog(title, default_name, filters); });
  if (!chosen) return JsonText{};

  if (auto written = write_export_file(*chosen, text); !written.ok()) {
    return command_error(AppError::validation("Failed to write file: " + written.error().reason));
  }
  return JsonText::from_text(json::to_text(ExportResult{true, *chosen, bookmarks, folders}));
}

}  // namespace

void add_import_export_commands(CommandRegistry& registry) {
  registry.add(
      "select_import_file",
      [](const AppHandle& app, const nlohmann::json&) -> CommandResult {
        const std::vector<platform::Ui::FileFilter> filters{{"Bookmark HTML", {"html", "htm"}}};
        const std::string title = kImportFileTitle.in_language_of(app);
        auto chosen = on_ui_thread(app, [&] { return app.ui().open_file_dialog(title, filters); });
        if (!chosen) return JsonText{};
        return JsonText(nlohmann::json(*chosen));
      },
      Runs::task);
  // Reading, parsing and storing run on a worker: the window goes on
  // answering and shows the progress events as they come.
  add_app_db_command<Text, ImportOptions, Text>(registry, "import_bookmarks_from_file",
                                                {"filePath", "options", "spaceId"}, Runs::task,
                                                import_bookmarks_from_file);
  add_db_read_command<Text>(registry, "get_export_preview", {"spaceId"},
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
