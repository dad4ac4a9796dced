#pragma once

// Many items worked on by a few threads, their results taken one by one on
// the calling thread in the items' order, so that what is printed does not
// depend on how many threads there were.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tallumo {

// How far the work may run ahead of the taking.
struct AheadBounds {
  std::size_t items;     // started and not yet taken, at most
  std::uint64_t weight;  // of those together, unless there is one only
};

namespace in_order_work {

// A thread takes this many consecutive items at most at once, and gives
// their results back together: the threads meet once per run of items, not
// once per item, which matters when an item costs a few microseconds.
constexpr std::size_t kMostRunItems = 32;

// What the threads share. Items [0, admitted) may be started; a thread
// claims the next run of them, works it without the lock, and marks its
// results ready. Only the taker (the calling thread) admits items and
// takes results; it works runs too while the next result is not ready.
template <typename Result, typename Work>
class Pool {
 public:
  Pool(std::size_t ring, unsigned threads, const Work& work)
      : work_(work), threads_(threads), results_(ring), ready_(ring) {}

  // A helper thread: works runs until stopped.
  void Help(std::stop_token stop) {
    std::unique_lock guard(lock_);
    while (true) {
      ++idle_helpers_;
      const bool claimable = work_admitted_.wait(guard, stop, [&] { return claimed_ < admitted_; });
      --idle_helpers_;
      if (!claimable) return;
      WorkRun(guard);
    }
  }

  // Makes items below `end` startable; called by the taker only.
  void Admit(std::size_t end) {
    bool wake = false;
    {
      std::lock_guard guard(lock_);
      admitted_ = end;
      wake = idle_helpers_ > 0;
    }
    if (wake) work_admitted_.notify_all();
  }

  // Waits, working runs meanwhile, until item `next` is ready; gives how
  // many consecutive items from it are, all below `end`. Their slots are
  // the taker's until it admits items past them.
  std::size_t WaitReady(std::size_t next, std::size_t end) {
    std::unique_lock guard(lock_);
    while (!ready_[Slot(next)]) {
      if (claimed_ < admitted_) {
        WorkRun(guard);
      } else {
        taker_waiting_ = true;
        run_done_.wait(guard);
        taker_waiting_ = false;
      }
    }
    std::size_t count = 0;
    while (next + count < end && ready_[Slot(next + count)]) {
      ready_[Slot(next + count)] = false;
      ++count;
    }
    return count;
  }

  Result TakeResult(std::size_t item) {
    std::optional<Result>& slot = results_[Slot(item)];
    Result result = std::move(*slot);
    slot.reset();
    return result;
  }

  // No item is started after this; runs under way end after their item.
  void Stop() {
    stopped_.store(true, std::memory_order_relaxed);
    std::lock_guard guard(lock_);
    admitted_ = claimed_;
  }

 private:
  std::size_t Slot(std::size_t item) const { return item % results_.size(); }

  // Claims the next run, works it unlocked, and marks it ready; called and
  // left with `guard` locked. The run is a fair share of what is admitted,
  // so that the last items are spread over the threads too.
  void WorkRun(std::unique_lock<std::mutex>& guard) {
    const std::size_t share = (admitted_ - claimed_) / threads_;
    const std::size_t first = claimed_;
    const std::size_t end = first + std::clamp<std::size_t>(share, 1, kMostRunItems);
    claimed_ = end;
    guard.unlock();
    std::size_t worked = first;
    for (; worked < end && !stopped_.load(std::memory_order_relaxed); ++worked) {
      results_[Slot(worked)].emplace(work_(worked));
    }
    guard.lock();
    for (std::size_t item = first; item < worked; ++item) ready_[Slot(item)] = true;
    if (taker_waiting_) run_done_.notify_one();
  }

  const Work& work_;
  const unsigned threads_;
  std::mutex lock_;
  std::condition_variable_any work_admitted_;
  std::condition_variable run_done_;
  std::size_t admitted_ = 0;
  std::size_t claimed_ = 0;
  unsigned idle_helpers_ = 0;
  bool taker_waiting_ = false;
  std::atomic<bool> stopped_{false};
  std::vector<std::optional<Result>> results_;  // item i at i % ring
  std::vector<bool> ready_;                     // likewise; under lock_
};

}  // namespace in_order_work

// Runs work(i) for each i below `count` on `threads` threads (the calling
// thread alone for 1) and hands the results to take(i, result) on the
// calling thread, i going up; take gives false to stop there. weigh(i),
// called on the calling thread before item i starts, gives what the item
// will hold while it waits to be taken (its memory, say): an item heavier
// than the bound runs alone.
template <typename Result, typename Weigh, typename Work, typename Take>
void WorkInOrder(std::size_t count, unsigned threads, AheadBounds bounds, const Weigh& weigh,
                 const Work& work, const Take& take) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!take(i, work(i))) return;
    }
    return;
  }
  const std::size_t ring = std::max<std::size_t>(bounds.items, 1);
  in_order_work::Pool<Result, Work> pool(ring, threads, work);
  // Declared after the pool: the threads are stopped and joined before it
  // goes away. The calling thread is one of the `threads`.
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    helpers.emplace_back([&pool](std::stop_token stop) { pool.Help(stop); });
  }

  std::vector<std::uint64_t> weights(ring);
  bool weighed = false;  // whether next_weight is that of item `admitted`
  std::uint64_t next_weight = 0;
  std::uint64_t ahead = 0;  // weight of the items admitted, not yet taken
  std::size_t admitted = 0;
  // Admits what the bounds let start while items from `next` on are not
  // taken.
  const auto admit = [&](std::size_t next) {
    const std::size_t before = admitted;
    while (admitted < count && admitted - next < ring) {
      if (!weighed) next_weight = weigh(admitted);
      weighed = true;
      if (admitted > next && ahead + next_weight > bounds.weight) break;
      ahead += next_weight;
      weights[admitted % ring] = next_weight;
      weighed = false;
      ++admitted;
    }
    if (admitted > before) pool.Admit(admitted);
  };

  for (std::size_t next = 0; next < count;) {
    admit(next);
    const std::size_t ready = pool.WaitReady(next, admitted);
    for (const std::size_t end = next + ready; next < end; ++next) {
      ahead -= weights[next % ring];
      if (!take(next, pool.TakeResult(next))) {
        pool.Stop();
        return;
      }
    }
  }
}

}  // namespace tallumo
