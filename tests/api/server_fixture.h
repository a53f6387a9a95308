#pragma once

#include <chrono>

// Starts the HTTP server in this process on a free port, over an in-memory
// database, with a fixed token.

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/api/server.h"
#include "app/core/db_state.h"

namespace tessaravine::testing {

inline const std::string kTestToken(64, 'a');

class ServerFixture {
 public:
  explicit ServerFixture(std::shared_ptr<app::DbState> db = nullptr, std::string settings_dir = {})
      : work_(io_.get_executor()) {
    if (!db) db = std::make_shared<app::DbState>(db::Connection::open(":memory:"));
    db_ = db;
    app::api::ApiState state{db, kTestToken, std::move(settings_dir)};
    // Chat calls give up quickly, so a slow service is tested in seconds.
    state.chat_http.total_timeout = std::chrono::milliseconds(1500);
    server_ = app::api::listen_http_server(io_, std::move(state), 0);
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~ServerFixture() {
    if (server_) server_->stop();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  std::uint16_t port() const { return server_->port(); }
  const std::shared_ptr<app::DbState>& db() const { return db_; }
  boost::asio::io_context& io() { return io_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<app::DbState> db_;
  std::shared_ptr<app::api::HttpServer> server_;
  std::vector<std::thread> threads_;
};

}  // namespace tessaravine::testing
