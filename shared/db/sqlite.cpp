/*
 * Runs SQL through the SQLite C API and reports failures as thrown Errors. A Connection opens the
 * handle and prepares statements, a Statement binds parameters and steps, and a Row reads the
 * columns of the row its statement stands on, checking the index and stored type before it
 * converts. Connection and Statement share the statement cache: a cached statement leaves the map
 * while in use and its destructor hands it back, so it must not outlive its connection. SharedRead
 * builds on these to hold several connections at one state of a file.
 */
#include "shared/db/sqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace tessaravine::db {
namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

// Prefers the connection's own message and extended code, which say more than rc does. Both
// describe the latest failed call on the handle, so this must run before another call on it.
[[noreturn]] void throw_engine(sqlite3* db, int rc) {
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw Error::engine(db ? sqlite3_extended_errcode(db) : rc, message ? message : sqlite3_errstr(rc));
}

std::string column_label(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_column_name(stmt, index);
  return name ? name : "";
}

[[noreturn]] void throw_type(sqlite3_stmt* stmt, int index, int type) {
  throw Error(
      Error::Kind::InvalidType, 0,
      fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type), index, column_label(stmt, index)));
}

// SQLite leaves reads outside the column range undefined, so the read helpers check first. With
// three columns, 0 to 2 pass and 3 throws.
void check_index(sqlite3_stmt* stmt, int index) {
  if (index < 0 || index >= sqlite3_column_count(stmt))
    throw Error(Error::Kind::InvalidColumn, 0, fmt::format("Invalid column index: {}", index));
}

std::int64_t read_integer(sqlite3_stmt* stmt, int index) {
  check_index(stmt, index);
  int type = sqlite3_column_type(stmt, index);
  // Without this test SQLite would convert silently: NULL would read as 0 and the text "12" as 12.
  if (type != SQLITE_INTEGER) throw_type(stmt, index, type);
  return sqlite3_column_int64(stmt, index);
}

// A text column's bytes, valid until the statement steps on.
std::string_view text_view(sqlite3_stmt* stmt, int index) {
  check_index(stmt, index);
  // The type has to be asked for before the text, since SQLite no longer defines it once a read
  // has converted the value.
  int type = sqlite3_column_type(stmt, index);
  if (type != SQLITE_TEXT) throw_type(stmt, index, type);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  // The byte count is taken after the text call, so it measures the UTF-8 form. Passing it
  // explicitly keeps text that contains NUL characters whole.
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))};
}

std::string read_text(sqlite3_stmt* stmt, int index) { return std::string(text_view(stmt, index)); }

}  // namespace

// ---- Row ------------------------------------------------------------------

int Row::column_index(std::string_view name) const {
  // Scans the columns from the left, ignoring ASCII case, so the first one wins when a join yields
  // the same name twice.
  int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(stmt_, i);
    // The lengths must agree first because the comparison covers just name.size() characters: "id"
    // would otherwise match a column called "id_old".
    if (column && name.size() == std::strlen(column) &&
        sqlite3_strnicmp(column, name.data(), static_cast<int>(name.size())) == 0)
      return i;
  }
  throw Error(Error::Kind::InvalidColumn, 0, fmt::format("Invalid column name: {}", name));
}

bool Row::is_null(int index) const {
  check_index(stmt_, index);
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

void Row::read_into(int index, std::string& out) const { out.assign(text_view(stmt_, index)); }

void Row::read_into(int index, std::optional<std::string>& out) const {
  if (is_null(index)) {
    out.reset();
    return;
  }
  out.emplace(text_view(stmt_, index));
}

template <>
std::int64_t Row::get<std::int64_t>(int index) const {
  return read_integer(stmt_, index);
}

template <>
int Row::get<int>(int index) const {
  std::int64_t value = read_integer(stmt_, index);
  // Compared while still 64 bits wide: 2147483648 throws here instead of turning negative in the
  // cast below.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw Error(Error::Kind::OutOfRange, 0, fmt::format("Integer {} out of range at index {}", value, index));
  return static_cast<int>(value);
}

template <>
bool Row::get<bool>(int index) const {
  return read_integer(stmt_, index) != 0;
}

template <>
double Row::get<double>(int index) const {
  check_index(stmt_, index);
  int type = sqlite3_column_type(stmt_, index);
  // Integers pass as well, so a stored 3 reads as 3.0; text, blobs and NULL throw.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) throw_type(stmt_, index, type);
  return sqlite3_column_double(stmt_, index);
}

template <>
std::string Row::get<std::string>(int index) const {
  return read_text(stmt_, index);
}

template <>
std::string_view Row::get<std::string_view>(int index) const {
  return text_view(stmt_, index);
}

template <>
std::optional<std::string> Row::get<std::optional<std::string>>(int index) const {
  if (is_null(index)) return std::nullopt;
  return read_text(stmt_, index);
}

template <>
std::optional<std::int64_t> Row::get<std::optional<std::int64_t>>(int index) const {
  if (is_null(index)) return std::nullopt;
  return read_integer(stmt_, index);
}

template <>
std::optional<int> Row::get<std::optional<int>>(int index) const {
  if (is_null(index)) return std::nullopt;
  // Goes through get<int> rather than read_integer to keep the range check.
  return get<int>(index);
}

template <>
std::optional<bool> Row::get<std::optional<bool>>(int index) const {
  if (is_null(index)) return std::nullopt;
  return get<bool>(index);
}

template <>
std::optional<double> Row::get<std::optional<double>>(int index) const {
  if (is_null(index)) return std::nullopt;
  return get<double>(index);
}

template <>
Value Row::get<Value>(int index) const {
  check_index(stmt_, index);
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt_, index);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_NULL:
      return nullptr;
    // Text and blobs both become a byte string, so the caller can't tell them apart afterwards.
    // SQLite returns a null pointer for an empty blob, which std::string must not be given, hence
    // the "" in its place.
    default: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
      return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    }
  }
}

// ---- Statement --------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), cache_(other.cache_), key_(std::move(other.key_)) {
  // The moved-from object must give up the handle, or both destructors would cache or finalize it.
  other.stmt_ = nullptr;
}

// A cached statement is reset and stripped of its parameters before it goes back, so the next
// borrower starts at the first row with no old values. When two copies of the same SQL were out,
// the first to return takes the cache slot and the second is finalized.
Statement::~Statement() {
  if (!stmt_) return;
  if (cache_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    auto [it, inserted] = cache_->entries.try_emplace(std::move(key_), stmt_);
    if (inserted) return;
  }
  sqlite3_finalize(stmt_);
}

void Statement::fail(int rc) const { throw_engine(db_, rc); }

void Statement::check_parameter_count(int given) const {
  // SQLite counts up to the highest parameter number, so a statement that uses ?1 twice wants one
  // value. A parameter left unbound would read as NULL without an error, which this check
  // prevents.
  int wanted = sqlite3_bind_parameter_count(stmt_);
  if (given != wanted)
    throw Error(Error::Kind::InvalidParameter, 0,
                fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given, wanted));
}

void Statement::bind(int index, std::nullptr_t) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(rc);
}
void Statement::bind(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}
void Statement::bind(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}
void Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller may pass a
  // temporary.
  if (int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      rc != SQLITE_OK)
    fail(rc);
}
void Statement::bind_borrowed(int index, std::string_view value) {
  if (int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
      rc != SQLITE_OK)
    fail(rc);
}
void Statement::bind(int index, const Value& value) {
  // The type held by the variant picks the bind overload, so a nullptr binds NULL and a
  // std::string goes in as text.
  std::visit([&](const auto& v) { bind(index, v); }, value);
}

Statement& Statement::bind_values(const std::vector<Value>& params) {
  check_parameter_count(static_cast<int>(params.size()));
  // Vector positions start at 0 and parameters at 1: params[0] fills ?1.
  for (std::size_t i = 0; i < params.size(); ++i) bind(static_cast<int>(i) + 1, params[i]);
  return *this;
}

// False means the rows have run out and nothing else; a lock that outlasts the busy timeout, like
// other errors, throws.
bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

// Steps to the end even if rows come back, because a statement takes full effect only once it is
// done. The count is that of the connection's latest INSERT, UPDATE or DELETE, so after a CREATE
// TABLE it still belongs to an earlier statement.
int Statement::execute() {
  while (step()) {
  }
  return sqlite3_changes(db_);
}

// Resetting alone would keep the parameters, so they are cleared separately. The result of
// sqlite3_reset repeats the error of the last step, which step() has already thrown.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// ---- Connection -------------------------------------------------------------

Connection Connection::open_with_flags(const std::string& path, int flags) {
  // c_str() would end at the first NUL, so such a path would open a different, shorter one.
  if (path.find('\0') != std::string::npos)
    throw Error(Error::Kind::InvalidParameter, 0, "nul byte found in provided data");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. Its message and code are copied
    // out before the close, which frees them; closing a null handle does nothing.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close(db);
    throw Error::engine(code, message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(kBusyTimeout.count()));
  return Connection(db);
}

Connection Connection::open(const std::string& path) {
  return open_with_flags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

// Without the create flag a missing file is an error here, where open() would make a new one.
Connection Connection::open_read_only(const std::string& path) {
  return open_with_flags(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

Connection::Connection(Connection&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_)) {
  other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old statements and handle must be released before the members are overwritten, as
    // nothing else refers to them.
    close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::clear_cache() noexcept {
  // A moved-from connection has no cache left, yet its destructor still comes through here.
  if (!cache_) return;
  for (auto& [sql, stmt] : cache_->entries) sqlite3_finalize(stmt);
  cache_->entries.clear();
}

// Cached statements are finalized before the handle goes. If others are still alive,
// sqlite3_close_v2 puts off the real close until the last of them is finalized. Clearing db_ makes
// a second call harmless.
void Connection::close() noexcept {
  clear_cache();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminating NUL, which a string_view doesn't promise.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  // The batch stops at its first failing statement; those before it keep their effect, so a BEGIN
  // that already ran stays open. The message is SQLite's allocation and is freed once copied.
  if (rc != SQLITE_OK) {
    std::string what = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error::engine(sqlite3_extended_errcode(db_), what);
  }
}

// Compiles just the first statement in the text, as the position where SQLite stopped is not asked
// for; execute_batch is the one for several.
Statement Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) throw_engine(db_, rc);
  return Statement(db_, stmt);
}

Statement Connection::prepare_cached(std::string_view sql) {
  // A cached statement is lent out whole, so the same SQL used twice at once
  // simply prepares a second copy.
  std::string key(sql);
  if (auto it = cache_->entries.find(key); it != cache_->entries.end()) {
    sqlite3_stmt* stmt = it->second;
    cache_->entries.erase(it);
    return Statement(db_, stmt, cache_.get(), std::move(key));
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) throw_engine(db_, rc);
  // The new statement is not in the map yet: it gets there when its destructor runs, under this
  // key.
  return Statement(db_, stmt, cache_.get(), std::move(key));
}

void Connection::set_busy_timeout(std::chrono::milliseconds wait) {
  sqlite3_busy_timeout(db_, static_cast<int>(wait.count()));
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
// Asks the engine instead of keeping a flag, because SQLite can roll a transaction back by itself
// after some errors.
bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }
// Empty for a closed connection, and for an in-memory database, which has no file.
std::string Connection::path() const {
  const char* file = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
  return file ? file : "";
}

// ---- SharedRead -------------------------------------------------------------

namespace {

void end_quietly(Connection* conn) noexcept {
  if (!conn || !conn->in_transaction()) return;
  try {
    conn->execute_batch("COMMIT");
  } catch (...) {
    // A read transaction has nothing to keep.
  }
}

}  // namespace

SharedRead::~SharedRead() { end(); }

void SharedRead::end() noexcept {
  // Ends in reverse order of opening, so the first connection keeps its state until the others are
  // done. The emptied list makes a repeated call do nothing and lets begin() be used again.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) end_quietly(*it);
  open_.clear();
}

bool SharedRead::begin(Connection& first, std::span<Connection* const> others) {
  // All conditions are checked before a transaction is started, so a refusal here leaves every
  // connection as it was. The same connection can't serve as first and other, since BEGIN doesn't
  // nest.
  if (!open_.empty() || !first.raw() || first.in_transaction()) return false;
  for (Connection* other : others)
    if (other == nullptr || !other->raw() || other->in_transaction() || other == &first) return false;
  bool same = true;
  try {
    // A read transaction starts with the first read.
    constexpr std::string_view kRead = "SELECT 1 FROM sqlite_master LIMIT 1";
    constexpr std::string_view kBeginRead = "BEGIN; SELECT 1 FROM sqlite_master LIMIT 1";
    first.execute_batch(kBeginRead);
    open_.push_back(&first);
    sqlite3_snapshot* snapshot = nullptr;
    if (sqlite3_snapshot_get(first.raw(), "main", &snapshot) == SQLITE_OK) {
      // Freed however the loop ends.
      const std::unique_ptr<sqlite3_snapshot, decltype(&sqlite3_snapshot_free)> held(snapshot, sqlite3_snapshot_free);
      for (Connection* other : others) {
        // A state can only be opened once the connection has its log open,
        // which its first read does.
        other->execute_batch(kRead);
        // A plain BEGIN reads nothing yet, which leaves the state open for the snapshot below to
        // set.
        other->execute_batch("BEGIN");
        open_.push_back(other);
        if (sqlite3_snapshot_open(other->raw(), "main", snapshot) != SQLITE_OK) {
          same = false;
          break;
        }
      }
    } else {
      // No state of the log to share: the first reads the file alone (its
      // log empty, or no log at all), which stays unchanged while it reads.
      // Another sees the same when it finds no log either; a write since
      // would have left some.
      for (Connection* other : others) {
        other->execute_batch(kBeginRead);
        open_.push_back(other);
        if (sqlite3_snapshot_get(other->raw(), "main", &snapshot) == SQLITE_OK) {
          // This snapshot served only to test for a log, and the holder in the other branch
          // doesn't cover it.
          sqlite3_snapshot_free(snapshot);
          same = false;
          break;
        }
      }
    }
  } catch (const Error&) {
    // An engine error counts as "can't be done" and is not passed on; the transactions recorded so
    // far are ended below.
    same = false;
  }
  if (same) return true;
  end();
  return false;
}

}  // namespace tessaravine::db
