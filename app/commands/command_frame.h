#pragma once

// What the desktop command bodies share: taking a shared object by type,
// reading the arguments by key in the order the command lists them (the first
// failure is the reply and nothing runs), running the body under the database
// lock and writing its value or AppError as the reply. Stateless: the handlers
// built here are safe to call from any thread. Threads: see bridge.h; the
// asynchronous adders' bodies start on a runtime worker and may answer from
// any thread.

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "app/core/db_state.h"
#include "shared/json/record.h"
#include "shared/json/store_forms.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// The shared object of type T, or the text the page gets when set-up has
// not registered it. `field` is its name in messages ("db", "token").
template <class T>
Result<std::shared_ptr<T>, std::string> managed_state(const AppHandle& app, std::string_view field,
                                                      std::string_view command) {
  if (auto state = app.state<T>()) return state;
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command", field,
      command);
}

// Reads the arguments `keys` as Args..., in order; the first failure's
// "invalid args ..." text is the error.
template <class... Args>
Result<std::tuple<Args...>, std::string> read_args(const nlohmann::json& args, std::string_view command,
                                                   const std::array<std::string_view, sizeof...(Args)>& keys) {
  std::tuple<std::optional<Args>...> read;
  std::optional<std::string> failure;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (failure) return;
          auto value = json::arg<Args>(args, command, keys[I]);
          if (!value) {
            failure = std::move(value).error().text;
          } else {
            std::get<I>(read) = std::move(value).value();
          }
        }(),
        ...);
  }
  (std::index_sequence_for<Args...>{});
  if (failure) return *failure;
  return std::apply([](auto&... values) { return std::tuple<Args...>(std::move(*values)...); }, read);
}

// The reply text of a body's value: records and lists by their record forms,
// numbers and texts as JSON, value trees (keys in byte order) as they are.
template <class T>
JsonText reply_text(const T& value) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return JsonText(value);
  } else if constexpr (std::is_same_v<T, std::vector<BookmarkTreeNode>>) {
    return JsonText::from_text(json::to_text(value));
  } else {
    return JsonText::from_text(json::to_text(value));
  }
}

template <class T>
CommandResult to_command_result(Result<T>&& result) {
  if (!result.ok()) return command_error(result.error());
  if constexpr (std::is_void_v<T>) {
    return JsonText{};
  } else {
    return reply_text(result.value());
  }
}

// Adds a command without the database: it reads the arguments `keys` as
// Args... and answers `body(app, args...)`, a Result, where `runs` says.
template <class... Args, class Body>
void add_app_command(CommandRegistry& registry, std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                     Body body, Runs runs) {
  registry.add(
      name,
      [name, keys, body](const AppHandle& app, const nlohmann::json& args) -> CommandResult {
        auto values = read_args<Args...>(args, name, keys);
        if (!values) return command_error(std::move(values).error());
        return to_command_result(std::apply([&](const Args&... arg) { return body(app, arg...); }, *values));
      },
      runs);
}

// A command that runs as a task on the runtime's workers, free to wait for
// the network.
template <class... Args, class Body>
void add_task_command(CommandRegistry& registry, std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                      Body body) {
  add_app_command<Args...>(registry, std::move(name), keys, std::move(body), Runs::task);
}

// A command that runs on the UI thread.
template <class... Args, class Body>
void add_main_command(CommandRegistry& registry, std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                      Body body) {
  add_app_command<Args...>(registry, std::move(name), keys, std::move(body), Runs::main);
}

// Adds a command that takes the application handle and DbState and runs
// where `runs` says: `body(app, db, args...)`, a Result. The body decides
// how long it holds the lock.
template <class... Args, class Body>
void add_app_db_command(CommandRegistry& registry, std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                        Runs runs, Body body) {
  registry.add(
      name,
      [name, keys, body](const AppHandle& app, const nlohmann::json& args) -> CommandResult {
        auto db = managed_state<DbState>(app, "db", name);
        if (!db) return command_error(std::move(db).error());
        auto values = read_args<Args...>(args, name, keys);
        if (!values) return command_error(std::move(values).error());
        return to_command_result(std::apply([&](const Args&... arg) { return body(app, **db, arg...); }, *values));
      },
      runs);
}

// The same for a task.
template <class... Args, class Body>
void add_task_db_command(CommandRegistry& registry, std::string name,
                         std::array<std::string_view, sizeof...(Args)> keys, Body body) {
  add_app_db_command<Args...>(registry, std::move(name), keys, Runs::task, std::move(body));
}

// Adds a command that works on the database: it takes DbState, reads the
// arguments `keys` as Args..., and runs `body(connection, args...)` under
// the database lock, on the runtime one call after another (never on the UI
// thread, which would stop while another holds the lock). The body returns a
// Result.
template <class... Args, class Body>
void add_db_command(CommandRegistry& registry, std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                    Body body) {
  add_app_db_command<Args...>(registry, std::move(name), keys, Runs::serial,
                              [body](const AppHandle&, DbState& db, const Args&... arg) {
                                return db.with([&](db::Connection& conn) { return body(conn, arg...); });
                              });
}

// The same for a command that only reads: its body runs on a read-only
// connection (DbState::read), so it never waits for a long write such as an
// import, and sees every change of the commands called before it.
template <class... Args, class Body>
void add_db_read_command(CommandRegistry& registry, std::string name,
                         std::array<std::string_view, sizeof...(Args)> keys, Body body) {
  add_app_db_command<Args...>(registry, std::move(name), keys, Runs::serial,
                              [body](const AppHandle&, DbState& db, const Args&... arg) {
                                return db.read([&](db::Connection& conn) { return body(conn, arg...); });
                              });
}

// The answer of an asynchronous body: called once, from any thread.
template <class T>
using Answer = std::function<void(Result<T>)>;

// Adds an asynchronous command without the database: it reads the arguments
// `keys` as Args... and starts `body(app, args..., answer)`, which returns
// at once and calls `answer` with a Result<T> when done.
template <class T, class... Args, class Body>
void add_async_command(CommandRegistry& registry, std::string name, std::array<std::string_view, sizeof...(Args)> keys,
                       Body body) {
  registry.add_async(name, [name, keys, body](const AppHandle& app, const nlohmann::json& args, CommandDone done) {
    auto values = read_args<Args...>(args, name, keys);
    if (!values) return done(command_error(std::move(values).error()));
    Answer<T> answer = [done](Result<T> result) { done(to_command_result(std::move(result))); };
    std::apply([&](const Args&... arg) { body(app, arg..., answer); }, *values);
  });
}

// The same with DbState: `body(app, db, args..., answer)`. The body decides
// how long it holds the lock, and never while it waits.
template <class T, class... Args, class Body>
void add_async_db_command(CommandRegistry& registry, std::string name,
                          std::array<std::string_view, sizeof...(Args)> keys, Body body) {
  registry.add_async(name, [name, keys, body](const AppHandle& app, const nlohmann::json& args, CommandDone done) {
    auto db = managed_state<DbState>(app, "db", name);
    if (!db) return done(command_error(std::move(db).error()));
    auto values = read_args<Args...>(args, name, keys);
    if (!values) return done(command_error(std::move(values).error()));
    Answer<T> answer = [done](Result<T> result) { done(to_command_result(std::move(result))); };
    std::apply([&](const Args&... arg) { body(app, **db, arg..., answer); }, *values);
  });
}

}  // namespace tessaravine::app::commands
