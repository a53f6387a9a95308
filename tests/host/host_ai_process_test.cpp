/*
 * Runs the host as a separate process and checks its AI actions and settings file from the
 * outside. Requests go in as framed JSON on stdin and replies come back on stdout, while a
 * FakeChatServer plays the model service that the settings point to. The tests cover successful
 * answers, service failures, refusals before any request, and reads and writes of the settings.
 * The last one holds the settings lock from the test process to show that the host waits for it.
 */
#include "shared/util/file_lock.h"
#include "tests/host/host_support.h"
#include "tests/support/fake_chat_server.h"

namespace tessaravine::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// Only two tags are allowed and existing ones are asked for. The summary and title sections are
// left out, yet suggestSummary and generateTitle still get answers with these settings.
json settings_with(const std::string& api_url, const std::string& key = "sk-test") {
  return {
      {"ai_config", {{"apiUrl", api_url}, {"apiKey", key}, {"modelName", "m"}}},
      {"ai_tags_config", {{"enabled", true}, {"maxTags", 2}, {"onlyExistingTags", true}, {"language", "english"}}},
      {"ai_folder_config", {{"enabled", true}, {"language", "system"}}},
  };
}

// The page fields are shared by the suggest requests. The locale matters for folders, whose
// language is "system"; tags are set to English.
const json kPage = {{"title", "Rust book"}, {"url", "https://doc.example/book"}, {"browserLocale", "en-US"}};

// The fields are copied after the action, so a field named "action" would replace it.
json with_action(const char* action, json fields = kPage) {
  json request = {{"action", action}};
  for (auto& [k, v] : fields.items()) request[k] = v;
  return request;
}

TEST_F(HostTest, TheFourAiActionsAskTheServiceAndShapeItsAnswers) {
  // The replies stand in the order of the AI requests below. In the first, the blank tag is
  // dropped and "extra" falls to the limit of 2.
  FakeChatServer server({
      FakeChatServer::ok("Tags: [\"rust\", \"  \", \"books\", \"extra\"]"),
      FakeChatServer::ok("\"A guide to the language.\"", 1500ms),  // slow, still answered
      FakeChatServer::ok("```json\n{\"type\":\"existing\",\"path\":\"dev\",\"reason\":\"fits\"}\n```"),
      FakeChatServer::ok("\"The Rust Book\""),
  });
  // The trailing slash must not double up: the target checked below is /v1/chat/completions.
  write_file(settings_file(), settings_with(server.base_url() + "/v1/").dump());
  auto host = start();
  // This gives the default space its only tag, "kept", which must then turn up in the tags prompt.
  ask(*host, {{"action", "saveBookmark"}, {"url", "https://k/"}, {"title", "K"}, {"tags", {"kept"}}});
  const std::string folder_id = ask(*host, {{"action", "createFolder"}, {"title", "Dev"}})["createdFolder"]["id"];

  // The existing-only rule lives in the prompt: "rust" and "books" come back although "kept" is
  // the space's only tag.
  json tags = ask(*host, with_action("suggestTags"));
  EXPECT_EQ(last_reply_text_,
            R"({"success":true,"message":"Tags suggested successfully","suggestedTags":["rust","books"]})");
  json summary = ask(*host, with_action("suggestSummary"));
  EXPECT_EQ(summary["suggestedSummary"], "A guide to the language.");
  json folder = ask(*host, with_action("suggestFolder"));
  EXPECT_EQ(folder["message"], "Folder suggested successfully");
  // The model wrote "dev", and the reply carries the stored spelling "Dev" with the folder's id.
  // Unset fields are sent as null rather than left out.
  EXPECT_EQ(folder["suggestedFolder"], json({{"suggestionType", "existing"},
                                             {"folderId", folder_id},
                                             {"folderPath", "Dev"},
                                             {"newFolderName", nullptr},
                                             {"parentId", nullptr},
                                             {"reason", "fits"}}));
  json title = ask(*host, {{"action", "generateTitle"}, {"url", "https://doc.example/book"}, {"currentTitle", "x"}});
  EXPECT_EQ(title["generatedTitle"], "The Rust Book");

  auto received = server.requests();
  // One request per AI action; saving the bookmark and creating the folder asked the service
  // nothing.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].target, "/v1/chat/completions");
  // Only existing tags: the space's tag names go into the prompt.
  EXPECT_NE(received[0].body.find(R"(Only select from existing tags: [\"kept\"])"), std::string::npos);
  EXPECT_NE(received[2].body.find(R"([\"Dev\"])"), std::string::npos);
  // Closing stdin is the normal way to end the host, and it must then exit with 0.
  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
}

// The window's keyless local preset stores the placeholder key "ollama": the
// host takes those settings as usable and the local service ignores the key.
TEST_F(HostTest, TheLocalPresetsPlaceholderKeyIsUsable) {
  FakeChatServer server({FakeChatServer::ok("[\"local\", \"llm\"]")});
  json settings = settings_with(server.base_url() + "/v1", "ollama");
  // With this off, the new tags are asked for freely and the empty database plays no part.
  settings["ai_tags_config"]["onlyExistingTags"] = false;
  write_file(settings_file(), settings.dump());
  auto host = start();
  json tags = ask(*host, with_action("suggestTags"));
  EXPECT_EQ(tags["suggestedTags"], json({"local", "llm"})) << last_reply_text_;
  auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].header("authorization"), "Bearer ollama");
  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
}

TEST_F(HostTest, AiFailuresBecomeErrorReplies) {
  // The server starts without replies; the three pushed below are used in the order of the
  // requests.
  FakeChatServer server;
  server.push([] {
    ScriptedReply r;
    r.body = "this is not a chat reply";
    return r;
  }());
  server.push(FakeChatServer::ok("no array here"));
  server.push([] {
    ScriptedReply r;
    r.status = 503;
    r.body = "down";
    return r;
  }());
  // The address has no /v1 here, so the path is appended straight to it, as the URL in the
  // expected message shows.
  write_file(settings_file(), settings_with(server.base_url()).dump());
  auto host = start();
  const std::string url = server.base_url() + "/chat/completions";
  EXPECT_EQ(ask(*host, with_action("suggestSummary"))["message"],
            "Failed to parse AI response: error decoding response body for url (" + url + ")");
  // The service did answer here; the failure comes from reading tags out of its text.
  EXPECT_EQ(ask(*host, with_action("suggestTags"))["message"], "No JSON array found in response");
  // Title failures get a prefix of their own, while the two above pass the message on unchanged.
  EXPECT_EQ(ask(*host, {{"action", "generateTitle"}, {"url", "u"}})["message"],
            "Failed to generate title: AI API error: 503 Service Unavailable - down");
  // Three actions made three requests, so a 503 is not tried again.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HostTest, AiActionsRefuseWithoutUsableSettings) {
  struct Case {
    json settings;
    json request;
    const char* message;
  };
  // The key is emptied as well as the features switched off. The "disabled" message must win,
  // which shows that the switch is checked before the key.
  json off = settings_with("http://127.0.0.1:9");
  off["ai_tags_config"]["enabled"] = false;
  off["ai_folder_config"]["enabled"] = false;
  off["ai_config"]["apiKey"] = "";
  json no_key = settings_with("http://127.0.0.1:9", "");
  // An absent ai_config section is refused with the same words as an empty key, while
  // generateTitle has its own wording.
  const Case cases[] = {
      {off, with_action("suggestTags"), "AI tags feature is disabled"},
      {off, with_action("suggestFolder"), "AI folder suggestion feature is disabled"},
      {no_key, with_action("suggestTags"), "AI is not configured. Please configure API settings first."},
      {no_key, with_action("suggestSummary"), "AI is not configured. Please configure API settings first."},
      {no_key, with_action("suggestFolder"), "AI is not configured. Please configure API settings first."},
      {no_key, {{"action", "generateTitle"}, {"url", "u"}}, "AI config not valid. Please configure AI API first."},
      {json::object(), with_action("suggestSummary"), "AI is not configured. Please configure API settings first."},
  };
  // One host serves all the cases while the file changes under it, so the settings must be read
  // anew for each request.
  auto host = start();
  for (const auto& c : cases) {
    write_file(settings_file(), c.settings.dump());
    EXPECT_EQ(ask(*host, c.request)["message"], c.message) << c.request.dump();
  }
}

TEST_F(HostTest, SettingsReadsAndWritesGoThroughTheFile) {
  auto host = start();
  // No file: defaults, and nothing is created.
  ask(*host, {{"action", "getAiTagsConfig"}});
  EXPECT_EQ(last_reply_text_, R"({"success":true,"message":"AI tags config retrieved successfully","aiTagsConfig":)"
                              R"({"enabled":false,"maxTags":3,"onlyExistingTags":false,"language":"system"}})");
  ask(*host, {{"action", "getAiTitleConfig"}});
  EXPECT_EQ(last_reply_text_, R"({"success":true,"message":"AI title config retrieved successfully",)"
                              R"("aiTitleConfig":{"enabled":false,"autoGenerate":false,"language":"system"}})");
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  ask(*host, {{"action", "setAiFolderConfig"}, {"config", {{"enabled", true}, {"language", "chinese"}}}});
  EXPECT_EQ(last_reply_text_, R"({"success":true,"message":"AI folder config saved"})");
  // Only the section that was set is written, with two-space indents and no newline at the end.
  // Defaults of the other sections stay out of the file.
  EXPECT_EQ(read_file(settings_file()),
            "{\n  \"ai_folder_config\": {\n    \"enabled\": true,\n    \"language\": \"chinese\"\n  }\n}");
  // The quote inside the language checks escaping on the way to the file and back. An unknown
  // language name is stored as given.
  ask(*host, {{"action", "setAiSummaryConfig"}, {"config", {{"autoGenerate", true}, {"language", "a\"b"}}}});
  EXPECT_EQ(ask(*host, {{"action", "getAiSummaryConfig"}})["aiSummaryConfig"],
            json({{"autoGenerate", true}, {"language", "a\"b"}}));
  ask(*host, {{"action", "setAiTagsConfig"},
              {"config", {{"enabled", true}, {"maxTags", 255}, {"onlyExistingTags", false}, {"language", "x"}}}});
  // The folder section must have survived the summary and tags writes, since a write replaces only
  // its own section.
  EXPECT_EQ(ask(*host, {{"action", "getAiFolderConfig"}})["aiFolderConfig"]["language"], "chinese");
  EXPECT_EQ(ask(*host, {{"action", "getAiTagsConfig"}})["aiTagsConfig"]["maxTags"], 255);

  // A file that doesn't parse fails every read and is never replaced.
  const std::string broken = R"({"ai_tags_config": {"enabled": true}})";
  write_file(settings_file(), broken);
  // The inner object closes at character 36, where the missing maxTags is noticed. The whole file
  // is parsed for any read, so asking for the title section fails with the same error.
  const std::string parse_error = "Failed to parse config file: missing field `maxTags` at line 1 column 36";
  EXPECT_EQ(ask(*host, {{"action", "getAiTagsConfig"}})["message"], parse_error);
  EXPECT_EQ(ask(*host, {{"action", "getAiTitleConfig"}})["message"], parse_error);
  EXPECT_EQ(ask(*host, with_action("suggestTags"))["message"], "Failed to get AI tags config: " + parse_error);
  // A write reads the file first, so it fails here too. Starting from defaults instead would wipe
  // whatever the user had in the broken file.
  json write = ask(*host, {{"action", "setAiFolderConfig"}, {"config", {{"enabled", true}, {"language", "x"}}}});
  EXPECT_EQ(write["success"], false);
  EXPECT_EQ(write["message"], parse_error);
  EXPECT_EQ(read_file(settings_file()), broken);
}

// The desktop app holds the lock through its own read-modify-write: the
// host's write waits for it and keeps what the app wrote.
TEST_F(HostTest, SettingsWritesWaitForTheDesktopsLock) {
  auto host = start();
  // The ping shows that the host is up, so the silence tested below can't be mere start-up time.
  EXPECT_EQ(ask(*host, {{"action", "ping"}})["message"], "pong");
  // The optional lets the test release the lock at a chosen moment, by destroying it.
  auto desktop_lock = std::make_optional(FileLock::acquire(settings_file()).value());
  host->write_stdin(
      frame(json({{"action", "setAiFolderConfig"}, {"config", {{"enabled", true}, {"language", "x"}}}}).dump()));
  // The absence of a reply can only be watched for a while.
  EXPECT_FALSE(host->read_stdout_bytes(4, std::chrono::milliseconds(300)).has_value());
  // Written while the lock is held. The host must read the file after it gets the lock; from an
  // earlier read it would write back a version without ai_config.
  write_file(settings_file(), R"({"ai_config":{"apiUrl":"u","apiKey":"k","modelName":"m"}})");
  // The release has to come before waiting for the reply, because the host can't answer until it
  // has the lock.
  desktop_lock.reset();
  EXPECT_EQ(reply(*host)["success"], true);
  json written = json::parse(read_file(settings_file()));
  EXPECT_EQ(written["ai_config"]["apiKey"], "k");
  EXPECT_EQ(written["ai_folder_config"]["language"], "x");
}

}  // namespace
}  // namespace tessaravine::testing
