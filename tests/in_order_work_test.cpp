#include "cli/in_order_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

struct PoolCase {
  const char* name;
  std::size_t count;
  unsigned threads;
  AheadBounds bounds;
  std::uint64_t weight;        // of every item but the heavy ones
  std::size_t heavy_every;     // every so many items weighs heavy_weight (0: none)
  std::uint64_t heavy_weight;  //
  std::size_t stop_at;         // take gives false for this item (count: never)
};

void PrintTo(const PoolCase& row, std::ostream* out) { *out << row.name; }

// What the work and the taking saw, checked after the run.
struct Watch {
  std::mutex lock;
  std::vector<int> worked;   // times each item was worked
  std::vector<int> weighed;  // times each item was weighed
  std::vector<std::size_t> taken;
  std::uint64_t ahead_weight = 0;  // of the items started and not taken
  std::size_t ahead_items = 0;
  std::vector<std::string> faults;
};

class InOrderWorkTest : public ::testing::TestWithParam<PoolCase> {
 protected:
  std::uint64_t Weight(std::size_t item) const {
    const PoolCase& row = GetParam();
    const bool heavy = row.heavy_every != 0 && item % row.heavy_every == 0;
    return heavy ? row.heavy_weight : row.weight;
  }

  // Runs the case; the work gives the item's number as text, some items
  // slower than others so that the threads finish out of order.
  void Run() {
    const PoolCase& row = GetParam();
    watch_.worked.assign(row.count, 0);
    watch_.weighed.assign(row.count, 0);
    const std::thread::id caller = std::this_thread::get_id();
    const auto weigh = [&](std::size_t item) {
      std::lock_guard guard(watch_.lock);
      if (std::this_thread::get_id() != caller) Fault(item, "weighed on another thread");
      ++watch_.weighed[item];
      return Weight(item);
    };
    const auto work = [&](std::size_t item) {
      {
        std::lock_guard guard(watch_.lock);
        ++watch_.worked[item];
        watch_.ahead_weight += Weight(item);
        ++watch_.ahead_items;
        const bool alone = watch_.ahead_items == 1;
        if (!alone && watch_.ahead_weight > row.bounds.weight) Fault(item, "over the weight");
        if (watch_.ahead_items > row.bounds.items) Fault(item, "over the items");
      }
      if (item % 13 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      return std::to_string(item);
    };
    const auto take = [&](std::size_t item, const std::string& result) {
      std::lock_guard guard(watch_.lock);
      if (std::this_thread::get_id() != caller) Fault(item, "taken on another thread");
      if (result != std::to_string(item)) Fault(item, "taken with " + result);
      watch_.taken.push_back(item);
      watch_.ahead_weight -= Weight(item);
      --watch_.ahead_items;
      return item != row.stop_at;
    };
    WorkInOrder<std::string>(row.count, row.threads, row.bounds, weigh, work, take);
  }

  void Fault(std::size_t item, const std::string& what) {
    watch_.faults.push_back("item " + std::to_string(item) + ": " + what);
  }

  Watch watch_;
};

TEST_P(InOrderWorkTest, TakesEveryResultInOrderWithinTheBounds) {
  const PoolCase& row = GetParam();
  Run();
  EXPECT_EQ(watch_.faults, std::vector<std::string>{});
  const bool stops = row.stop_at < row.count;
  const std::size_t last = stops ? row.stop_at + 1 : row.count;
  std::vector<std::size_t> in_order(last);
  for (std::size_t item = 0; item < last; ++item) in_order[item] = item;
  EXPECT_EQ(watch_.taken, in_order);
  std::size_t worked_past_stop = 0;
  for (std::size_t item = 0; item < row.count; ++item) {
    EXPECT_LE(watch_.worked[item], 1) << "item " << item;
    EXPECT_LE(watch_.weighed[item], 1) << "item " << item;
    if (item < last) {
      EXPECT_EQ(watch_.worked[item], 1) << "item " << item;
    } else {
      worked_past_stop += static_cast<std::size_t>(watch_.worked[item]);
    }
  }
  // After a stop, only what had been started then.
  EXPECT_LT(worked_past_stop, row.bounds.items);
}

constexpr std::size_t kNever = SIZE_MAX;

const PoolCase kPoolCases[] = {
    {"no items", 0, 2, {256, 1000}, 1, 0, 0, kNever},
    {"one item", 1, 2, {256, 1000}, 1, 0, 0, kNever},
    {"one thread", 300, 1, {256, 1000}, 1, 0, 0, kNever},
    {"two threads, many light items", 5000, 2, {256, 1 << 20}, 10, 0, 0, kNever},
    {"more threads than items", 3, 8, {256, 1000}, 1, 0, 0, kNever},
    {"eight threads", 2000, 8, {64, 1 << 20}, 1, 0, 0, kNever},
    {"one item ahead at most", 200, 3, {1, 1000}, 1, 0, 0, kNever},
    {"a few items ahead", 500, 2, {3, 1000}, 1, 0, 0, kNever},
    {"the weight bounds the items ahead", 800, 4, {256, 100}, 10, 0, 0, kNever},
    {"heavy items run alone", 400, 4, {256, 500}, 10, 7, 1000, kNever},
    {"every item heavier than the bound", 100, 2, {256, 5}, 10, 0, 0, kNever},
    {"stopped early", 3000, 2, {256, 1 << 20}, 1, 0, 0, 100},
    {"stopped at the first item", 3000, 4, {64, 1 << 20}, 1, 0, 0, 0},
    {"stopped at a heavy item", 300, 3, {256, 500}, 10, 50, 1000, 150},
};

INSTANTIATE_TEST_SUITE_P(Table, InOrderWorkTest, ::testing::ValuesIn(kPoolCases),
                         testing::RowName());

}  // namespace
}  // namespace tallumo
