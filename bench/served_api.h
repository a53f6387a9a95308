#pragma once

// The HTTP API served in this process, as the app serves it: a fresh
// database in a folder of its own, a free loopback port and the runtime's
// number of threads. Built on the benchmark's main thread; the database can
// be filled before the server starts.

#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "shared/config/database_files.h"
#include "app/api/server.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/util/ids.h"
#include "tests/support/runtime_threads.h"

namespace tessaravine::bench {

class ServedApi {
 public:
  // Exits the process when the database can't be made.
  explicit ServedApi(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / ("tv_bench_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    auto opened = open_encrypted_db(tessaravine::database_path(dir_));
    if (!opened.ok() || !init_schema(*opened).ok()) {
      std::fprintf(stderr, "cannot open the database\n");
      std::exit(1);
    }
    db = std::make_shared<app::DbState>(std::move(opened).value());
  }
  ServedApi(const ServedApi&) = delete;
  ServedApi& operator=(const ServedApi&) = delete;

  ~ServedApi() {
    if (server_) server_->stop();
    threads_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Listens and starts the threads; exits the process when the port can't be had.
  void start() {
    server_ = app::api::listen_http_server(io_, app::api::ApiState{db, token, dir_.string()}, 0);
    if (!server_) std::exit(1);
    threads_.emplace(io_, std::max(2u, std::thread::hardware_concurrency()));
  }

  std::uint16_t port() const { return server_->port(); }

  std::shared_ptr<app::DbState> db;
  const std::string token = generate_api_token();

 private:
  std::filesystem::path dir_;
  boost::asio::io_context io_;
  std::shared_ptr<app::api::HttpServer> server_;
  std::optional<testing::RuntimeThreads> threads_;
};

}  // namespace tessaravine::bench
