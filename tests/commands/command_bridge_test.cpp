#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace tessaravine::testing
