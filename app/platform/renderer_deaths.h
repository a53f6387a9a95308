#pragma once

// How often the window's page may die before the window stops loading it
// again: a page that dies at once on every load would otherwise load for
// ever. A plain value for the UI thread.

#include <chrono>
#include <deque>

namespace tessaravine::app::platform {

class RendererDeaths {
 public:
  static constexpr int kMostDeaths = 3;
  static constexpr std::chrono::seconds kWithin{60};

  // Counts one death at `now`; true when it is the third within a minute.
  bool count_and_give_up(std::chrono::steady_clock::time_point now) {
    deaths_.push_back(now);
    while (now - deaths_.front() >= kWithin) deaths_.pop_front();
    return static_cast<int>(deaths_.size()) >= kMostDeaths;
  }

  // The user asked to try again: the count starts afresh.
  void forget() { deaths_.clear(); }

 private:
  std::deque<std::chrono::steady_clock::time_point> deaths_;
};

}  // namespace tessaravine::app::platform
