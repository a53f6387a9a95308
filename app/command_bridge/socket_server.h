#pragma once

// The command bridge for tests and tools: when TESSARAVINE_TEST_BRIDGE names
// a path, the application also serves its commands on a Unix stream socket
// there (mode 0600, a stale socket replaced). Lines of JSON both ways:
//   {"id":N,"cmd":"name","args":{...}}  -> {"id":N,"ok":true|false,"value":V}
//   {"id":N,"cmd":"name","bytes":[...]}  -> the same for a raw-bytes payload
//   {"id":N,"dialogs":[path|null,...]}   -> {"id":N,"ok":true,"value":null}
//   {"id":N,"page_script":"expression"}  -> the expression's value (awaited)
//                                          in the window's page, as JSON
//   every event for the page            -> {"event":"name","payload":P}
// V is exactly what the page's invoke resolves or rejects with. The server
// runs on the application's Asio runtime; all its methods are thread-safe.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/command_bridge/bridged_ui.h"
#include "app/commands/bridge.h"
#include "shared/util/result.h"

namespace boost::asio {
class io_context;
}

namespace tessaravine::app {

inline constexpr const char* kTestBridgeVariable = "TESSARAVINE_TEST_BRIDGE";

// The socket path from the environment, or nullopt when the bridge is off.
std::optional<std::filesystem::path> test_bridge_path();

class CommandBridgeServer {
 public:
  // Binds and listens at `path`; events of `ui` go to every connected client.
  // A path taken by something that is not a socket is left alone: an error.
  static Result<std::shared_ptr<CommandBridgeServer>, std::string> start(boost::asio::io_context& runtime,
                                                                         const std::filesystem::path& path,
                                                                         Bridge bridge, BridgedUi& ui);
  ~CommandBridgeServer();

  struct State;

 private:
  explicit CommandBridgeServer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tessaravine::app
