#include "native-host/ai/runtime.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <future>

namespace tessaravine::host {

// Requests are answered one at a time, so two workers are plenty (one more
// in case an abandoned call still runs); the default of two per core made a
// cold start that only saves a bookmark start and join a dozen threads.
AiRuntime::AiRuntime(net::HttpOptions http) : pool_(std::make_unique<boost::asio::thread_pool>(2)), http_(http) {}

AiRuntime::~AiRuntime() {
  pool_->stop();
  pool_->join();
}

bool AiRuntime::run_erased(const std::function<void()>& operation) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  boost::asio::post(*pool_, [operation, done] {
    try {
      operation();
    } catch (...) {
      // The caller sees an empty result and answers with a failure.
    }
    done->set_value();
  });
  return finished.wait_for(http_.total_timeout + std::chrono::seconds(10)) == std::future_status::ready;
}

}  // namespace tessaravine::host
