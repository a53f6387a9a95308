/*
 * Tests the host as a child process over its real pipes: framed JSON requests on stdin, framed
 * replies on stdout, log lines on stderr. The tests also open the same database themselves, to
 * prepare spaces, hold a write lock or count stored rows. They cover the store actions, size
 * limits, the ways the read loop ends, start-up failure and the notice sent to the desktop
 * application. Setup comes before start() wherever the host must find it at launch, and stderr is
 * read after the process has ended.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "shared/db/spaces.h"
#include "tests/host/host_support.h"
#include "tests/support/ports.h"

namespace tessaravine::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
// This is 1 MiB, or 0x100000. A request body of this size is still accepted, and replies are
// measured against the same number.
constexpr std::size_t kMaxRequest = 1'048'576;

// Extra fields are copied last, so they can also replace the url or title.
json bookmark_request(const std::string& url, json extra = json::object()) {
  json request = {{"action", "saveBookmark"}, {"url", url}, {"title", "Title"}};
  for (auto& [k, v] : extra.items()) request[k] = v;
  return request;
}

TEST_F(HostTest, EveryStoreActionAnswersWithItsExactReply) {
  std::string other_space;
  {
    // The inner block closes this connection before the host starts.
    auto conn = open_db();
    auto space = db::create_space(conn, CreateSpaceRequest{"Work", std::nullopt, std::nullopt});
    ASSERT_TRUE(space.ok());
    other_space = space->id;
  }
  auto host = start();

  // The spaceId is a number where the other requests send a string; ping must answer all the same.
  host->write_stdin(frame(R"({"action":"ping","spaceId":3})"));
  ASSERT_TRUE(reply(*host).is_object());
  EXPECT_EQ(last_reply_text_, R"({"success":true,"message":"pong","isDev":false})");

  json spaces = ask(*host, {{"action", "getSpaces"}});
  EXPECT_EQ(spaces["message"], "Spaces retrieved successfully");
  // The database already has a default space, so "Work" makes two, with the default listed first.
  ASSERT_EQ(spaces["spaces"].size(), 2u);
  EXPECT_EQ(spaces["spaces"][0]["isDefault"], true);
  const std::string default_space = spaces["spaces"][0]["id"];

  json folder = ask(*host, {{"action", "createFolder"}, {"title", "Reading"}});
  EXPECT_EQ(folder["message"], "Folder created successfully");
  EXPECT_EQ(folder["createdFolder"]["parentId"], nullptr);
  EXPECT_EQ(folder["createdFolder"]["sortOrder"], 0);
  const std::string folder_id = folder["createdFolder"]["id"];
  // An empty space id means the default space: the folder gets order 1, right after "Reading" with
  // 0.
  json second = ask(*host, {{"action", "createFolder"}, {"title", "Later"}, {"spaceId", ""}});
  EXPECT_EQ(second["createdFolder"]["sortOrder"], 1);

  // The request's ogImage comes back as the bookmark's screenshot.
  json saved =
      ask(*host,
          bookmark_request(
              "https://a.example/",
              {{"parentId", folder_id}, {"tags", {"news", "新闻"}}, {"ogImage", "https://img"}, {"description", "d"}}));
  EXPECT_EQ(saved["success"], true);
  EXPECT_EQ(saved["message"], "Bookmark saved successfully");
  const json& b = saved["bookmark"];
  std::vector<std::string> keys;
  for (auto& [k, v] : b.items()) keys.push_back(k);
  // The JSON type keeps keys in the order received, so this pins the order on the wire as well as
  // the names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "parentId", "title", "url", "description", "tags", "favicon",
                                            "screenshot", "chromeId", "addDate", "isFolder", "isFavorite", "sortOrder",
                                            "createdAt", "updatedAt"}));
  EXPECT_EQ(b["parentId"], folder_id);
  EXPECT_EQ(b["screenshot"], "https://img");
  EXPECT_EQ(b["favicon"], nullptr);
  ASSERT_EQ(b["tags"].size(), 2u);
  EXPECT_TRUE(b["tags"][0].contains("createdAt"));
  EXPECT_NE(last_reply_text_.find("新闻"), std::string::npos);  // raw UTF-8, not escaped

  // A duplicate is stored again; a second space keeps its own URLs.
  EXPECT_EQ(ask(*host, bookmark_request("https://a.example/"))["success"], true);
  EXPECT_EQ(ask(*host, bookmark_request("https://w.example/", {{"spaceId", other_space}}))["success"], true);

  struct Check {
    json request;
    bool exists;
  };
  // URLs are compared as exact text within one space: a capital letter or a missing final slash
  // makes a different URL. The w.example page is found only when its own space is named. An
  // unknown space id falls back to the default one, which holds a.example, so that check is true.
  const Check checks[] = {
      {{{"action", "checkUrl"}, {"url", "https://a.example/"}}, true},
      {{{"action", "checkUrl"}, {"url", "https://A.example/"}}, false},
      {{{"action", "checkUrl"}, {"url", "https://a.example"}}, false},
      {{{"action", "checkUrl"}, {"url", "https://w.example/"}}, false},
      {{{"action", "checkUrl"}, {"url", "https://w.example/"}, {"spaceId", other_space}}, true},
      {{{"action", "checkUrl"}, {"url", "https://a.example/"}, {"spaceId", "no-such-space"}}, true},
  };
  for (const auto& c : checks) {
    json r = ask(*host, c.request);
    EXPECT_EQ(r["exists"], c.exists) << c.request.dump();
    EXPECT_EQ(r["message"], c.exists ? "URL exists" : "URL not found");
  }

  json tags = ask(*host, {{"action", "getTags"}});
  EXPECT_EQ(tags["message"], "Tags retrieved successfully");
  ASSERT_EQ(tags["tags"].size(), 2u);
  // The second save of the page had no tags, so the count stays at 1. This list carries counts,
  // while the saved bookmark's tags carry creation times.
  EXPECT_EQ(tags["tags"][0]["count"], 1);
  EXPECT_FALSE(tags["tags"][0].contains("createdAt"));
  EXPECT_EQ(ask(*host, {{"action", "getTags"}, {"spaceId", other_space}})["tags"], json::array());

  // A null space id is treated like an absent one.
  json folders = ask(*host, {{"action", "getFolders"}, {"spaceId", nullptr}});
  EXPECT_EQ(folders["message"], "Folders retrieved successfully");
  ASSERT_EQ(folders["folders"].size(), 2u);
  EXPECT_EQ(folders["folders"][0]["title"], "Reading");
  EXPECT_EQ(ask(*host, {{"action", "getFolders"}, {"spaceId", other_space}})["folders"], json::array());

  // Store refusals reach the extension as the message alone.
  const std::string bookmark_id = saved["bookmark"]["id"];
  struct Refusal {
    json request;
    const char* message;
  };
  // The second request names an ordinary bookmark as parent, which exists but is not a folder.
  const Refusal refusals[] = {
      {bookmark_request("https://x/", {{"parentId", "missing"}}), "Parent folder not found"},
      {bookmark_request("https://x/", {{"parentId", bookmark_id}}), "Parent must be a folder"},
      {{{"action", "createFolder"}, {"title", "F"}, {"parentId", "missing"}}, "Parent folder not found"},
  };
  for (const auto& r : refusals) {
    ask(*host, r.request);
    EXPECT_EQ(last_reply_text_, std::string(R"({"success":false,"message":")") + r.message + "\"}");
  }

  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
  // Only the unknown space id warns; errors-only logging shows nothing else.
  EXPECT_EQ(host->stderr_text(), "");
}

TEST_F(HostTest, ASavedBookmarkIsSeenByTheNextConnection) {
  {
    auto host = start();
    EXPECT_EQ(ask(*host, bookmark_request("https://kept.example/"))["success"], true);
    host->close_stdin();
    EXPECT_EQ(host->wait(10s), 0);
  }
  auto host = start();
  EXPECT_EQ(ask(*host, {{"action", "checkUrl"}, {"url", "https://kept.example/"}})["exists"], true);
  auto conn = open_db();
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE url = 'https://kept.example/'"), 1);
}

// The desktop application writes a large import in one transaction, which
// holds the write lock far longer than the usual busy timeout: a page saved
// meanwhile waits for the write to end and is stored, and reads go on
// beside it.
TEST_F(HostTest, ASaveOutwaitsALongWriteOfTheApp) {
  // The ping makes sure the host has opened its database before the write lock is taken, so only
  // the save has to wait.
  auto host = start();
  ASSERT_EQ(ask(*host, {{"action", "ping"}})["success"], true);
  auto app = open_db();
  // IMMEDIATE takes the write lock at once rather than at the first write. The update after it
  // leaves the values as they were.
  app.execute_batch("BEGIN IMMEDIATE");
  app.execute("UPDATE spaces SET updated_at = updated_at");
  EXPECT_EQ(ask(*host, {{"action", "checkUrl"}, {"url", "https://during.example/"}})["exists"], false);
  host->write_stdin(frame(bookmark_request("https://during.example/").dump()));
  // Sleeping one second past the usual timeout makes the difference: a save that relied on that
  // timeout would have failed by now.
  std::this_thread::sleep_for(db::kBusyTimeout + 1s);
  app.execute_batch("COMMIT");
  json saved = reply(*host);
  EXPECT_EQ(saved["success"], true) << saved.dump();
  // Exactly one row, so the waiting did not lead to a second insert.
  EXPECT_EQ(app.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE url = 'https://during.example/'"), 1);
}

TEST_F(HostTest, WithoutADefaultSpaceOnlySpaceActionsFail) {
  {
    auto conn = open_db();
    // No space carries the default flag any more, although the space itself remains.
    conn.execute("UPDATE spaces SET is_default = 0");
  }
  auto host = start();
  // Only createFolder needs the title; it is sent with the others too, to keep the loop simple.
  for (const char* action : {"getFolders", "getTags", "createFolder"}) {
    json r = ask(*host, {{"action", action}, {"title", "t"}});
    EXPECT_EQ(r["success"], false) << action;
    EXPECT_EQ(r["message"], "默认空间不存在") << action;
  }
  EXPECT_EQ(ask(*host, bookmark_request("https://x/"))["message"], "默认空间不存在");
  EXPECT_EQ(ask(*host, {{"action", "getSpaces"}})["success"], true);
  EXPECT_EQ(ask(*host, {{"action", "ping"}})["success"], true);
  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
  // The log line carries the error code [NOT_FOUND], while the reply above holds the message
  // alone.
  EXPECT_NE(host->stderr_text().find("Failed to get default space: [NOT_FOUND] 默认空间不存在"), std::string::npos);
  EXPECT_EQ(open_db().query_scalar<int>("SELECT COUNT(*) FROM bookmarks"), 0);
}

TEST_F(HostTest, AnOverLargeReplyIsReplacedByAnErrorReply) {
  {
    auto conn = open_db();
    // Twelve names of 100,000 bytes make 1,200,000, more than the 1,048,576 a reply may have. Each
    // name uses a different letter, so no two are equal.
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(
          db::create_space(conn, CreateSpaceRequest{std::string(100'000, 'a' + i), std::nullopt, std::nullopt}).ok());
    }
  }
  auto host = start();
  json r = ask(*host, {{"action", "getSpaces"}});
  EXPECT_EQ(r["success"], false);
  const std::string message = r["message"];
  EXPECT_TRUE(message.starts_with("Response too large: ")) << message;
  // The prefix is 20 characters long, so the number starts right there.
  EXPECT_GT(std::stoul(message.substr(20)), 1'048'576u);
  EXPECT_EQ(ask(*host, {{"action", "ping"}})["message"], "pong");  // the host goes on
}

// The request fits, but the reply (the row with its tags) would not: the
// save is undone first, so a retry makes no duplicate.
TEST_F(HostTest, AChangeWhoseReplyIsTooLargeIsNotStored) {
  auto host = start();
  json tags = json::array();
  // Each tag grows in the reply into an object with more fields, which pushes the reply over the
  // limit though the request fits.
  for (int i = 0; i < 200; ++i) tags.push_back(std::to_string(i));
  json request = bookmark_request("https://big.example/", {{"tags", tags}, {"description", ""}});
  // The empty description is already in the request, so its key and quotes are counted. The letter
  // d needs no escaping, so each one adds exactly one byte and the body lands on the limit.
  request["description"] = std::string(kMaxRequest - request.dump().size(), 'd');
  ASSERT_EQ(request.dump().size(), kMaxRequest);
  json r = ask(*host, request);
  EXPECT_EQ(r["success"], false);
  EXPECT_TRUE(r["message"].get<std::string>().starts_with("Response too large: ")) << r["message"];
  // The 400 bytes held back leave room for the other fields of the reply.
  json folder = ask(*host, {{"action", "createFolder"}, {"title", std::string(kMaxRequest - 400, 'f')}});
  EXPECT_EQ(folder["success"], true);  // under the limit: stored and answered
  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
  auto conn = open_db();
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0"), 0);
  // The tags were created by the same save, so undoing it has to remove them as well as the
  // bookmark.
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM tags"), 0);
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 1"), 1);
}

// One way for the read loop to end: the raw bytes sent, and what stderr must show.
struct EndCase {
  const char* name;
  std::string input;
  const char* stderr_needle;  // nullptr: nothing on stderr
};

TEST_F(HostTest, TheLoopEndsQuietlyOrWithTheReadersMessage) {
  std::string exact_limit = R"({"action":"ping","pad":")";
  // The 2 stands for the closing quote and brace added after the padding, so the body is exactly
  // 1,048,576 bytes.
  exact_limit += std::string(1'048'576 - exact_limit.size() - 2, 'x') + "\"}";
  // A valid ping placed behind a faulty frame. If the loop went on after the fault, its pong would
  // show up on stdout.
  const std::string after = frame(R"({"action":"ping"})");
  open_db();  // the schema is in place, so the host prints no migration traces
  // Lengths are four bytes, lowest first: 01 00 10 00 is 0x00100001, or 1,048,577, one over the
  // limit. The short body keeps the 4 length bytes and 6 of the 17 body bytes. Cut-off input and a
  // zero length end quietly, while the rest leave a message. Strings with zero bytes need an
  // explicit size, or they would stop at the first zero.
  const EndCase cases[] = {
      {"no input", "", nullptr},
      {"partial length", std::string("\x05\x00", 2), nullptr},
      {"short body", frame(R"({"action":"ping"})").substr(0, 10), nullptr},
      {"empty frame", std::string(4, '\0') + after, nullptr},
      {"too large", std::string("\x01\x00\x10\x00", 4) + after,
       "Failed to read message: Message too large: 1048577 bytes"},
      {"bad JSON", frame("{nope") + after, "Failed to read message: key must be a string at line 1 column 2"},
      {"unknown action", frame(R"({"action":"deleteEverything"})") + after,
       "Failed to read message: unknown variant `deleteEverything`"},
      {"missing action", frame(R"({"url":"x"})") + after, "Failed to read message: missing field `action`"},
  };
  for (const auto& c : cases) {
    // The loop ends in each case, so a new host is needed every time.
    auto host = start();
    host->write_stdin(c.input);
    host->close_stdin();
    // Even a faulty message ends the process with 0; the fault shows only on stderr.
    EXPECT_EQ(host->wait(10s), 0) << c.name;
    EXPECT_EQ(host->stdout_text(), "") << c.name;  // no reply, and nothing read after the fault
    if (c.stderr_needle) {
      EXPECT_NE(host->stderr_text().find(c.stderr_needle), std::string::npos) << c.name << ": " << host->stderr_text();
    } else {
      EXPECT_EQ(host->stderr_text(), "") << c.name;
    }
  }

  // A body of exactly the limit is read; two frames in one write are two requests.
  auto host = start();
  host->write_stdin(frame(exact_limit) + after);
  EXPECT_EQ(reply(*host)["message"], "pong");
  EXPECT_EQ(reply(*host)["message"], "pong");
  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
}

TEST_F(HostTest, AtInfoLevelTheEndOfInputIsLogged) {
  // Must be set before start(), since the filter is handed to the new process. The other tests
  // expect an empty stderr for a quiet run.
  log_filter_ = "info";
  auto host = start();
  host->close_stdin();
  EXPECT_EQ(host->wait(10s), 0);
  EXPECT_NE(host->stderr_text().find("Connection closed by Chrome"), std::string::npos);
  EXPECT_NE(host->stderr_text().find("Native Host started in PROD mode, DB path: "), std::string::npos);
  // The folder existed, so the banner was written.
  EXPECT_NE(read_file(data_dir_ / "native_host.log").find("\n=== Native Host 启动: "), std::string::npos);
}

TEST_F(HostTest, ADatabaseOfAnotherKeyStopsTheStartWith101) {
  // 8192 bytes of one letter are no readable database, and they must be in place before the host
  // starts.
  write_file(data_dir_ / "tessaravine.db", std::string(8192, 'z'));
  auto host = start();
  // Stdin stays open here: the host has to stop on its own, before it reads any request.
  EXPECT_EQ(host->wait(10s), 101);
  EXPECT_NE(host->stderr_text().find("Failed to initialize database: "), std::string::npos);
  EXPECT_EQ(host->stdout_text(), "");
}

// Listens on one of the desktop's notice ports and collects what arrives.
class NoticeListener {
 public:
  // Takes the first of the two ports that is free. If both are taken, port() stays 0, which the
  // test checks before going on.
  NoticeListener() {
    for (int port : {19527, 19529}) {
      fd_ = listen_loopback(port);
      if (fd_ >= 0) {
        port_ = port;
        return;
      }
    }
  }
  ~NoticeListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

  // The bytes of the next connection, up to its end.
  std::optional<std::string> next(std::chrono::milliseconds timeout) {
    // Waits for a connection first, so that accept() can't block. Nothing within the timeout gives
    // nullopt, which the test also uses to show that no notice came.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    int client = ::accept(fd_, nullptr, nullptr);
    std::string data;
    char buf[1024];
    for (;;) {
      // Each wait for data has a limit of five seconds, so a sender that never closes can't hang
      // the test.
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 5000) != 1) break;
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      // Zero means the sender has closed its end, which marks the end of the notice; a negative
      // result is an error. Either way the bytes so far are returned.
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(client);
    return data;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(HostTest, ASavedBookmarkIsAnnouncedToTheDesktop) {
  // The listener has to exist before the save, or the notice would find no one at the port.
  NoticeListener listener;
  ASSERT_NE(listener.port(), 0) << "both notice ports are taken";
  auto host = start();
  EXPECT_EQ(ask(*host, bookmark_request("https://n.example/"))["success"], true);
  auto notice = listener.next(5s);
  ASSERT_TRUE(notice.has_value());
  auto parsed = json::parse(*notice);
  std::vector<std::string> keys;
  for (auto& [k, v] : parsed.items()) keys.push_back(k);
  // The notice holds just these two keys, so the desktop learns that something was added but not
  // which bookmark.
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "type"}));
  EXPECT_EQ(parsed["type"], "bookmark_added");
  EXPECT_TRUE(parsed["timestamp"].get<std::string>().ends_with("+00:00"));
  // The object's brace is the last byte before the connection closes, so no newline or other
  // terminator follows it.
  EXPECT_EQ(notice->back(), '}');

  // A failed save announces nothing; other actions neither.
  EXPECT_EQ(ask(*host, bookmark_request("https://n.example/", {{"parentId", "missing"}}))["success"], false);
  EXPECT_EQ(ask(*host, {{"action", "createFolder"}, {"title", "F"}})["success"], true);
  // The first notice was already taken, so anything arriving now would come from the failed save
  // or the new folder.
  EXPECT_FALSE(listener.next(300ms).has_value());
}

}  // namespace
}  // namespace tessaravine::testing
