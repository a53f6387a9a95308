#include "app/commands/import_export_commands.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "app/bookmark_html/bookmark_html.h"
#include "app/commands/command_frame.h"
#include "app/core/ui_thread.h"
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

// Asks for large pages under a big buffer about to be filled: a page fault
// per 4 KiB costs more than the copy itself. Only the aligned middle can
// have them; a refusal changes nothing.
void advise_large_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kLargePage = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.reserve(static_cast<std::size_t>(info.st_size));
    advise_large_pages(text.data(), text.capacity());
  }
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

// Top-level items handed from the thread reading the file to the one
// storing them, in file order, then how the reading ended.
class ItemQueue {
 public:
  void push(ParsedBookmark&& item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  // `total` counts the bookmarks and folders of every item pushed.
  void finish(Result<void, std::string> outcome, std::uint32_t total, std::exception_ptr thrown) {
    {
      std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
      total_ = total;
      thrown_ = std::move(thrown);
      finished_.store(true, std::memory_order_release);
    }
    ready_.notify_one();
  }

  // The next item, once there is one; none when reading has ended and every
  // item has been taken.
  std::optional<ParsedBookmark> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || finished_.load(std::memory_order_relaxed); });
    if (items_.empty()) return std::nullopt;
    std::optional<ParsedBookmark> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  // Whether reading has ended; the rest is read only after that.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  const Result<void, std::string>& outcome() const { return outcome_; }
  std::uint32_t total() const { return total_; }
  const std::exception_ptr& thrown() const { return thrown_; }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ParsedBookmark> items_;
  std::atomic<bool> finished_{false};
  Result<void, std::string> outcome_;
  std::uint32_t total_ = 0;
  std::exception_ptr thrown_;
};

// What a pass over the items does: store their rows and count them; store
// the rows of guessed items only; count items whose rows a guess stored.
enum class Pass { store, guess, count };

// What one import counts, shared by every level of the insertion.
struct ImportRun {
  const AppHandle& app;
  db::Connection& conn;
  db::ImportWriter writer;
  std::string_view space_id;
  const ItemQueue& queue;
  // Known once the whole file has been read. Until then progress is held
  // back, so that "Parsing completed" still comes first.
  std::optional<std::uint32_t> total;
  std::vector<std::pair<std::uint32_t, std::string_view>> held;
  std::pair<std::uint32_t, std::string_view> latest{0, {}};
  // The top-level items taken so far (held titles point into them).
  std::deque<ParsedBookmark> taken;
  std::uint32_t bookmarks = 0;
  std::uint32_t folders = 0;
  std::uint32_t skipped = 0;
  std::uint32_t processed = 0;
  Pass pass = Pass::store;
  db::LogWriteBehind log{conn};
  std::uint32_t written = 0;
};

bool progress_due(std::uint32_t processed, std::uint32_t total) { return processed == total || processed % 50 == 0; }

// Once the file has been read whole: "Parsing completed", then the progress
// held back until now.
void learn_total(ImportRun& run) {
  if (run.total || !run.queue.finished() || !run.queue.outcome().ok()) return;
  const std::uint32_t total = run.queue.total();
  run.total = total;
  emit_import_progress(run.app, "parsing", total, total, "Parsing completed");
  for (const auto& [processed, title] : run.held) {
    emit_import_progress(run.app, "importing", processed, total, std::string(title));
  }
  const auto& [processed, title] = run.latest;
  if (processed == total && processed % 50 != 0) {
    emit_import_progress(run.app, "importing", processed, total, std::string(title));
  }
  run.held.clear();
}

void note_progress(ImportRun& run, std::string_view title) {
  learn_total(run);
  if (run.total) {
    if (progress_due(run.processed, *run.total)) {
      emit_import_progress(run.app, "importing", run.processed, *run.total, std::string(title));
    }
    return;
  }
  if (run.processed % 50 == 0) run.held.emplace_back(run.processed, title);
  run.latest = {run.processed, title};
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

// Writes one item at `position` of its list (and, depth first, a folder's
// list), or only counts it, as the run's pass says.
Result<void, std::string> insert_imported_item(ImportRun& run, ListWriter& list, const ParsedBookmark& item,
                                               std::size_t position) {
  const bool counting = run.pass != Pass::guess;
  const bool writing = run.pass != Pass::count;
  if (!item.is_folder && !item.url) {
    if (counting) {
      ++run.skipped;
      ++run.processed;
    }
    return {};
  }
  std::string id;
  if (writing) {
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
    if (counting) ++run.folders;
    if (!item.children.empty()) {
      if (auto nested = insert_imported_items(run, item.children, std::string_view(id), true); !nested.ok()) {
        return nested;
      }
    }
  } else if (counting) {
    ++run.bookmarks;
  }
  if (counting) {
    ++run.processed;
    note_progress(run, item.title);
  }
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

// Joins the reading thread on every way out of the import.
struct JoinOnExit {
  std::thread& thread;
  ~JoinOnExit() {
    if (thread.joinable()) thread.join();
  }
};

Result<ImportResult> import_bookmarks_from_file(const AppHandle& app, DbState& state, const Text& file_path,
                                                const ImportOptions& options, const Text& space_id) {
  auto text = read_text_file(file_path);
  if (!text.ok()) return AppError::validation("Failed to read file: " + text.error().reason);

  return state.with([&](db::Connection& conn) -> Result<ImportResult> {
    const auto start = std::chrono::steady_clock::now();
    emit_import_progress(app, "parsing", 0, 0, std::nullopt);
    // The file is read on a thread of its own while this one stores each
    // top-level item as soon as it is complete. Only that thread writes the
    // trace; only this one uses the database and sends events.
    ItemQueue queue;
    std::thread reader([&] {
      // The trace goes out in blocks; what is left is written when the reading ends.
      html::TraceBuffer trace(STDOUT_FILENO);
      std::uint32_t total = 0;
      Result<void, std::string> outcome;
      std::exception_ptr thrown;
      try {
        outcome = html::read_bookmarks_html(*text, trace, [&](ParsedBookmark&& item) {
          auto [bookmarks, folders] = html::count_parsed_items(item);
          total += bookmarks + folders;
          queue.push(std::move(item));
        });
      } catch (...) {
        thrown = std::current_exception();
      }
      queue.finish(std::move(outcome), total, std::move(thrown));
    });
    JoinOnExit join{reader};
    auto reading_failure = [&]() -> std::optional<AppError> {
      if (reader.joinable()) reader.join();
      if (queue.thrown()) std::rethrow_exception(queue.thrown());
      if (!queue.outcome().ok()) return AppError::database(queue.outcome().error());
      return std::nullopt;
    };

    db::ImportCacheScope cache(conn, text->size());
    // Prepared before the transaction opens, so a failure here leaves none open.
    ImportRun run{app, conn, db::ImportWriter(conn), space_id, queue};
    // Copying the import's pages into the database file is left to a
    // background thread.
    db::DeferredCheckpoint checkpoint(conn);
    std::optional<std::string_view> target;
    if (options.target_folder_id) target = *options.target_folder_id;
    ListWriter top{.parent = target, .parent_is_new = false};
    Result<void, std::string> inserted;
    bool in_transaction = false;
    // Opens the transaction, or throws with none open.
    auto begin = [&] {
      conn.execute_batch("BEGIN TRANSACTION");
      try {
        // Only a folder of this space takes the items.
        if (target) {
          if (auto checked = db::check_parent_folder(conn, *target, space_id); !checked.ok()) {
            inserted = checked.error().message;
          }
        }
      } catch (...) {
        rollback_quietly(conn);
        throw;
      }
      in_transaction = true;
    };

    // Building the document takes about as long as storing its rows. So
    // while the reading thread builds it, this one stores the rows of the
    // items a quick look at the text guesses, and only counts them once the
    // items read are known to be the same; otherwise it goes back to before
    // the guess and stores what was read.
    std::vector<ParsedBookmark> guessed;
    bool guess_failed = false;
    {
      // The guess runs on a thread of its own too, so this one only stores.
      ItemQueue guesses;
      std::atomic<bool> enough{false};
      std::thread guesser([&] {
        try {
          html::guess_bookmarks_html(*text, [&](ParsedBookmark&& item) {
            if (enough.load(std::memory_order_relaxed)) return false;
            guesses.push(std::move(item));
            return true;
          });
        } catch (...) {
          // A guess that fails is only a shorter one.
        }
        guesses.finish({}, 0, nullptr);
      });
      struct StopOnExit {
        std::atomic<bool>& enough;
        std::thread& thread;
        ~StopOnExit() {
          enough = true;
          thread.join();
        }
      } stop{enough, guesser};
      try {
        run.pass = Pass::guess;
        while (std::optional<ParsedBookmark> item = guesses.pop()) {
          if (!in_transaction) {
            try {
              begin();
            } catch (const db::Error&) {
              break;  // met again below, after the reading's own failure
            }
          }
          if (!inserted.ok()) break;
          if (!insert_imported_item(run, top, *item, guessed.size()).ok()) {
            guess_failed = true;
            break;
          }
          guessed.push_back(std::move(*item));
        }
        run.pass = Pass::store;
      } catch (...) {
        if (in_transaction) rollback_quietly(conn);
        throw;
      }
    }

    std::optional<ParsedBookmark> next = queue.pop();
    if (!in_transaction) {
      // A file that fails before its first item is refused before anything is written.
      if (!next) {
        if (auto failure = reading_failure()) return *failure;
      }
      begin();
    }
    std::optional<AppError> failure;
    try {
      std::size_t position = 0;
      if (!guessed.empty() || guess_failed) {
        bool same = !guess_failed;
        for (; same && position < guessed.size(); ++position) {
          if (!next || *next != guessed[position]) {
            same = false;
            break;
          }
          run.taken.emplace_back(std::move(*next));
          next = queue.pop();
        }
        if (same) {
          run.pass = Pass::count;
          ListWriter counted;
          for (std::size_t i = 0; i < position; ++i) (void)insert_imported_item(run, counted, run.taken[i], i);
          run.pass = Pass::store;
        } else {
          conn.execute_batch("ROLLBACK");
          in_transaction = false;
          inserted = {};
          top = ListWriter{.parent = target, .parent_is_new = false};
          begin();
          for (std::size_t i = 0; i < position && inserted.ok(); ++i) {
            inserted = insert_imported_item(run, top, run.taken[i], i);
          }
        }
        guessed = {};
      }
      for (; inserted.ok() && next; ++position) {
        const ParsedBookmark& item = run.taken.emplace_back(std::move(*next));
        inserted = insert_imported_item(run, top, item, position);
        if (inserted.ok()) next = queue.pop();
      }
      // A file that fails part way changes nothing either, whatever was stored of it.
      failure = reading_failure();
      if (!failure) learn_total(run);
    } catch (...) {
      rollback_quietly(conn);
      throw;
    }
    if (failure) {
      rollback_quietly(conn);
      return *failure;
    }
    const std::uint32_t total = *run.total;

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
