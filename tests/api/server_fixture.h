#pragma once

#include <chrono>

// Starts the HTTP server in this process on a free port, over an in-memory
// database, with a fixed token.

#include <boost/asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>

#include "app/api/server.h"
#include "app/core/db_state.h"
#include "tests/support/runtime_threads.h"

namespace tessaravine::testing {

inline const std::string kTestToken(64, 'a');

class ServerFixture {
 public:
  explicit ServerFixture(std::shared_ptr<app::DbState> db = nullptr, std::string settings_dir = {}) {
    if (!db) db = std::make_shared<app::DbState>(db::Connection::open(":memory:"));
    db_ = db;
    app::api::ApiState state{db, kTestToken, std::move(settings_dir)};
    // Chat calls give up quickly, so a slow service is tested in seconds.
    state.chat_http.total_timeout = std::chrono::milliseconds(1500);
    server_ = app::api::listen_http_server(io_, std::move(state), 0);
    threads_.emplace(io_, 4);
  }
  ~ServerFixture() {
    if (server_) server_->stop();
  }

  std::uint16_t port() const { return server_->port(); }
  const std::shared_ptr<app::DbState>& db() const { return db_; }
  boost::asio::io_context& io() { return io_; }

 private:
  boost::asio::io_context io_;
  std::shared_ptr<app::DbState> db_;
  std::shared_ptr<app::api::HttpServer> server_;
  std::optional<RuntimeThreads> threads_;  // stopped and joined first
};

}  // namespace tessaravine::testing
