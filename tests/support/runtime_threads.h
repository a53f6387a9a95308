#pragma once

// Threads that run an io_context for a test or a benchmark, owned like any
// other member: the destructor drops the work guard, stops the context and
// joins every thread, so an early return (a failed assertion) never leaves a
// joinable thread behind. Made and destroyed on one thread.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>
#include <vector>

namespace tessaravine::testing {

class RuntimeThreads {
 public:
  explicit RuntimeThreads(boost::asio::io_context& io, unsigned count = 1) : io_(io), work_(io.get_executor()) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~RuntimeThreads() { stop(); }
  RuntimeThreads(const RuntimeThreads&) = delete;
  RuntimeThreads& operator=(const RuntimeThreads&) = delete;

  // Lets the runtime run out of work and joins its threads: what is queued
  // still runs.
  void finish() {
    work_.reset();
    threads_.clear();
  }
  // Stops the runtime where it is and joins its threads.
  void stop() {
    work_.reset();
    io_.stop();
    threads_.clear();
  }

 private:
  boost::asio::io_context& io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::jthread> threads_;
};

}  // namespace tessaravine::testing
