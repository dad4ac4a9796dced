#pragma once

// Many items worked on by a few threads, their results taken one by one on
// the calling thread in the items' order, so that what is printed does not
// depend on how many threads there were.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
  const std::size_t ring = bounds.items;
  std::mutex lock;
  std::condition_variable_any item_queued;
  std::condition_variable result_done;
  std::deque<std::size_t> queued;
  std::vector<std::optional<Result>> done(ring);  // item i at i % ring

  // Works on one queued item; called with `guard` locked, gives it back so.
  const auto work_one = [&](std::unique_lock<std::mutex>& guard) {
    const std::size_t i = queued.front();
    queued.pop_front();
    guard.unlock();
    Result result = work(i);
    guard.lock();
    done[i % ring] = std::move(result);
  };
  const auto helper = [&](std::stop_token stop) {
    std::unique_lock guard(lock);
    while (item_queued.wait(guard, stop, [&] { return !queued.empty(); })) {
      work_one(guard);
      result_done.notify_one();
    }
  };
  // Declared last: the threads are stopped and joined before what they use
  // goes away. The calling thread is one of the `threads`: it works on
  // queued items while the next result is not done, instead of sleeping.
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(helper);

  std::vector<std::uint64_t> weights(ring);
  std::vector<std::size_t> starting;
  bool weighed = false;  // whether next_weight is that of item `started`
  std::uint64_t next_weight = 0;
  std::uint64_t ahead = 0;  // weight of the items started, not yet taken
  std::size_t started = 0;
  for (std::size_t next = 0; next < count; ++next) {
    starting.clear();
    while (started < count && started - next < ring) {
      if (!weighed) next_weight = weigh(started);
      weighed = true;
      if (started > next && ahead + next_weight > bounds.weight) break;
      ahead += next_weight;
      weights[started % ring] = next_weight;
      weighed = false;
      starting.push_back(started++);
    }
    if (!starting.empty()) {
      {
        std::lock_guard guard(lock);
        queued.insert(queued.end(), starting.begin(), starting.end());
      }
      item_queued.notify_all();
    }
    std::optional<Result> result;
    {
      std::unique_lock guard(lock);
      while (!done[next % ring]) {
        if (queued.empty()) {
          result_done.wait(guard);
        } else {
          work_one(guard);
        }
      }
      result.swap(done[next % ring]);
    }
    ahead -= weights[next % ring];
    if (!take(next, std::move(*result))) {
      std::lock_guard guard(lock);
      queued.clear();
      return;
    }
  }
}

}  // namespace tallumo
