#pragma once

// Worker threads for the host's AI operations, so that a request waits for
// the chat-completion service with a bound on the time. One runtime serves
// the host's one request loop; run() may be called from one thread at a time.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace boost::asio {
class thread_pool;
}

namespace tessaravine::host {

// Worker threads for the AI operations; the main thread waits for each.
class AiRuntime {
 public:
  explicit AiRuntime(net::HttpOptions http = {});
  ~AiRuntime();
  AiRuntime(const AiRuntime&) = delete;
  AiRuntime& operator=(const AiRuntime&) = delete;

  const net::HttpOptions& http() const { return http_; }

  // Runs `operation` on a worker and waits for it, at most the HTTP total
  // limit plus a margin (the client ends its own request by then).
  template <class T>
  Result<T> run(std::function<Result<T>()> operation);

 private:
  bool run_erased(const std::function<void()>& operation);
  std::unique_ptr<boost::asio::thread_pool> pool_;
  net::HttpOptions http_;
};

template <class T>
Result<T> AiRuntime::run(std::function<Result<T>()> operation) {
  auto wrapped = std::make_shared<std::function<Result<T>()>>(std::move(operation));
  auto slot = std::make_shared<std::optional<Result<T>>>();
  if (!run_erased([wrapped, slot] { slot->emplace((*wrapped)()); }) || !slot->has_value()) {
    return AppError::validation("AI request failed: operation timed out");
  }
  return std::move(**slot);
}

}  // namespace tessaravine::host
