// Prints how long reading, checking and saving large cards take, how the
// check grows with the length of the called list, and the heap a cell costs.
//
//   build/bench/tallumo_card_bench [--benchmark_repetitions=5]
//
// After the table comes a summary of ratios (of CPU times, steadier than
// wall-clock ones on a shared machine; of repeated runs the fastest): the
// check of 90 fields against the check of one field on the 2,000 x 2,000
// card, and the heap bytes a cell takes in the card and, beside it, during a
// check.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_cards.h"
#include "bench/heap_count.h"
#include "card/card_file.h"
#include "card/number_check.h"

namespace tallumo {
namespace {

using bench::HeapInUse;
using bench::HeapPeak;
using bench::ResetHeapPeak;

constexpr std::int32_t kLargeSize = 2000;

// A size x size card whose cells all read "  5 ".
Card FivesCard(std::int32_t size) {
  Card card(size);
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) card.SetCardCell(col, row, "  5 ");
  }
  return card;
}

const Card& LargeNumberedCard() {
  static const Card card = bench::NumberedCard(kLargeSize);
  return card;
}

// "first,first+1,...,last".
std::string CalledRange(int first, int last) {
  std::string called = std::to_string(first);
  for (int number = first + 1; number <= last; ++number) called += "," + std::to_string(number);
  return called;
}

std::string SavedCardFile(const Card& card) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("tallumo-bench-" + std::to_string(card.CardCols()) + "-" +
                       std::to_string(::getpid()) + ".txt"))
                         .string();
  TextFile file;
  SaveCardText(file, path, card);
  file.Close();
  return path;
}

double PerCell(std::size_t bytes, const Card& card) {
  return static_cast<double>(bytes) / (static_cast<double>(card.CardCols()) * card.CardRows());
}

// Checks `called` against fresh copies of `card`, and counts the heap: the
// card's, the check's at its peak beyond what its result keeps (its working
// memory, the index included), and its result's (the status texts).
void RunCheck(benchmark::State& state, const Card& card, const std::string& called) {
  const std::size_t empty = HeapInUse();
  Card fresh = card;
  const std::size_t card_heap = HeapInUse() - empty;
  std::optional<CheckResult> result;
  std::size_t work_heap = 0;
  std::size_t texts_heap = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    // Outside the timing: the copy, and freeing the last run's texts.
    state.PauseTiming();
    fresh = card;
    result.reset();
    const std::size_t start = HeapInUse();
    ResetHeapPeak();
    hits = 0;
    state.ResumeTiming();
    result.emplace(CheckCalledNumbers(fresh, called, [&](std::int32_t, std::int32_t) { ++hits; }));
    benchmark::DoNotOptimize(*result);
    state.PauseTiming();
    work_heap = std::max(work_heap, HeapPeak() - HeapInUse());
    texts_heap = std::max(texts_heap, HeapInUse() - start);
    state.ResumeTiming();
  }
  state.counters["cells"] = static_cast<double>(card.CardCols()) * card.CardRows();
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["card_B/cell"] = PerCell(card_heap, card);
  state.counters["work_B/cell"] = PerCell(work_heap, card);
  state.counters["texts_B/cell"] = PerCell(texts_heap, card);
}

// The numbers 1 to `fields` called on the large numbered card.
void BM_CheckFields(benchmark::State& state) {
  RunCheck(state, LargeNumberedCard(), CalledRange(1, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CheckFields)->Arg(1)->Arg(2)->Arg(3)->Arg(10)->Arg(90)->Unit(benchmark::kMillisecond);

// Every cell hit: all 10,000 numbers of the large numbered card, or one
// number on a card of fives.
void BM_CheckEveryCell(benchmark::State& state) {
  if (state.range(0) == 1) {
    static const Card fives = FivesCard(kLargeSize);
    RunCheck(state, fives, "5");
  } else {
    RunCheck(state, LargeNumberedCard(), CalledRange(0, 9999));
  }
}
BENCHMARK(BM_CheckEveryCell)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

// A whole game, the numbers 1 to 75, on a small and on the large card.
void BM_CheckCalledNumbers(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  static const Card small = bench::NumberedCard(5);
  RunCheck(state, size == kLargeSize ? LargeNumberedCard() : small, CalledRange(1, 75));
}
BENCHMARK(BM_CheckCalledNumbers)->Arg(5)->Arg(kLargeSize)->Unit(benchmark::kMillisecond);

void BM_LoadCardLines(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  const std::string path =
      SavedCardFile(size == kLargeSize ? LargeNumberedCard() : bench::NumberedCard(size));
  std::size_t card_heap = 0;
  for (auto _ : state) {
    Card card;
    TextFile file;
    const std::size_t start = HeapInUse();
    ResetHeapPeak();
    LoadCardLines(file, path, card, [](std::int32_t) {});
    file.Close();
    card_heap = HeapPeak() - start;
    benchmark::DoNotOptimize(card);
  }
  state.counters["cells"] = static_cast<double>(size) * size;
  state.counters["read_B/cell"] =
      static_cast<double>(card_heap) / (static_cast<double>(size) * size);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadCardLines)->Arg(5)->Arg(200)->Arg(kLargeSize)->Unit(benchmark::kMillisecond);

void BM_SaveCardText(benchmark::State& state) {
  const std::string path = SavedCardFile(LargeNumberedCard());
  TextFile file;
  for (auto _ : state) {
    SaveCardText(file, path, LargeNumberedCard());
    file.Close();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveCardText)->Unit(benchmark::kMillisecond);

// The console table, and the runs kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Of repeated runs, the fastest: the one least disturbed.
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto [kept, added] = runs_.emplace(run.benchmark_name(), run);
      if (!added && run.GetAdjustedCPUTime() < kept->second.GetAdjustedCPUTime()) {
        kept->second = run;
      }
    }
  }

  void PrintSummary() const {
    std::printf("\nSummary (2,000 x 2,000 card):\n");
    const Run* one = Find("BM_CheckFields/1");
    const Run* ninety = Find("BM_CheckFields/90");
    if (one != nullptr && ninety != nullptr) {
      std::printf("  check of 90 fields / check of 1 field: %.2f (goal: at most 3)\n",
                  ninety->GetAdjustedCPUTime() / one->GetAdjustedCPUTime());
    }
    const Run* every = Find("BM_CheckEveryCell/1");
    const Run* every_list = Find("BM_CheckEveryCell/10000");
    if (every != nullptr && every_list != nullptr) {
      std::printf("  every cell hit, 10,000 fields / 1 field: %.2f\n",
                  every_list->GetAdjustedCPUTime() / every->GetAdjustedCPUTime());
    }
    double card = 0;
    double work = 0;
    double total = 0;
    std::string worst_work;
    std::string worst_total;
    for (const auto& named_run : runs_) {
      const std::string& name = named_run.first;
      const auto& run = named_run.second;
      const auto counter = [&](const char* key) {
        const auto found = run.counters.find(key);
        return found == run.counters.end() ? 0.0 : found->second.value;
      };
      if (counter("cells") != static_cast<double>(kLargeSize) * kLargeSize) continue;
      card = std::max(card, counter("card_B/cell"));
      if (counter("work_B/cell") >= work) {
        work = counter("work_B/cell");
        worst_work = name;
      }
      const double all = counter("card_B/cell") + counter("work_B/cell") + counter("texts_B/cell");
      if (all >= total) {
        total = all;
        worst_total = name;
      }
    }
    if (card > 0) {
      std::printf("  heap of the card: %.2f bytes a cell\n", card);
      std::printf("  check's working heap beside it, most of any run (%s): %.2f bytes a cell\n",
                  worst_work.c_str(), work);
      std::printf("  card + working heap: %.2f bytes a cell (goal: at most 16)\n", card + work);
      std::printf("  card + working heap + status texts, most of any run (%s): %.2f bytes a cell\n",
                  worst_total.c_str(), total);
    }
  }

 private:
  const Run* Find(const std::string& name) const {
    const auto found = runs_.find(name);
    return found == runs_.end() ? nullptr : &found->second;
  }

  std::map<std::string, Run> runs_;
};

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tallumo::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
