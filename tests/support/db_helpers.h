/*
 * Opens databases and renders query results and schemas as lines of text, so that tests can
 * compare them as plain string vectors. schema_signature runs its catalogue queries through rows,
 * and reuses the names found in one result to build the next query. The helpers keep no state of
 * their own; they work on the caller's Connection.
 */
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/db/open.h"
#include "shared/db/schema.h"

namespace tv_test {

using tessaravine::db::Connection;
using tessaravine::db::Row;

// Turns a failed open into an exception, so callers get a usable connection or none.
inline Connection open_keyed(const std::filesystem::path& path) {
  auto conn = tessaravine::open_encrypted_db(path);
  if (!conn.ok()) throw std::runtime_error(conn.error().what());
  return std::move(conn).value();
}

// Every column of every row of a query, as "a|b|c" lines.
inline std::vector<std::string> rows(Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  std::vector<std::string> out;
  while (stmt.step()) {
    Row row = stmt.row();
    std::string line;
    // The loop has no column count and reads until get reports InvalidColumn. A row of 1, NULL and
    // 'x' becomes "1|NULL|x".
    for (int i = 0;; ++i) {
      try {
        auto value = row.get<tessaravine::db::Value>(i);
        if (i) line += '|';
        if (std::holds_alternative<std::nullptr_t>(value)) line += "NULL";
        else if (auto* n = std::get_if<std::int64_t>(&value)) line += std::to_string(*n);
        else if (auto* d = std::get_if<double>(&value)) line += std::to_string(*d);
        else line += std::get<std::string>(value);
      } catch (const tessaravine::db::Error& error) {
        // Other errors are real failures and must reach the test instead of ending the row early.
        if (error.kind() != tessaravine::db::Error::Kind::InvalidColumn) throw;
        break;  // past the last column
      }
    }
    out.push_back(line);
  }
  return out;
}

// The schema as a comparable text: tables with their columns (by name, so
// column order does not matter), foreign keys and indexes with their key
// columns, collations, uniqueness and definitions.
inline std::vector<std::string> schema_signature(Connection& conn) {
  std::vector<std::string> out;
  for (const std::string& table :
       rows(conn, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
    out.push_back("table " + table);
    for (auto& column : rows(conn, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table +
                                       "') ORDER BY name"))
      out.push_back("  column " + column);
    for (auto& key : rows(conn, "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('" + table +
                                    "') ORDER BY \"from\""))
      out.push_back("  foreign key " + key);
    // Origin 'c' keeps indexes made by CREATE INDEX and drops those SQLite builds for UNIQUE and
    // PRIMARY KEY constraints.
    for (auto& index : rows(conn, "SELECT name, \"unique\", partial FROM pragma_index_list('" + table +
                                      "') WHERE origin = 'c' ORDER BY name")) {
      // The row reads name|unique|partial, so "idx_a|1|0" yields "idx_a".
      std::string name = index.substr(0, index.find('|'));
      out.push_back("  index " + index);
      // key = 1 leaves out auxiliary columns such as the rowid; seqno keeps the key order, which
      // matters in an index.
      for (auto& key :
           rows(conn, "SELECT name, coll FROM pragma_index_xinfo('" + name + "') WHERE key = 1 ORDER BY seqno"))
        out.push_back("    key " + key);
      for (auto& sql : rows(conn, "SELECT sql FROM sqlite_master WHERE type='index' AND name='" + name + "'"))
        out.push_back("    sql " + sql);
    }
  }
  return out;
}

}  // namespace tv_test
