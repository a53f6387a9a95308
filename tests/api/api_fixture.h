/*
 * Puts an encrypted database in a temporary folder and hands it to a server, so that a test's
 * direct database work and its HTTP requests meet in the same store. The helpers that add rows go
 * straight to the database layer and pass by the HTTP routes, while requests travel over a real
 * connection to the server's port. The default space is looked up once at construction and used
 * for rows that name no other.
 */
#pragma once

// A server in this process over a fresh database with the full schema, and
// helpers to fill it and to call the API with the token.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/db/bookmarks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "tests/api/http_test_client.h"
#include "tests/api/server_fixture.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {

// Failures are thrown because gtest's fatal assertions work only in functions that return void; an
// exception from the fixture's constructor still fails the test.
inline std::shared_ptr<app::DbState> open_store(const std::filesystem::path& file) {
  auto opened = open_encrypted_db(file);
  if (!opened.ok()) throw std::runtime_error(opened.error().what());
  auto ready = init_schema(*opened);
  if (!ready.ok()) throw std::runtime_error(ready.error().what());
  return std::make_shared<app::DbState>(std::move(opened).value());
}

class ApiTest : public ::testing::Test {
 protected:
  // The schema set-up must have left a default space, as its id is read here.
  ApiTest() : server_(open_store(dir_ / "tessaravine.db"), dir_.path().string()) {
    space_ = db().with([](db::Connection& c) { return db::get_default_space(c); })->id;
  }

  app::DbState& db() { return *server_.db(); }
  const std::shared_ptr<app::DbState>& db_handle() const { return server_.db(); }
  std::uint16_t port() const { return server_.port(); }
  const std::string& space() const { return space_; }
  // The data folder, where "ai_config.json" lives.
  std::filesystem::path data_dir() const { return dir_.path(); }

  RawResponse call(std::string method, std::string target, std::string body = {},
                   std::string content_type = "application/json") {
    Request request{std::move(method), std::move(target)};
    request.headers["X-API-Token"] = kTestToken;
    // POST and PATCH carry a Content-Type even with an empty body; pass an empty content type to
    // send a body without that header.
    if (!body.empty() || request.method == "POST" || request.method == "PATCH") {
      if (!content_type.empty()) request.headers["Content-Type"] = content_type;
      request.body = std::move(body);
    }
    return http_request(port(), request);
  }
  RawResponse get(std::string target) { return call("GET", std::move(target)); }

  std::string add(const std::string& title, std::optional<std::string> parent = std::nullopt,
                  std::vector<std::string> tags = {}, bool folder = false,
                  std::optional<std::string> space_id = std::nullopt) {
    CreateBookmarkRequest request;
    request.parent_id = std::move(parent);
    request.title = title;
    if (!folder) request.url = "https://example.com/" + title;
    if (!tags.empty()) request.tags = std::move(tags);
    request.is_folder = folder;
    auto created =
        db().with([&](db::Connection& c) { return db::create_bookmark(c, space_id.value_or(space_), request); });
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().display());
    return created.ok() ? created->id : std::string();
  }
  std::string folder(const std::string& title, std::optional<std::string> parent = std::nullopt,
                     std::optional<std::string> space_id = std::nullopt) {
    return add(title, std::move(parent), {}, true, std::move(space_id));
  }
  std::string other_space(const std::string& name) {
    auto created = db().with([&](db::Connection& c) {
      return db::create_space(c, CreateSpaceRequest{name, std::nullopt, std::nullopt});
    });
    return created->id;
  }
  // The lambda's return type is spelled out because `return {}` gives the compiler nothing to
  // deduce it from.
  void sql(const std::string& statement) {
    (void)db().with([&](db::Connection& c) -> Result<void> {
      c.execute_batch(statement);
      return {};
    });
  }

 private:
  // The order of these members matters: the folder must exist before the server's database is
  // opened in it, and is destroyed after the server.
  TempDir dir_;
  ServerFixture server_;
  std::string space_;
};

}  // namespace tessaravine::testing
