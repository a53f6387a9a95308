/*
 * Runs one-shot tasks and repeating work on one set of detached threads, which share a mutex, a
 * queue of jobs and a list of planned runs ordered by time. A started task is held both by its
 * handle and by the queue, and an atomic claim decides whether a pool thread or the joining thread
 * runs it. Its end and its exception travel back through the job itself, without the pool's mutex.
 * Repeating work goes through the time list instead: each run plans the next one when it ends,
 * until its handle is stopped.
 */
#include "shared/util/background.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tessaravine::background {

// A task's state: queued until a thread (of the pool, or the joining one)
// claims it; done once it has ended.
struct Job {
  enum : int { kQueued, kClaimed, kDone };
  const char* name;
  std::function<void()> work;
  std::atomic<int> state{kQueued};
  std::exception_ptr failure;

  Job(const char* n, std::function<void()> w) : name(n), work(std::move(w)) {}

  // Only one caller can win the change from kQueued to kClaimed. The loser leaves the work alone,
  // so join() and cancel() need not search the queue for the job: the pool drops the entry when
  // its own claim fails.
  bool claim() {
    int expected = kQueued;
    return state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel);
  }
  void run() noexcept {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Destroys what the work captured before the job counts as done, so none of it is still held
    // by the job when a joiner returns. The release store below then makes `failure` visible to
    // the joiner's acquire load.
    work = nullptr;
    state.store(kDone, std::memory_order_release);
    state.notify_all();
  }
};

struct Repeating::State {
  const char* name;
  std::chrono::milliseconds period;
  std::function<void()> work;
  // Under the pool's mutex:
  bool running = false;
  bool stopped = false;
  bool woken = false;       // wake() during a run: the next one at once
  std::uint64_t turn = 0;   // the scheduled run that counts; older entries are dropped
};

namespace {

using Clock = std::chrono::steady_clock;

void name_thread(const char* name) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

class Pool {
 public:
  static Pool& instance() {
    // Never destroyed: its threads may still be waiting while the process
    // ends, and tasks must not find it gone.
    static Pool* pool = new Pool;
    return *pool;
  }

  std::size_t size() const { return size_; }

  void post(std::shared_ptr<Job> job) {
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // The next run of `state` at `when`; any earlier plan for it is dropped.
  void schedule(const std::shared_ptr<Repeating::State>& state, Clock::time_point when) {
    {
      std::lock_guard lock(mutex_);
      schedule_locked(state, when);
    }
    wake_.notify_one();
  }

  void wake(const std::shared_ptr<Repeating::State>& state) {
    {
      std::lock_guard lock(mutex_);
      if (state->stopped) return;
      if (state->running) {
        state->woken = true;
        return;
      }
      schedule_locked(state, Clock::now());
    }
    wake_.notify_one();
  }

  void stop(const std::shared_ptr<Repeating::State>& state) {
    std::unique_lock lock(mutex_);
    state->stopped = true;
    ++state->turn;
    ended_.wait(lock, [&] { return !state->running; });
  }

 private:
  struct Planned {
    std::shared_ptr<Repeating::State> state;
    std::uint64_t turn;
  };

  // The reported core count may be 0 when unknown, which gives 2 threads; 8 cores give 8. The
  // threads start in the body, after the mutex and queues they use have been built.
  Pool() : size_(std::max(2u, std::thread::hardware_concurrency())) {
    for (std::size_t i = 0; i < size_; ++i) std::thread([this] { serve(); }).detach();
  }

  void schedule_locked(const std::shared_ptr<Repeating::State>& state, Clock::time_point when) {
    if (state->stopped) return;
    // The new turn number voids older entries without searching for them. With turn 4 planned for
    // later, a wake() plans turn 5 for now; when the old entry comes due, 4 no longer matches and
    // serve() drops it.
    planned_.emplace(when, Planned{state, ++state->turn});
  }

  // The loop of each pool thread. The mutex is held except while work runs or the thread waits.
  // Due repeating runs go before queued jobs, and after each job the plan is checked again, so a
  // long queue doesn't hold them back.
  void serve() {
    name_thread("tv-pool");
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!planned_.empty() && planned_.begin()->first <= Clock::now()) {
        Planned due = std::move(planned_.begin()->second);
        planned_.erase(planned_.begin());
        if (due.state->stopped || due.turn != due.state->turn || due.state->running) continue;
        run_repeating(lock, due.state);
      }
      if (!ready_.empty()) {
        std::shared_ptr<Job> job = std::move(ready_.front());
        ready_.pop_front();
        if (!job->claim()) continue;  // its joiner runs it
        lock.unlock();
        name_thread(job->name);
        job->run();
        name_thread("tv-pool");
        // Lets go of the job while the mutex is free, as this may be the last reference and
        // destroy a stored exception.
        job.reset();
        lock.lock();
        continue;
      }
      if (planned_.empty()) {
        wake_.wait(lock);
      } else {
        // A copy: another thread may run and erase that plan during the wait,
        // and the wait reads its deadline again when it wakes.
        const Clock::time_point next = planned_.begin()->first;
        wake_.wait_until(lock, next);
      }
    }
  }

  void run_repeating(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Repeating::State>& state) {
    state->running = true;
    state->woken = false;
    lock.unlock();
    name_thread(state->name);
    try {
      state->work();
    } catch (...) {
      // A run that failed is tried again at its next turn.
    }
    name_thread("tv-pool");
    lock.lock();
    state->running = false;
    // The period counts from the end of the run: with 1000 ms, a run from 0 to 300 ms is followed
    // by one at 1300 ms. After stop() this plans nothing.
    schedule_locked(state, state->woken ? Clock::now() : Clock::now() + state->period);
    // All waiters are woken because stop() calls for different repeating works share this
    // condition; each checks its own state.
    ended_.notify_all();
  }

  const std::size_t size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;  // a repeating run ended
  std::deque<std::shared_ptr<Job>> ready_;
  std::multimap<Clock::time_point, Planned> planned_;
};

}  // namespace

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (job_) {
      try {
        join();
      } catch (...) {
      }
    }
    job_ = std::move(other.job_);
  }
  return *this;
}

Task::~Task() {
  if (!job_) return;
  try {
    join();
  } catch (...) {
    // Whoever wanted to know joined before.
  }
}

void Task::join() {
  if (!job_) return;
  // Emptied first, so the handle is no longer joinable even if the task's exception is rethrown
  // below, and a second join() returns at once.
  std::shared_ptr<Job> job = std::move(job_);
  if (job->claim()) job->run();
  for (int state = job->state.load(std::memory_order_acquire); state != Job::kDone;
       state = job->state.load(std::memory_order_acquire))
    job->state.wait(state, std::memory_order_acquire);
  if (job->failure) std::rethrow_exception(job->failure);
}

void Task::cancel() {
  if (!job_) return;
  // With the claim won, the work can't run any more. The queue still holds the job, and what its
  // work captured, until a pool thread pops it.
  if (job_->claim()) {
    job_.reset();
    return;
  }
  join();
}

Task start(const char* name, std::function<void()> work) {
  auto job = std::make_shared<Job>(name, std::move(work));
  Pool::instance().post(job);
  return Task(std::move(job));
}

// The parts hold `work` by reference, so each must end before this returns, even after a failure.
// With a count of 4, parts 1 to 3 are queued and part 0 runs here, then the others are joined in
// order. The exception kept is the one of the lowest part, not the earliest in time.
void run_parts(const char* name, std::size_t count, const std::function<void(std::size_t)>& work) {
  std::vector<Task> others;
  others.reserve(count > 0 ? count - 1 : 0);
  for (std::size_t k = 1; k < count; ++k) others.push_back(start(name, [&work, k] { work(k); }));
  std::exception_ptr failure;
  if (count > 0) {
    try {
      work(0);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  for (auto& task : others) {
    try {
      task.join();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

Repeating::Repeating(const char* name, std::chrono::milliseconds period, std::function<void()> work)
    : state_(std::make_shared<State>(State{name, period, std::move(work)})) {
  Pool::instance().schedule(state_, Clock::now() + period);
}

Repeating& Repeating::operator=(Repeating&& other) noexcept {
  if (this != &other) {
    // Waits out a run of the old work before its state is let go; the self-assignment check keeps
    // this from stopping the work being assigned.
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

Repeating::~Repeating() { stop(); }

void Repeating::stop() {
  if (state_) Pool::instance().stop(state_);
  state_.reset();
}

void Repeating::wake() const {
  if (state_) Pool::instance().wake(state_);
}

std::size_t thread_count() { return Pool::instance().size(); }

}  // namespace tessaravine::background
