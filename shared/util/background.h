#pragma once

// The process's background threads: one small pool runs the work both
// programs do beside their callers (the parts of a long search result, the
// tag read-ahead, opening helper connections, the pieces of a long reply,
// the text index's upkeep, the idle trim). Each task has a name, which the
// thread running it carries meanwhile (seen in top -H, gdb and perf).
// Safe from any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessaravine::background {

struct Job;

// A task started with start(). join() waits for it and rethrows what it
// threw; a task no thread of the pool has taken yet is run by the joining
// thread itself, so a caller never waits for work queued behind other work
// and tasks that start and join tasks of their own never wait on each other.
class Task {
 public:
  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept;
  ~Task();  // joins, dropping what the task threw
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  void join();
  bool joinable() const { return job_ != nullptr; }
  // Drops the task if no thread has taken it yet (then it never runs); a
  // task under way is joined.
  void cancel();

 private:
  friend Task start(const char* name, std::function<void()> work);
  explicit Task(std::shared_ptr<Job> job) : job_(std::move(job)) {}
  std::shared_ptr<Job> job_;
};

// `name`: a static text of at most 15 characters.
Task start(const char* name, std::function<void()> work);

// work(k) for every k below `count`: 0 on the calling thread, the others on
// the pool where a thread is free (else on the caller), all ended when it
// returns. The first exception thrown is rethrown then.
void run_parts(const char* name, std::size_t count, const std::function<void(std::size_t)>& work);

// Work the pool runs again and again, `period` after each run ended, until
// the handle goes. Runs never overlap.
class Repeating {
 public:
  struct State;

  Repeating() = default;
  Repeating(const char* name, std::chrono::milliseconds period, std::function<void()> work);
  Repeating(Repeating&&) noexcept = default;
  Repeating& operator=(Repeating&& other) noexcept;
  // Waits for a run in progress; not to be called from the work itself.
  ~Repeating();

  // The next run as soon as a thread is free (right after the one under
  // way, if one is).
  void wake() const;

 private:
  void stop();
  std::shared_ptr<State> state_;
};

// The threads of the pool: one per core, at least two.
std::size_t thread_count();

}  // namespace tessaravine::background
