#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shared/util/background.h"

using namespace std::chrono_literals;
using namespace tessaravine;

// A short period keeps the idle threads waiting for the next planned run
// while another thread takes it: under the address sanitizer this shows a
// wait that still reads the plan after it was taken and freed.
TEST(BackgroundRepeating, RunsAgainAndAgainWhileOtherThreadsWaitForIt) {
  std::atomic<int> runs{0};
  {
    background::Repeating repeating("tv-test-tick", 1ms, [&] { ++runs; });
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (runs < 200 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(runs.load(), 200);
  const int after_stop = runs.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs.load(), after_stop) << "a stopped task ran again";
}
