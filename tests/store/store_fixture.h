#pragma once

// A fresh database with the full schema for every test, and small helpers
// to build trees of bookmarks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/db/bookmarks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/sqlite.h"
#include "shared/db/spaces.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {

// Checks that a result failed with the code and message.
#define EXPECT_APP_ERROR(expr, want_code, want_message)       \
  do {                                                        \
    auto&& result_ = (expr);                                  \
    ASSERT_FALSE(result_.ok()) << "expected " << (want_code); \
    EXPECT_EQ(result_.error().code, (want_code));             \
    EXPECT_EQ(result_.error().message, (want_message));       \
  } while (0)

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_encrypted_db(dir_ / "tessaravine.db");
    ASSERT_TRUE(opened.ok()) << opened.error().what();
    conn_.emplace(std::move(opened).value());
    auto ready = init_schema(*conn_);
    ASSERT_TRUE(ready.ok()) << ready.error().what();
    auto space = db::get_default_space(*conn_);
    ASSERT_TRUE(space.ok());
    space_ = space->id;
  }

  db::Connection& conn() { return *conn_; }
  // The folder that holds the database file "tessaravine.db".
  const TempDir& dir() const { return dir_; }
  const std::string& space() const { return space_; }

  // A new bookmark (or folder) in the space; fails the test when refused.
  std::string add(const std::string& title, std::optional<std::string> parent = std::nullopt,
                  std::optional<std::vector<std::string>> tags = std::nullopt, bool folder = false,
                  std::optional<std::string> space_id = std::nullopt) {
    CreateBookmarkRequest request;
    request.parent_id = std::move(parent);
    request.title = title;
    if (!folder) request.url = "https://example.com/" + title;
    request.tags = std::move(tags);
    request.is_folder = folder;
    auto created = db::create_bookmark(conn(), space_id.value_or(space_), request);
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().display());
    return created.ok() ? created->id : std::string();
  }
  std::string folder(const std::string& title, std::optional<std::string> parent = std::nullopt,
                     std::optional<std::string> space_id = std::nullopt) {
    return add(title, std::move(parent), std::nullopt, true, std::move(space_id));
  }

  std::string other_space(const std::string& name = "Other") {
    auto created = db::create_space(conn(), CreateSpaceRequest{name, std::nullopt, std::nullopt});
    EXPECT_TRUE(created.ok());
    return created.ok() ? created->id : std::string();
  }

  template <class T, class... P>
  T scalar(std::string_view sql, const P&... params) {
    return conn().query_scalar<T>(sql, params...);
  }

  // Sort orders of the rows, in the order of the ids given.
  std::vector<int> sort_orders(const std::vector<std::string>& ids) {
    std::vector<int> out;
    for (const auto& id : ids) out.push_back(scalar<int>("SELECT sort_order FROM bookmarks WHERE id = ?1", id));
    return out;
  }

  void set_updated_at(const std::string& id, const std::string& time) {
    conn().execute("UPDATE bookmarks SET updated_at = ?1 WHERE id = ?2", time, id);
  }

 private:
  TempDir dir_;
  std::optional<db::Connection> conn_;
  std::string space_;
};

}  // namespace tessaravine::testing
