/*
 * Turns rows of the bookmarks table into Bookmark records, creates new rows and flips the
 * favourite flag. Lists run from a statement through collect_bookmarks, then attach_tags adds the
 * tags; a single row and its tags come from read_with_tags. create_bookmark checks the request and
 * passes it to insert_bookmark, which writes without repeating those checks, so a direct caller
 * must have checked the space and the parent itself. Nothing is kept between calls except what is
 * in the database.
 */
#include "shared/db/bookmarks.h"

#include <fmt/format.h>

#include "shared/db/guard.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/sibling_order.h"
#include "shared/util/text.h"
#include "shared/db/tags.h"
#include "shared/util/debug_log.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

namespace tessaravine::db {
namespace {

constexpr std::string_view kBookmarkNotFound = "Bookmark not found";

// Where the columns of a bookmark row stand in one statement's result. A
// missing column is remembered and reported when its field is read, exactly
// as a read by name would report it.
class BookmarkColumns {
 public:
  // Looks up the position of each name once, from any row of the statement. The positions hold
  // only for rows of that same statement, since another may order its columns differently.
  explicit BookmarkColumns(const Row& row)
      : id_(find(row, "id")),
        parent_id_(find(row, "parent_id")),
        title_(find(row, "title")),
        url_(find(row, "url")),
        description_(find(row, "description")),
        favicon_(find(row, "favicon")),
        screenshot_(find(row, "screenshot")),
        chrome_id_(find(row, "chrome_id")),
        add_date_(find(row, "add_date")),
        is_folder_(find(row, "is_folder")),
        is_favorite_(find(row, "is_favorite")),
        sort_order_(find(row, "sort_order")),
        created_at_(find(row, "created_at")),
        updated_at_(find(row, "updated_at")) {}

  Bookmark read(const Row& row) const {
    Bookmark b;
    read_into(row, b);
    return b;
  }

  // Fills a fresh record where it stands: read into a list, it is not moved
  // once more.
  void read_into(const Row& row, Bookmark& b) const {
    // The tags are not part of the row, so they stay as they are in b. A failure part way leaves b
    // half filled, and outside the two try blocks it reaches the caller as an Error.
    text(row, id_, "id", b.id);
    text(row, parent_id_, "parent_id", b.parent_id);
    text(row, title_, "title", b.title);
    text(row, url_, "url", b.url);
    text(row, description_, "description", b.description);
    text(row, favicon_, "favicon", b.favicon);
    // Older statements and files may lack the screenshot and favourite
    // columns: they read as absent and false.
    try {
      // The catch takes every Error, so a screenshot of the wrong type also reads as absent
      // instead of failing the whole row.
      text(row, screenshot_, "screenshot", b.screenshot);
    } catch (const Error&) {
      b.screenshot.reset();
    }
    text(row, chrome_id_, "chrome_id", b.chrome_id);
    b.add_date = get<std::optional<std::int64_t>>(row, add_date_, "add_date");
    // Only the value 1 means a folder; any other number reads as false.
    b.is_folder = get<int>(row, is_folder_, "is_folder") == 1;
    try {
      b.is_favorite = get<int>(row, is_favorite_, "is_favorite") == 1;
    } catch (const Error&) {
      b.is_favorite = false;
    }
    b.sort_order = get<int>(row, sort_order_, "sort_order");
    text(row, created_at_, "created_at", b.created_at);
    text(row, updated_at_, "updated_at", b.updated_at);
  }

 private:
  // Returns -1 for a missing column in place of throwing, so that building the object succeeds and
  // the failure surfaces only when that field is read. This is what lets the two optional columns
  // be missing.
  static int find(const Row& row, std::string_view name) {
    try {
      return row.column_index(name);
    } catch (const Error&) {
      return -1;
    }
  }
  template <class T>
  static T get(const Row& row, int index, std::string_view name) {
    if (index < 0) return row.get<T>(name);  // throws the missing-column error
    return row.get<T>(index);
  }
  // Reads straight into the field of the record instead of through a temporary. With a negative
  // index the first line must throw, because -1 is no position that the second line could use.
  template <class Text>
  static void text(const Row& row, int index, std::string_view name, Text& out) {
    if (index < 0) row.get<Text>(name);  // throws the missing-column error
    row.read_into(index, out);
  }

  int id_, parent_id_, title_, url_, description_, favicon_, screenshot_, chrome_id_, add_date_, is_folder_,
      is_favorite_, sort_order_, created_at_, updated_at_;
};

// The switch has no default; a value outside the listed kinds falls through to "Unknown".
const char* kind_name(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::Engine:
      return "Engine";
    case Error::Kind::NoRows:
      return "NoRows";
    case Error::Kind::InvalidColumn:
      return "InvalidColumn";
    case Error::Kind::InvalidType:
      return "InvalidType";
    case Error::Kind::OutOfRange:
      return "OutOfRange";
    case Error::Kind::InvalidParameter:
      return "InvalidParameter";
  }
  return "Unknown";
}

// The database layer's failure as trace lines show it: its kind, the
// engine's result code and the message.
std::string diagnostic(const Error& error) {
  // The doubled braces print as single ones, so a line starts like "DbError { kind: NoRows, code:
  // ".
  return fmt::format("DbError {{ kind: {}, code: {}, message: {} }}", kind_name(error.kind()), error.engine_code(),
                     debug_quoted(error.what()));
}

// The parent checks of a new or moved row; `traced` writes the trace line
// of creation for a parent that does not exist.
Result<void> check_parent(Connection& conn, std::string_view parent_id, std::string_view space_id, bool traced) {
  // Existence is asked first because bookmark_is_folder answers every failure with "Bookmark not
  // found", while a missing parent must be reported as "Parent folder not found".
  auto exists = bookmark_exists(conn, parent_id);
  if (!exists) return exists.error();
  if (!*exists) {
    if (traced) debug_log(fmt::format("[create_bookmark] 错误: parent_id '{}' 不存在", parent_id));
    return AppError::not_found("Parent folder not found");
  }
  auto is_folder = bookmark_is_folder(conn, parent_id);
  if (!is_folder) return is_folder.error();
  if (!*is_folder) return AppError::validation("Parent must be a folder");
  return guard([&]() -> Result<void> {
    auto parent_space =
        conn.query_scalar<std::optional<std::string>>("SELECT space_id FROM bookmarks WHERE id = ?1", parent_id);
    // The space is read as an optional: a parent whose space_id is NULL equals no space and is
    // refused like one from another space.
    if (parent_space != space_id) return AppError::validation("Parent must be a folder");
    return {};
  });
}

// Takes over the statement and reads it to its end before the tags are looked up on the same
// connection. A failed tag look-up fails the whole list; rows are not returned without their tags.
Result<std::vector<Bookmark>> list_with_tags(Connection& conn, Statement stmt) {
  auto bookmarks = guard([&]() -> Result<std::vector<Bookmark>> { return collect_bookmarks(stmt); });
  if (!bookmarks) return bookmarks;
  if (auto tagged = attach_tags(conn, *bookmarks); !tagged) return tagged.error();
  return bookmarks;
}

Result<Bookmark> read_with_tags(Connection& conn, std::string_view id) {
  auto bookmark = guard([&]() -> Result<Bookmark> {
    return conn.query("SELECT * FROM bookmarks WHERE id = ?1", id).one(bookmark_from_row);
  });
  if (!bookmark) return bookmark;
  auto tags = get_tags_for_bookmark(conn, id);
  if (!tags) return tags.error();
  bookmark->tags = std::move(*tags);
  return bookmark;
}

}  // namespace

Bookmark bookmark_from_row(const Row& row) { return BookmarkColumns(row).read(row); }

// The empty function turns batching off, so the rows come back only as the result.
std::vector<Bookmark> collect_bookmarks(Statement& stmt) { return collect_bookmarks(stmt, {}); }

std::vector<Bookmark> collect_bookmarks(Statement& stmt, const std::function<void(std::span<const Bookmark>)>& batch,
                                        std::size_t expected) {
  // With 600 rows the batches are 256 and 256 inside the loop and 88 after it. With exactly 512
  // the last call is skipped, as nothing is left to hand over.
  constexpr std::size_t kBatch = 256;
  std::vector<Bookmark> out;
  // When `expected` covers the row count, the vector never reallocates and the records keep their
  // addresses while later rows are read. A number that is too low only costs moves, but those
  // invalidate spans handed out earlier.
  out.reserve(expected);
  std::optional<BookmarkColumns> columns;
  std::size_t handed = 0;
  while (stmt.step()) {
    Row row = stmt.row();
    // The columns are found on the first row, so an empty result looks up none and a missing
    // column goes unnoticed there.
    if (!columns) columns.emplace(row);
    columns->read_into(row, out.emplace_back());
    if (batch && out.size() - handed == kBatch) {
      // `handed` counts the records already passed on, so each batch starts where the one before
      // ended and no record is handed over twice.
      batch(std::span<const Bookmark>(out).subspan(handed));
      handed = out.size();
    }
  }
  if (batch && out.size() > handed) batch(std::span<const Bookmark>(out).subspan(handed));
  return out;
}

Result<void> attach_tags(Connection& conn, std::vector<Bookmark>& bookmarks) {
  auto tags = tag_refs_of(conn, bookmarks);
  if (!tags) return tags.error();
  // Tags are matched to bookmarks by position, so the list must keep its order between the look-up
  // and this loop. When the look-up fails, no bookmark has been changed.
  for (std::size_t i = 0; i < bookmarks.size(); ++i) bookmarks[i].tags = tags->copy_of(i);
  return {};
}

Result<bool> bookmark_exists(Connection& conn, std::string_view id) {
  return guard(
      [&]() -> Result<bool> { return conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE id = ?1", id) > 0; });
}

// Every Error becomes NOT_FOUND, a failing database included; a caller that must tell the two
// apart asks bookmark_exists first.
Result<bool> bookmark_is_folder(Connection& conn, std::string_view id) {
  try {
    return conn.query_scalar<int>("SELECT is_folder FROM bookmarks WHERE id = ?1", id) == 1;
  } catch (const Error&) {
    return AppError::not_found(kBookmarkNotFound);
  }
}

Result<void> check_parent_folder(Connection& conn, std::string_view parent_id, std::string_view space_id) {
  return check_parent(conn, parent_id, space_id, false);
}

Result<Bookmark> create_bookmark(Connection& conn, std::string_view space_id, const CreateBookmarkRequest& request) {
  debug_log(fmt::format("[create_bookmark] 开始: space_id={}, parent_id={}, tags={}", space_id,
                        debug_optional(request.parent_id), debug_optional(request.tags)));

  // These two tests look at whether a URL is present, not at its text: an empty string counts as a
  // URL, so it passes for a bookmark and is refused for a folder.
  if (!request.is_folder && !request.url) return AppError::validation("Bookmark must have a URL");
  if (request.is_folder && request.url) return AppError::validation("Folder cannot have a URL");

  bool space_exists = count_or_zero(conn, "SELECT COUNT(*) FROM spaces WHERE id = ?1", space_id) > 0;
  debug_log(fmt::format("[create_bookmark] space_id '{}' 存在: {}", space_id, space_exists ? "true" : "false"));
  // Checked ahead of the parent, so a request with both an unknown space and an unknown parent
  // gets the error about the space.
  if (!space_exists) {
    debug_log(fmt::format("[create_bookmark] 错误: space_id '{}' 不存在", space_id));
    return AppError::validation(fmt::format("space_id '{}' 不存在于 spaces 表中", space_id));
  }

  if (request.parent_id) {
    if (auto parent = check_parent(conn, *request.parent_id, space_id, true); !parent) return parent.error();
  }

  return insert_bookmark(conn, space_id, request);
}

Result<Bookmark> insert_bookmark(Connection& conn, std::string_view space_id, const CreateBookmarkRequest& request) {
  // One timestamp serves created_at and updated_at, through ?13 used twice, so a new row has both
  // equal.
  std::string now = current_timestamp();
  std::string id = generate_id();
  std::vector<std::string> tag_names = request.tags.value_or(std::vector<std::string>{});

  // The row, its tag links and the read-back are one unit: a failure or a
  // crash never leaves a row without its tags, and an error reply always
  // means nothing was stored, so a retry makes no duplicate.
  return in_one_transaction<Bookmark>(
      conn,
      [&]() -> Result<Bookmark> {
        // A given sort order is used as it is, even if a sibling already has it. Without one the
        // next position is asked for, and 0 stands if that look-up fails.
        std::int32_t sort_order = 0;
        if (request.sort_order) {
          sort_order = *request.sort_order;
        } else if (auto next = next_sort_order(conn, space_id, request.parent_id)) {
          sort_order = *next;
        }

        debug_log(fmt::format("[create_bookmark] 准备插入书签: id={}", id));
        try {
          // is_favorite is not in the column list, so a new row gets the column's default.
          conn.execute(
              "INSERT INTO bookmarks ( id, parent_id, title, url, description, favicon, screenshot, chrome_id, "
              "add_date, is_folder, sort_order, space_id, created_at, updated_at ) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)",
              id, request.parent_id, request.title, request.url, request.description, request.favicon,
              request.screenshot, request.chrome_id, request.add_date, request.is_folder ? 1 : 0, sort_order, space_id,
              now);
        } catch (const Error& error) {
          // Caught here so that the trace still has the kind and engine code, before the error is
          // turned into an AppError.
          debug_log(fmt::format("[create_bookmark] 书签插入失败: {}", diagnostic(error)));
          return AppError::from_db_error(error);
        }
        debug_log("[create_bookmark] 书签插入成功");
        debug_log(fmt::format("[create_bookmark] 开始同步标签: {}", debug_list(tag_names)));

        // Runs after the insert because the tag links refer to the new row's id. Returning the
        // error from inside the function is what makes the transaction undo the row as well.
        if (auto synced = sync_bookmark_tags(conn, id, tag_names, space_id); !synced) {
          debug_log(fmt::format("[create_bookmark] 标签同步失败: {}", synced.error().debug()));
          return synced.error();
        }
        debug_log("[create_bookmark] 标签同步完成");

        return read_with_tags(conn, id);
      },
      "BEGIN IMMEDIATE");
}

std::optional<std::string> bookmark_space(Connection& conn, std::string_view id) {
  try {
    // Two optionals are nested here: the outer one is empty when there is no row, the inner one
    // when the column is NULL. value_or folds both into one empty result.
    return conn.query("SELECT space_id FROM bookmarks WHERE id = ?1", id)
        .optional([](const Row& row) { return row.get<std::optional<std::string>>(0); })
        .value_or(std::nullopt);
  } catch (const Error&) {
    return std::nullopt;
  }
}

Result<Bookmark> toggle_favorite(Connection& conn, std::string_view id) {
  // An UPDATE that matches no row is no error in SQL, so a missing id has to be found out
  // beforehand.
  auto exists = bookmark_exists(conn, id);
  if (!exists) return exists.error();
  if (!*exists) return AppError::not_found(kBookmarkNotFound);
  std::string now = current_timestamp();
  auto flipped = guard([&]() -> Result<void> {
    // The database does the flip itself, 0 to 1 and 1 to 0, with no value read first and written
    // back. updated_at changes too, which puts a newly marked bookmark at the front of
    // get_favorite_bookmarks.
    conn.execute("UPDATE bookmarks SET is_favorite = 1 - is_favorite, updated_at = ?1 WHERE id = ?2", now, id);
    return {};
  });
  if (!flipped) return flipped.error();
  return read_with_tags(conn, id);
}

Result<std::vector<Bookmark>> get_favorite_bookmarks(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    // rowid settles the order of rows with equal timestamps, so repeated calls list them alike.
    return list_with_tags(conn, conn.query("SELECT * FROM bookmarks WHERE is_favorite = 1 AND is_folder = 0 AND "
                                           "space_id = ?1 ORDER BY updated_at DESC, rowid DESC",
                                           space_id));
  });
}

Result<std::vector<Bookmark>> get_recent_bookmarks(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    return list_with_tags(
        conn, conn.query("SELECT * FROM bookmarks WHERE is_folder = 0 AND space_id = ?1 ORDER BY created_at DESC, "
                         "rowid DESC LIMIT 100",
                         space_id));
  });
}

Result<std::vector<Bookmark>> get_bookmarks_by_tag(Connection& conn, std::string_view tag_name,
                                                   std::string_view space_id) {
  std::string_view name = trim_white_space(tag_name);
  return guard([&]() -> Result<std::vector<Bookmark>> {
    // The tag is resolved to its id within this space first. That separates an unknown tag, which
    // is an error, from a known tag that nothing carries, which gives an empty list.
    auto tag_id = conn.query("SELECT id FROM tags WHERE name = ?1 COLLATE NOCASE AND space_id = ?2", name, space_id)
                      .optional([](const Row& row) { return row.get<std::string>(0); });
    if (!tag_id) return AppError::not_found("标签不存在");
    // The space is tested on the bookmark as well, so a link to a row of another space is left
    // out. There is no is_folder condition, unlike in the two lists above.
    return list_with_tags(conn, conn.query("SELECT b.* FROM bookmarks b INNER JOIN bookmark_tags bt ON b.id = "
                                           "bt.bookmark_id WHERE bt.tag_id = ?1 AND b.space_id = ?2 ORDER BY "
                                           "b.updated_at DESC, b.rowid DESC",
                                           *tag_id, space_id));
  });
}

}  // namespace tessaravine::db
