#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/support/command_bridge_client.h"
#include "tests/support/loopback.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;

// What the browser host does after saving a page: one notice on the loopback port.
void send_host_notice(const std::string& bytes) { EXPECT_EQ(send_and_read(19527, bytes), ""); }

TEST(CommandBridge, ServesCommandsEventsAndDialogAnswersLikeThePage) {
  BridgedApp app;
  auto& client = app.client();

  struct stat info {};
  ASSERT_EQ(lstat(app.socket_path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A command's value, a refusal as the page's text, and the allow-list of
  // the framework's own commands.
  auto config = client.call("get_ai_config");
  ASSERT_TRUE(config.ok) << config.value_text;
  EXPECT_EQ(config.value_text.rfind("{\"apiUrl\":", 0), 0u) << config.value_text;
  auto unknown = client.call("Get_ai_config");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, json("Command Get_ai_config not found"));
  auto refused = client.call("plugin:shell|open", {{"path", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, json("Not allowed to open: file:///etc/passwd"));

  // Dialogs take the queued answers in order; an empty queue cancels.
  client.queue_dialogs({"/tmp/chosen.html", std::nullopt});
  EXPECT_EQ(client.call("plugin:dialog|open").value, json("/tmp/chosen.html"));
  EXPECT_EQ(client.call("plugin:dialog|save").value, json(nullptr));
  EXPECT_EQ(client.call("plugin:dialog|open").value, json(nullptr));

  // Events for the page reach every client.
  auto second = app.connect_another();
  ASSERT_TRUE(second);
  // Events go to the clients the bridge has accepted; a connection is
  // accepted a moment after it is made, and an answer shows it was.
  ASSERT_TRUE(second->call("get_ai_config").ok);
  send_host_notice(R"({"type":"bookmark_added","title":"A"})");
  for (auto* c : {&client, second.get()}) {
    auto event = c->wait_for_event("native-host-event");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->payload, (json{{"type", "bookmark_added"}, {"title", "A"}}));
  }

  // Lines that are no request get an answer, and the connection stays usable.
  auto malformed = client.send_line(R"({"id":77,"cmd":5})", 77);
  EXPECT_FALSE(malformed.ok);
  EXPECT_EQ(malformed.value, json("invalid request: \"cmd\" must be a string"));
  EXPECT_TRUE(client.call("get_ai_config").ok);
}

// Clients that hang up as soon as they have asked (as a script's one-shot
// request may): the reply and the hang-up reach the bridge together, and it
// must drop what it still had to send without freeing it twice.
TEST(CommandBridge, ClientsHangingUpRightAfterAskingLeaveItServing) {
  BridgedApp app;
  ASSERT_TRUE(app.client().call("get_ai_config").ok);
  for (int i = 0; i < 300; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, app.socket_path().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    const std::string line = "{\"id\":" + std::to_string(i) + ",\"dialogs\":[]}\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    ::shutdown(fd, SHUT_WR);
    char buffer[256];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
  }
  EXPECT_TRUE(app.running());
  EXPECT_TRUE(app.client().call("get_ai_config").ok);
}

TEST(CommandBridge, ServiceCommandsPassTheWindowsGrantsOnly) {
  BridgedApp app;
  auto& client = app.client();

  // Launch at login: an XDG autostart entry that starts the program minimized.
  const auto entry = app.home() / ".config/autostart/com.tessaravine.app.desktop";
  EXPECT_EQ(client.call("plugin:autostart|is_enabled").value, json(false));
  ASSERT_TRUE(client.call("plugin:autostart|enable").ok);
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("tessaravine_app\" --minimized\n"), std::string::npos) << text;
  EXPECT_EQ(client.call("plugin:autostart|is_enabled").value, json(true));
  ASSERT_TRUE(client.call("plugin:autostart|disable").ok);
  EXPECT_FALSE(std::filesystem::exists(entry));

  // Usage events are taken and dropped.
  EXPECT_TRUE(client.call("plugin:analytics|track_event", {{"name", "app_started"}}).ok);

  // Everything outside the grants is refused before any handler runs: the
  // process stays, nothing is opened or written.
  for (const char* refused :
       {"plugin:process|exit", "plugin:os|platform", "plugin:os|hostname", "plugin:updater|install",
        "plugin:updater|download", "plugin:fs|write_text_file", "plugin:shell|execute", "plugin:opener|open_path",
        "plugin:window|destroy", "plugin:notification|notify", "plugin:tray|new"}) {
    auto reply = client.call(refused, {{"path", (app.root() / "written").string()}, {"contents", "x"}, {"code", 0}});
    EXPECT_FALSE(reply.ok) << refused;
    EXPECT_EQ(reply.value, json(std::string("Command ") + refused + " not allowed"));
  }
  EXPECT_FALSE(std::filesystem::exists(app.root() / "written"));
  EXPECT_TRUE(app.running());
  EXPECT_TRUE(client.call("get_ai_config").ok);

  // This build names no update endpoint: the check fails with a clear text.
  auto check = client.call("plugin:updater|check");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.value, json("no update endpoint is configured in this build"));
  EXPECT_EQ(client.call("plugin:updater|download_and_install", {{"onEvent", "progress-1"}, {"rid", 1}}).value,
            json("no update is known by this id; check for updates again"));
  // The page has no script to run without a window.
  auto script = client.send_line(R"({"id":5,"page_script":"1+1"})", 5);
  EXPECT_FALSE(script.ok);
  EXPECT_EQ(script.value, json("there is no window page"));
}

}  // namespace
}  // namespace tessaravine::testing
