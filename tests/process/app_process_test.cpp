/*
 * Runs the built app as a child process without a display and judges it from outside, by its
 * output, files, exit code and loopback ports. The fixture lays out a private installation and
 * home, and the tests start the app there, wait for a log line that marks the needed stage of
 * start-up, then act. The ports are fixed, so two of these tests can't run side by side, and each
 * app has to be gone before the next one starts.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The expected messages below spell these ports out as 19527 and 19528, so a changed constant has
// to be carried into those strings too.
constexpr int kSocketPort = kAppNoticePort;
constexpr int kHttpPort = kAppHttpPort;

// A desktop installation in a temporary folder: the app with the host
// program beside it, and a home of its own with no display.
class AppProcess : public ::testing::Test {
 protected:
  // The host program has to sit beside the app: the manifest test expects the path of this very
  // copy.
  void SetUp() override {
    install_ = root_ / "install";
    fs::create_directories(install_);
    fs::copy_file(program_path("TV_APP_BIN"), install_ / "tessaravine_app");
    fs::copy_file(program_path("TV_HOST_BIN"), install_ / "tessaravine_native_host");
  }

  // Repeated starts within one test share the same home under root_. The single-instance test and
  // the signal test depend on that.
  std::unique_ptr<Process> start(std::vector<std::string> args = {}) {
    Process::Options options;
    options.args = std::move(args);
    options.env = headless_app_env(root_.path());
    options.env["TESSARAVINE_LOG"] = "info,tessaravine_app_lib::events=debug";
    return std::make_unique<Process>(install_ / "tessaravine_app", std::move(options));
  }

  // Nothing creates this folder in SetUp; it appears when the app first runs, or when a test makes
  // it beforehand.
  fs::path data_dir() const { return root_ / "home/.local/share/com.tessaravine.app"; }

  // Waits up to five seconds so the app can let go of the fixed ports before the next test. The
  // exit code is not looked at here; SigtermAndSigintQuitInOrder checks it.
  static void stop(Process& app) {
    app.signal(SIGTERM);
    app.wait(5s);
  }

  // GoogleTest builds a new fixture object for each test, so no database or manifest carries over
  // from one test to another.
  TempDir root_;
  fs::path install_;
};

// Sends `bytes` as one notice; returns what came back before the app closed
// the connection.
std::string send_notice(const std::string& bytes) { return send_and_read(kSocketPort, bytes); }

// The search resumes one character after each match, so overlapping matches count separately: "aa"
// occurs twice in "aaa". The needles used below can't overlap themselves.
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(AppProcess, StartsHeadlessWithItsDataFolderDatabaseAndManifest) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_stdout("Backup scheduler started\n", 20s)) << app->stderr_text();
  ASSERT_TRUE(app->wait_for_stdout("Socket server listening on port 19527\n", 10s)) << app->stderr_text();
  const std::string out = app->stdout_text();
  const fs::path db = data_dir() / "tessaravine.db";
  const std::string lines[] = {"Database initialized at: " + db.string() + "\n",
                               "API Token generated for HTTP authentication\n", "Backup scheduler started\n"};
  // Each search begins where the previous match ended, so a line that is present but printed too
  // early fails as well. The listener's line is left out of this order.
  std::size_t at = 0;
  for (const auto& line : lines) {
    auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in order in:\n" << out;
    at = found + line.size();
  }
  EXPECT_EQ(out.find("Started in minimized mode"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(stat(data_dir().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the folder and the database are
  // open to their owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(db.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_GT(info.st_size, 0);

  // Compared byte for byte, including the sorted keys, the two-space indent and the missing
  // newline at the end.
  EXPECT_EQ(read_file(root_ / "home/.config/google-chrome/NativeMessagingHosts/com.tessaravine.native_host.json"),
            "{\n"
            "  \"allowed_origins\": [\n"
            "    \"chrome-extension://pcbnhakjmfgoedilpcbnhakjmfgoedil/\"\n"
            "  ],\n"
            "  \"description\": \"Tessaravine Native Host for Chrome Extension\",\n"
            "  \"name\": \"com.tessaravine.native_host\",\n"
            "  \"path\": \"" +
                (install_ / "tessaravine_native_host").string() +
                "\",\n"
                "  \"type\": \"stdio\"\n"
                "}");
  // stderr is a separate stream from stdout, so its lines get a short wait of their own instead of
  // being assumed to have arrived.
  EXPECT_TRUE(app->wait_for_stderr("Native Host 已注册: ", 1s));
  EXPECT_TRUE(app->wait_for_stderr("Running in PRODUCTION mode (identifier: com.tessaravine.app)", 1s));
  EXPECT_TRUE(app->running());
  stop(*app);
}

TEST_F(AppProcess, NoticesBecomeEventsAndMalformedOnesAreDroppedWithoutReply) {
  auto app = start({"--minimized"});
  ASSERT_TRUE(app->wait_for_stdout("Socket server listening on port 19527\n", 20s)) << app->stderr_text();

  // In turn: empty, not JSON, a type that is no string, an array at the top, two values in a row,
  // invalid UTF-8, and an oversized notice. The last is well-formed JSON of 1221 bytes, so only
  // its length sets it apart.
  for (const std::string& bad :
       {std::string(""), std::string("not json"), std::string(R"({"type":7})"), std::string(R"([{"type":"x"}])"),
        std::string("{\"type\":\"x\"}{\"type\":\"y\"}"), std::string("{\"type\":\"\xff\"}"),
        R"({"type":"x","pad":")" + std::string(1200, 'a') + "\"}"}) {
    EXPECT_EQ(send_notice(bad), "");
  }
  // Spaces and a newline around the object are accepted, and unknown fields travel on. The event
  // below carries the same fields with sorted keys, so "type" moves from first to last.
  EXPECT_EQ(send_notice("  {\"type\":\"bookmark_added\",\"timestamp\":\"2026-01-02T03:04:05Z\",\"extra\":[1]}\n"), "");
  ASSERT_TRUE(app->wait_for_stdout("Received event from Native Host: bookmark_added\n", 5s));
  ASSERT_TRUE(app->wait_for_stderr(
      R"(Emitted event native-host-event: {"extra":[1],"timestamp":"2026-01-02T03:04:05Z","type":"bookmark_added"})",
      5s))
      << app->stderr_text();
  // A later notice arrives after anything the earlier ones could still cause.
  EXPECT_EQ(send_notice(R"({"type":"later"})"), "");
  ASSERT_TRUE(app->wait_for_stderr(R"(Emitted event native-host-event: {"type":"later"})", 5s));
  // Two is bookmark_added plus later; a malformed notice that got through would raise either
  // count.
  EXPECT_EQ(count(app->stdout_text(), "Received event from Native Host"), 2u);
  EXPECT_EQ(count(app->stderr_text(), "Emitted event"), 2u);
  EXPECT_TRUE(app->running());
  stop(*app);
}

TEST_F(AppProcess, TakenSocketPortRaisesOneNoticeAndTheAppKeepsRunning) {
  // The port has to be taken before the app starts, or the app would bind it first.
  PortHolder holder(kSocketPort);
  ASSERT_TRUE(holder.bound);
  auto app = start();
  ASSERT_TRUE(app->wait_for_stderr("Failed to bind socket server after retries: ", 20s)) << app->stderr_text();
  ASSERT_TRUE(app->wait_for_stderr("Socket port 19527 is occupied. Chrome extension cannot sync bookmarks.", 2s));
  const std::string err = app->stderr_text();
  // Attempts 1 to 4 each log one failure. The fifth has no such line, because the final "after
  // retries" message awaited above stands in for it.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    EXPECT_EQ(count(err, "Socket bind attempt " + std::to_string(attempt) + "/5 failed: "), 1u) << err;
  }
  EXPECT_EQ(count(err, "Socket bind attempt 5/5"), 0u);
  EXPECT_EQ(count(err, "Tessaravine Port Conflict"), 1u);
  EXPECT_TRUE(app->wait_for_stdout("Backup scheduler started\n", 5s));
  EXPECT_TRUE(wait_for_own_port(app->pid(), kHttpPort, 5s));  // still serving after the conflict
  EXPECT_TRUE(app->running());
  stop(*app);
}

TEST_F(AppProcess, TakenHttpPortRaisesOneNoticeAndTheAppKeepsRunning) {
  PortHolder holder(kHttpPort);
  ASSERT_TRUE(holder.bound);
  auto app = start();
  ASSERT_TRUE(app->wait_for_stdout("Backup scheduler started\n", 20s));
  ASSERT_TRUE(app->wait_for_stderr("HTTP port 19528 is occupied. Browser management page is unavailable.", 10s))
      << app->stderr_text();
  // The notice listener starts after the HTTP server: once it serves, the
  // start-up has raised every notice it will.
  ASSERT_TRUE(app->wait_for_stdout("Socket server listening on port 19527\n", 5s));
  // A notice that still gets through shows that losing the HTTP port leaves the notice listener
  // working.
  EXPECT_EQ(send_notice(R"({"type":"later"})"), "");
  ASSERT_TRUE(app->wait_for_stdout("Received event from Native Host: later\n", 5s));
  EXPECT_EQ(count(app->stderr_text(), "Tessaravine Port Conflict"), 1u);
  EXPECT_TRUE(app->running());
  stop(*app);
}

TEST_F(AppProcess, SecondStartIsRefusedBySingleInstance) {
  auto first = start();
  ASSERT_TRUE(first->wait_for_stdout("Backup scheduler started\n", 20s)) << first->stderr_text();
  auto second = start({"--minimized"});
  // The refused start ends with code 0 and prints nothing to stdout; the reason goes to stderr
  // only.
  EXPECT_EQ(second->wait(10s), 0);
  EXPECT_EQ(second->stdout_text(), "");
  EXPECT_NE(second->stderr_text().find("already running"), std::string::npos);
  EXPECT_TRUE(first->running());
  EXPECT_GE(connect_loopback(kSocketPort), 0);
  stop(*first);
}

// A logout (SIGTERM) or Ctrl+C (SIGINT) quits as the tray's Quit does: the
// database is closed, which takes the write-ahead log into the file, and the
// exit code is 0 (not death by the signal).
TEST_F(AppProcess, SigtermAndSigintQuitInOrder) {
  // The second round opens the database the first one left behind, so it also shows that an
  // orderly quit leaves a file the app can start from.
  for (int signal_number : {SIGTERM, SIGINT}) {
    auto app = start();
    ASSERT_TRUE(app->wait_for_stdout("Backup scheduler started\n", 20s)) << app->stderr_text();
    app->signal(signal_number);
    EXPECT_EQ(app->wait(20s), 0) << strsignal(signal_number) << "\n" << app->stderr_text();
    const std::string out = app->stdout_text();
    EXPECT_TRUE(out.ends_with("Database closed\n")) << out;
    std::error_code error;
    const auto wal = fs::file_size(data_dir() / "tessaravine.db-wal", error);
    // An error here means the log file is gone, which is as good as an empty one. The size is
    // meaningless in that case, so the error is tested first.
    EXPECT_TRUE(error || wal == 0) << wal << " bytes of write-ahead log left";
  }
}

TEST_F(AppProcess, DatabaseTheKeyDoesNotOpenStopsTheStart) {
  fs::create_directories(data_dir());
  // The file exists but holds 4096 bytes of "x", which is no database. The app must stop with code
  // 101 before it reports a database or opens its listener.
  write_file(data_dir() / "tessaravine.db", std::string(4096, 'x'));
  auto app = start();
  EXPECT_EQ(app->wait(20s), 101);
  EXPECT_NE(app->stderr_text().find("Failed to initialize database"), std::string::npos) << app->stderr_text();
  EXPECT_EQ(app->stdout_text().find("Database initialized"), std::string::npos);
  EXPECT_EQ(app->stdout_text().find("Socket server listening"), std::string::npos);
}

}  // namespace
}  // namespace tessaravine::testing
