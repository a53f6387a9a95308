#include "shared/db/open.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "shared/db/db_key.h"
#include "shared/db/write_ahead_log.h"
#include "shared/util/text.h"

namespace tessaravine {
namespace {

// A plain file name (not ":memory:", not a "file:" URI, not empty).
bool is_plain_file(const std::string& name) {
  return !name.empty() && name != ":memory:" && name.rfind("file:", 0) != 0;
}

// Creates a missing database file empty with mode 0600, so the engine (which
// gives its journal and WAL files the database file's mode) never makes a
// world-readable file. Any failure is left for the engine's open to report.
void create_private_file(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

void apply_database_key(db::Connection& conn) {
  const std::string_view key = db::database_key();
  std::string statement;
  statement.reserve(key.size() * 2 + 20);  // one buffer, so no stray copies of the key are left behind
  statement = "PRAGMA key = '";
  for (char c : key) {
    statement += c;
    if (c == '\'') statement += '\'';
  }
  statement += "';";
  try {
    conn.execute_batch(statement);
  } catch (...) {
    explicit_bzero(statement.data(), statement.size());
    throw;
  }
  explicit_bzero(statement.data(), statement.size());
}

namespace {

// The connection with the key applied; closed when that fails.
db::Connection keyed(db::Connection conn) {
  try {
    apply_database_key(conn);
  } catch (...) {
    conn.close();
    throw;
  }
  return conn;
}

}  // namespace

Result<db::Connection, db::Error> open_encrypted_db(const std::filesystem::path& path) {
  try {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos)
      return db::Error(db::Error::Kind::InvalidParameter, 0, "nul byte found in provided data");
    if (!is_valid_utf8(name)) return db::Error(db::Error::Kind::InvalidParameter, 0, "Could not convert path to UTF-8");
    if (is_plain_file(name)) create_private_file(name);
    db::Connection conn = keyed(db::Connection::open(name));
    db::limit_log_size(conn);
    return conn;
  } catch (const db::Error& error) {
    return error;
  }
}

Result<db::Connection, db::Error> open_encrypted_db_read_only(const std::filesystem::path& path) {
  try {
    std::string name = path.native();
    if (!is_valid_utf8(name)) return db::Error(db::Error::Kind::InvalidParameter, 0, "Could not convert path to UTF-8");
    // A name that looks like a URI is still a plain file.
    if (name.rfind("file:", 0) == 0) name = "./" + name;
    return keyed(db::Connection::open_read_only(name));
  } catch (const db::Error& error) {
    return error;
  }
}

}  // namespace tessaravine
