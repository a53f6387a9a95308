#pragma once

// Carries out one request and builds its one reply. Never fails: every
// failure of the store, the settings file or the AI service becomes a reply
// with "success" false.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "native-host/request.h"
#include "native-host/response.h"
#include "shared/db/sqlite.h"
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

NativeResponse handle_request(db::Connection& conn, AiRuntime& runtime, NativeRequest request);

// The request's space when it names one that exists; the default space when
// it names none (absent, empty, or no such space). A database failure while
// looking the named space up is returned, not papered over.
Result<std::string> get_space_id_or_default(db::Connection& conn, const std::optional<std::string>& space_id);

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
