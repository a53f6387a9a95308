// Chat requests wait without holding a thread: many at once with nobody
// running the runtime, a cancel that ends the wait (for the reply or in the
// rate-limit back-off) at once, and a back-off that stops at its bound. The
// service is a loopback stand-in.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/ai/chat.h"
#include "app/commands/ai_organize_commands.h"
#include "app/core/db_state.h"
#include "app/core/settings_store.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "tests/support/fake_app.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/run_command.h"

namespace tessaravine::app {
namespace {

using testing::FakeChatServer;
using testing::ScriptedReply;

// The type and the message return in the final error text, as "rate_limit_exceeded: slow down".
const ScriptedReply kRateLimited{429, R"({"error":{"message":"slow down","type":"rate_limit_exceeded"}})"};

// The callback is bound to the runtime's executor, so a test sees no answer until it runs that
// runtime. The returned call is the handle for a cancel.
std::shared_ptr<ai::ChatCall> start(boost::asio::io_context& runtime, const ai::ChatClient& client, ai::ChatDone done) {
  return ai::start_chat_completion(client, "m", "system", "user", ai::ChatOptions{}, runtime.get_executor(),
                                   std::move(done));
}

ai::ChatClient client_for(const FakeChatServer& server) {
  return ai::create_ai_client(AiConfig{server.base_url(), "sk-test", "m"});
}

// One text serves both kinds of cancel, while waiting for the reply and in the back-off, so a
// caller cannot tell them apart by the error.
std::string cancelled_text(const FakeChatServer& server) {
  return "http error: error sending request for url (" + server.base_url() + "/chat/completions): request cancelled";
}

using Reply = Result<ai::ChatReply, std::string>;

// Takes one reply; wait() drives the runtime on this thread until it comes.
class Waiter {
 public:
  // The callback holds a plain pointer to this object, so the waiter must live until the reply has
  // come or the runtime is no longer run.
  ai::ChatDone done() {
    return [this](Reply reply) {
      std::lock_guard lock(mutex_);
      reply_ = std::move(reply);
    };
  }
  // Gives up after 60 seconds with an empty result, so a lost reply fails the test and does not
  // hang it. The reply is moved out, so call this once per waiter.
  std::optional<Reply> wait(boost::asio::io_context& runtime) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        if (reply_) return std::move(reply_);
      }
      // A context that has run out of work counts as stopped and would return at once from then
      // on, hence the restart. The limit of 20 ms brings the loop back to look at the reply and
      // the deadline.
      runtime.restart();
      runtime.run_one_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::optional<Reply> reply_;
};

// hardware_concurrency may return 0, hence the floor of 2: eight cores give 32 requests, an
// unknown number gives 8.
TEST(ChatWait, ManyRequestsWaitAtOnceWhileNoThreadRunsTheRuntime) {
  // Four times as many requests as the machine has cores reach the service
  // together, although nothing runs the runtime meanwhile.
  const unsigned count = 4 * std::max(2u, std::thread::hardware_concurrency());
  FakeChatServer server;
  server.serve_concurrently();
  server.set_fallback(FakeChatServer::ok("OK", std::chrono::milliseconds(300)));
  boost::asio::io_context runtime;
  std::atomic<unsigned> answered = 0;
  std::vector<std::shared_ptr<ai::ChatCall>> calls;
  for (unsigned i = 0; i < count; ++i) {
    calls.push_back(start(runtime, client_for(server), [&](Reply reply) {
      EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.error());
      if (reply.ok()) {
        EXPECT_EQ(reply->content, "OK");
      }
      ++answered;
    }));
  }
  // Nothing has run the runtime so far, so the requests must have been sent without its help. If
  // they needed it, this wait would time out.
  ASSERT_TRUE(server.wait_for_requests(count, std::chrono::seconds(30)));
  EXPECT_EQ(answered, 0u);  // the answers come on the runtime only
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Each pass runs one handler at most, so the loop needs at least as many passes as there are
  // requests.
  while (answered < count && std::chrono::steady_clock::now() < deadline) {
    runtime.restart();
    runtime.run_one_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answered, count);
}

TEST(ChatWait, ACancelEndsTheWaitForTheReplyOrInTheBackOff) {
  boost::asio::io_context runtime;
  struct Case {
    const char* name;
    ScriptedReply first;
    ai::RetryPolicy retry;
  };
  // A long first pause without random spread, so that a cancel about 100 ms in falls inside it and
  // not after a second try.
  ai::RetryPolicy long_back_off;
  long_back_off.initial = std::chrono::minutes(1);
  long_back_off.randomization = 0;
  // The late reply takes 100 seconds and the waiter gives up after 60, so a cancel without effect
  // shows as a missing reply, not as a slow success.
  const Case cases[] = {
      {"waiting for the reply", FakeChatServer::ok("late", std::chrono::seconds(100)), {}},
      {"waiting out a rate limit", kRateLimited, long_back_off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, so the request count below belongs to that case alone.
    FakeChatServer server({c.first});
    ai::ChatClient client = client_for(server);
    client.retry = c.retry;
    Waiter waiter;
    std::shared_ptr<ai::ChatCall> call = start(runtime, client, waiter.done());
    // The cancel comes from a second thread because this one is busy in wait(). A failed ASSERT
    // leaves only the lambda; the call is then not cancelled and wait() runs into its deadline.
    std::jthread canceller([&] {
      ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(20)));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the 429 is read, the back-off begun
      call->cancel();
    });
    auto reply = waiter.wait(runtime);
    canceller.join();
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->ok());
    EXPECT_EQ(reply->error(), cancelled_text(server));
    // Still one request: the cancelled back-off did not lead to another try.
    EXPECT_EQ(server.requests().size(), 1u);
    call->cancel();  // once ended, a cancel changes nothing
    server.stop();
  }
}

TEST(ChatWait, RateLimitBackOffStopsAtItsBound) {
  // The application's bound is two minutes; a short one here.
  EXPECT_EQ(ai::RetryPolicy{}.max_elapsed, std::chrono::minutes(2));
  FakeChatServer server;
  server.set_fallback(kRateLimited);
  ai::ChatClient client = client_for(server);
  // The pauses start at 10 ms and are capped at 40 ms, so several tries fit into the 400 ms
  // allowed in total.
  client.retry.initial = std::chrono::milliseconds(10);
  client.retry.max_interval = std::chrono::milliseconds(40);
  client.retry.max_elapsed = std::chrono::milliseconds(400);
  boost::asio::io_context runtime;
  Waiter waiter;
  // The returned handle is dropped at once and the reply is still expected: a request goes on
  // without its caller holding on to it.
  start(runtime, client, waiter.done());
  auto reply = waiter.wait(runtime);
  ASSERT_TRUE(reply.has_value());
  ASSERT_FALSE(reply->ok());
  // At the bound the caller gets the service's last error, not a text about time running out.
  EXPECT_EQ(reply->error(), "rate_limit_exceeded: slow down");
  EXPECT_GE(server.requests().size(), 2u);  // tried again before giving up
}

TEST(ChatWait, TheOrganisationsCancelEndsItsCommandsAtOnce) {
  testing::FakeApp fake;
  fake.app.set_data_dir(fake.data.path());
  auto opened = open_encrypted_db(fake.data.path() / "tessaravine.db");
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(init_schema(*opened).ok());
  fake.app.manage(std::make_shared<DbState>(std::move(opened).value()));
  commands::add_ai_organize_commands(fake.registry);
  // The reply would take 100 seconds, so an early end can only come from the cancel.
  FakeChatServer server({FakeChatServer::ok(R"({"assignments":[]})", std::chrono::seconds(100))});
  auto store = fake.app.store("ai_config.json");
  ASSERT_TRUE(store.ok());
  (*store)->set("ai_config", nlohmann::json{{"apiUrl", server.base_url()}, {"apiKey", "sk"}, {"modelName", "m"}});

  // run_command below keeps this thread until the command ends, so the cancel command has to be
  // called from another one.
  std::jthread canceller([&] {
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(20)));
    auto cancelled = testing::run_command(fake.registry, fake.app, "ai_organize_cancel", nlohmann::json::object());
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(cancelled.value().text, "null");
  });
  // The extra braces around the bookmark make a list with one object in it; without them the JSON
  // library would build the object alone.
  const nlohmann::json input = {{"folders", {"A"}},
                                {"bookmarks", {{{"id", "x"}, {"title", "x"}, {"domain", "x.example"}}}},
                                {"batchIndex", 0},
                                {"totalBatches", 1}};
  auto reply =
      testing::run_command(fake.registry, fake.app, "ai_organize_phase2_batch", {{"input", input}, {"locale", "en"}});
  canceller.join();
  ASSERT_FALSE(reply.ok());
  // The chat error reaches the page inside the command's own error: the code VALIDATION_ERROR, and
  // a prefix before the unchanged text.
  EXPECT_EQ(reply.error().value,
            nlohmann::json({{"code", "VALIDATION_ERROR"}, {"message", "AI 请求失败: " + cancelled_text(server)}}));
  server.stop();
}

}  // namespace
}  // namespace tessaravine::app
