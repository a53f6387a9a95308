#pragma once

// A thin layer over the database engine: a connection, prepared statements
// with numbered parameters, and columns read by name with typed reads that
// fail with the layer's own texts. Failures throw db::Error; store operations
// turn them into AppError at their boundary (see shared/db/guard.h).
// A Connection and its statements belong to one thread at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "shared/db/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessaravine::db {

// A dynamically typed parameter, for statements built with a variable
// number of placeholders (chunked IN lists).
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Statement;

// Prepared statements kept per connection, keyed by their SQL text.
struct StatementCache {
  std::unordered_map<std::string, sqlite3_stmt*> entries;
};

// One column of the current row, read by type. NULL only reads into
// std::optional; integers are range-checked; text never reads as a number.
// A std::string_view of a text column stays valid until the statement steps
// or is reset.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int column_index(std::string_view name) const;
  template <class T>
  T get(std::string_view name) const {
    return get<T>(column_index(name));
  }
  template <class T>
  T get(int index) const;
  bool is_null(int index) const;
  // As get<std::string> and get<std::optional<std::string>>, checking the
  // column once and filling `out` where it stands: for reading many rows.
  void read_into(int index, std::string& out) const;
  void read_into(int index, std::optional<std::string>& out) const;

 private:
  sqlite3_stmt* stmt_;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache = nullptr, std::string key = {})
      : db_(db), stmt_(stmt), cache_(cache), key_(std::move(key)) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  void bind(int index, std::nullptr_t);
  void bind(int index, std::int64_t value);
  void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
  void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  void bind(int index, double value);
  void bind(int index, std::string_view value);
  void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
  void bind(int index, const char* value) { bind(index, std::string_view(value)); }
  void bind(int index, const Value& value);
  template <class T>
  void bind(int index, const std::optional<T>& value) {
    if (value) bind(index, *value);
    else bind(index, nullptr);
  }
  // Text the engine reads in place instead of copying: it must stay
  // unchanged until the statement is next reset. For rows written in bulk.
  void bind_borrowed(int index, std::string_view value);
  void bind_borrowed(int index, std::optional<std::string_view> value) {
    if (value) bind_borrowed(index, *value);
    else bind(index, nullptr);
  }

  template <class... P>
  Statement& bind_all(const P&... params) {
    check_parameter_count(sizeof...(P));
    int index = 0;
    (bind(++index, params), ...);
    return *this;
  }
  Statement& bind_values(const std::vector<Value>& params);

  // Advances to the next row; false when done.
  bool step();
  Row row() const { return Row(stmt_); }
  // Runs a statement that returns no rows; the number of changed rows.
  int execute();
  void reset();

  // Collects every row through `map`.
  template <class F>
  auto collect(F&& map) -> std::vector<decltype(map(std::declval<const Row&>()))> {
    std::vector<decltype(map(std::declval<const Row&>()))> out;
    while (step()) out.push_back(map(row()));
    return out;
  }
  // Exactly one row through `map`; Error::no_rows() when there is none.
  template <class F>
  auto one(F&& map) -> decltype(map(std::declval<const Row&>())) {
    if (!step()) throw Error::no_rows();
    return map(row());
  }
  template <class F>
  auto optional(F&& map) -> std::optional<decltype(map(std::declval<const Row&>()))> {
    if (!step()) return std::nullopt;
    return map(row());
  }

 private:
  void check_parameter_count(int given) const;
  [[noreturn]] void fail(int rc) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_;  // where to hand the statement back, if anywhere
  std::string key_;
};

// How long a statement that meets a lock another connection holds retries
// before it fails with "database is locked".
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

class Connection {
 public:
  // Opens (creating when missing) read-write, URI names allowed, no
  // per-connection mutex, extended result codes, kBusyTimeout.
  static Connection open(const std::string& path);
  static Connection open_read_only(const std::string& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements without parameters.
  void execute_batch(std::string_view sql);
  // Runs one statement with parameters; the number of changed rows.
  template <class... P>
  int execute(std::string_view sql, const P&... params) {
    return prepare_cached(sql).bind_all(params...).execute();
  }
  Statement prepare(std::string_view sql);
  // A statement kept prepared on this connection, reset when released.
  Statement prepare_cached(std::string_view sql);

  template <class... P>
  Statement query(std::string_view sql, const P&... params) {
    Statement stmt = prepare_cached(sql);
    stmt.bind_all(params...);
    return stmt;
  }
  // The first column of exactly one row.
  template <class T, class... P>
  T query_scalar(std::string_view sql, const P&... params) {
    return query(sql, params...).one([](const Row& r) { return r.get<T>(0); });
  }

  // How long a statement retries a lock another connection holds.
  void set_busy_timeout(std::chrono::milliseconds wait);

  std::int64_t last_insert_rowid() const;
  int changes() const;
  bool in_transaction() const;
  std::string path() const;
  sqlite3* raw() const { return db_; }
  void close() noexcept;

 private:
  explicit Connection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>()) {}
  static Connection open_with_flags(const std::string& path, int flags);
  void clear_cache() noexcept;

  sqlite3* db_ = nullptr;
  // On the heap so statements keep a stable pointer when the connection moves.
  std::unique_ptr<StatementCache> cache_;
};

// For its lifetime, a statement on the connection that meets a lock another
// connection holds retries for up to `wait` instead of kBusyTimeout: for a
// change that must outwait another program's long write rather than fail.
class LongBusyWait {
 public:
  LongBusyWait(Connection& conn, std::chrono::milliseconds wait) : conn_(conn) { conn_.set_busy_timeout(wait); }
  ~LongBusyWait() { conn_.set_busy_timeout(kBusyTimeout); }
  LongBusyWait(const LongBusyWait&) = delete;
  LongBusyWait& operator=(const LongBusyWait&) = delete;

 private:
  Connection& conn_;
};

// Read transactions on several connections to one file that see the same
// state of it, so threads can read at once with no write in between. All
// are ended when this goes. Needs the file in WAL mode.
class SharedRead {
 public:
  SharedRead() = default;
  SharedRead(const SharedRead&) = delete;
  SharedRead& operator=(const SharedRead&) = delete;
  ~SharedRead();

  // Starts a read transaction on `first` and one on each of `others` at the
  // same state; false, with nothing left open, when that can't be done (one
  // inside a transaction already, no WAL, another file).
  bool begin(Connection& first, std::span<Connection* const> others);
  bool begin(Connection& first, Connection& second) {
    Connection* const others[] = {&second};
    return begin(first, others);
  }

 private:
  void end() noexcept;

  std::vector<Connection*> open_;  // the first, then the others
};

// Runs `body` inside a transaction opened with `begin_sql` ("BEGIN",
// "BEGIN TRANSACTION", "BEGIN EXCLUSIVE"). A failing BEGIN is reported with
// nothing else done; a failing body is rolled back (a failing ROLLBACK is
// ignored) and its first error rethrown; a failing COMMIT is reported, and
// rolled back when the connection is still inside the transaction.
template <class F>
auto with_transaction(Connection& conn, std::string_view begin_sql, F&& body) -> decltype(body()) {
  conn.execute_batch(begin_sql);
  auto rollback_quietly = [&conn]() noexcept {
    try {
      conn.execute_batch("ROLLBACK");
    } catch (...) {
    }
  };
  auto commit = [&conn, &rollback_quietly]() {
    try {
      conn.execute_batch("COMMIT");
    } catch (...) {
      if (conn.in_transaction()) rollback_quietly();
      throw;
    }
  };
  if constexpr (std::is_void_v<decltype(body())>) {
    try {
      body();
    } catch (...) {
      rollback_quietly();
      throw;
    }
    commit();
  } else {
    std::optional<decltype(body())> result;
    try {
      result.emplace(body());
    } catch (...) {
      rollback_quietly();
      throw;
    }
    commit();
    return std::move(*result);
  }
}

// Runs `body` inside a savepoint of the transaction that is already open:
// released when the body succeeds, rolled back to (and released) when it
// throws, the error rethrown. The enclosing transaction stays open either way.
template <class F>
auto with_savepoint(Connection& conn, F&& body) -> decltype(body()) {
  conn.execute_batch("SAVEPOINT tv_step");
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      conn.execute_batch("RELEASE tv_step");
    } else {
      auto result = body();
      conn.execute_batch("RELEASE tv_step");
      return result;
    }
  } catch (...) {
    try {
      conn.execute_batch("ROLLBACK TO tv_step; RELEASE tv_step");
    } catch (...) {
    }
    throw;
  }
}

}  // namespace tessaravine::db
