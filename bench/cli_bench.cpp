// Prints what finding the win and the complete lines cost beside the check
// of one large card, and through the built tallumo-check for a hall of small
// cards, with and without --winners. The ratios come last.
//
//   build/bench/tallumo_cli_bench
//   build/bench/tallumo_cli_bench --benchmark_filter=OneCall   (the cost a cell of one call)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_cards.h"
#include "card/card_file.h"
#include "card/number_check.h"
#include "cli/check_card.h"
#include "game/card_lines.h"
#include "game/card_win.h"
#include "game/pattern.h"

namespace tallumo {
namespace {

constexpr std::int32_t kLargeSize = 2000;
constexpr int kLargeCalls = 90;
constexpr int kHallCards = 10'000;
constexpr int kHallCalls = 40;

// A 2000 x 2000 card of the numbers 1 to 99 in random cells and a free
// cell in the middle: the 90 calls hit nine cells in ten, so the win looks
// far along most lines.
Card LargeCard() {
  Card card = bench::RandomNumberCard(kLargeSize, 75);
  card.SetCardCell(kLargeSize / 2, kLargeSize / 2, kFreeText);
  return card;
}

std::string CalledNumbers(int count) {
  std::string called = "1";
  for (int number = 2; number <= count; ++number) {
    called += "," + std::to_string(number);
  }
  return called;
}

void BM_CheckAlone(benchmark::State& state) {
  const Card loaded = LargeCard();
  const std::string called = CalledNumbers(kLargeCalls);
  for (auto _ : state) {
    state.PauseTiming();
    Card card = loaded;
    state.ResumeTiming();
    auto result = CheckCalledNumbers(card, called, [](std::int32_t, std::int32_t) {});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_CheckAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

void BM_CheckAndFindWin(benchmark::State& state) {
  const Card loaded = LargeCard();
  const tallumo::CalledList called(CalledNumbers(kLargeCalls));
  const Pattern line = *Pattern::Named("line");
  for (auto _ : state) {
    state.PauseTiming();
    Card card = loaded;
    state.ResumeTiming();
    auto checked = CheckAndFindWin(card, called, line);
    benchmark::DoNotOptimize(checked);
  }
}
BENCHMARK(BM_CheckAndFindWin)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// The win's own part, apart from the check: each line given up at its
// first cell that no call marks.
void BM_WinCountAlone(benchmark::State& state) {
  const Card loaded = LargeCard();
  const tallumo::CalledList called(CalledNumbers(kLargeCalls));
  const Pattern line = *Pattern::Named("line");
  for (auto _ : state) {
    benchmark::DoNotOptimize(FirstWinCall(line, loaded, called));
  }
}
BENCHMARK(BM_WinCountAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// The complete lines of the card as the check leaves it, with their text:
// the record's fourth line.
void BM_CompleteLinesAlone(benchmark::State& state) {
  Card card = LargeCard();
  CheckCalledNumbers(card, CalledNumbers(kLargeCalls), [](std::int32_t, std::int32_t) {});
  for (auto _ : state) {
    std::string text = LinesText(CompleteLines(card));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_CompleteLinesAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// All tallumo-check does after the read of the large card for one call:
// the check, the win line, the complete lines and the record. Its time a
// cell is printed below the table.
void BM_OneCallAfterRead(benchmark::State& state) {
  const Card loaded = LargeCard();
  const Pattern line = *Pattern::Named("line");
  const tallumo::CalledList called("5");
  Card card;
  for (auto _ : state) {
    // Outside the timing: the fresh card, copied into the same memory.
    state.PauseTiming();
    card = loaded;
    state.ResumeTiming();
    const CheckedCard checked = CheckAndFindWin(card, called, line);
    std::string record = CardRecord("card2000.txt", checked, card);
    benchmark::DoNotOptimize(record);
  }
  state.counters["cells"] = static_cast<double>(kLargeSize) * kLargeSize;
}
BENCHMARK(BM_OneCallAfterRead)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// A hall of 5 x 5 cards as Save writes them.
class Hall {
 public:
  Hall() {
    std::mt19937 random(2024);
    for (int index = 0; index < kHallCards; ++index) {
      paths_.push_back(
          folder_.Save("card-" + std::to_string(index) + ".txt", bench::DrawnHallCard(random)));
    }
    called_ = bench::DrawnCalls(random, kHallCalls);
  }

  // Runs the program on every card with its output to /dev/null.
  bench::ProgramRun Run(bool winners) const {
    std::vector<std::string> args = {TALLUMO_CHECK_PROGRAM};
    if (winners) args.emplace_back("--winners");
    args.push_back(called_);
    args.insert(args.end(), paths_.begin(), paths_.end());
    return bench::RunProgram(std::move(args), ".", "/dev/null");
  }

 private:
  bench::CardFolder folder_;
  std::vector<std::string> paths_;
  std::string called_;
};

const Hall& TheHall() {
  static const Hall hall;
  return hall;
}

// The time shown is the program's own CPU time, which other work on the
// machine disturbs less than the wall clock; "wall_ms" is beside it.
void RunHall(benchmark::State& state, bool winners) {
  const Hall& hall = TheHall();
  double wall_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bench::ProgramRun ran = hall.Run(winners);
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // --winners: 1 when no card won.
    if (ran.exit_status != 0 && !(winners && ran.exit_status == 1)) {
      state.SkipWithError("tallumo-check failed");
    }
    state.SetIterationTime(ran.cpu_seconds);
  }
  state.counters["wall_ms"] = 1000 * wall_seconds / static_cast<double>(state.iterations());
}

void BM_HallRecords(benchmark::State& state) { RunHall(state, false); }
BENCHMARK(BM_HallRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

void BM_HallWinners(benchmark::State& state) { RunHall(state, true); }
BENCHMARK(BM_HallWinners)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

// The console's table, and each benchmark's median time kept for the
// ratios: the CPU time in this process, the manual time (the program's CPU
// time) for the runs of the program.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median && !run.error_occurred) {
        times_[run.run_name.function_name] =
            run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio(const char* what, const std::string& numerator, const std::string& denominator,
                  double goal) const {
    const auto top = times_.find(numerator);
    const auto bottom = times_.find(denominator);
    if (top == times_.end() || bottom == times_.end()) return;
    std::printf("%s: %.3fx (goal <= %.1fx)\n", what, top->second / bottom->second, goal);
  }

  void PrintSumRatio(const char* what, const std::string& whole, const std::string& part,
                     double goal) const {
    const auto base = times_.find(whole);
    const auto extra = times_.find(part);
    if (base == times_.end() || extra == times_.end()) return;
    std::printf("%s: %.3fx (goal <= %.1fx)\n", what, (base->second + extra->second) / base->second,
                goal);
  }

  // The median time of `name` over `count` items, in nanoseconds.
  void PrintEach(const char* what, const std::string& name, double count, double goal) const {
    const auto found = times_.find(name);
    if (found == times_.end()) return;
    std::printf("%s: %.2f ns (goal <= %.1f ns)\n", what, found->second * 1e6 / count, goal);
  }

  // (with + extra) / base.
  void PrintSumRatio(const char* what, const std::string& base, const std::string& with,
                     const std::string& extra, double goal) const {
    const auto bottom = times_.find(base);
    const auto top = times_.find(with);
    const auto added = times_.find(extra);
    if (bottom == times_.end() || top == times_.end() || added == times_.end()) {
      return;
    }
    std::printf("%s: %.3fx (goal <= %.1fx)\n", what, (top->second + added->second) / bottom->second,
                goal);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tallumo::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("win found with the check / check alone, 2000 x 2000 card, 90 calls",
                      "BM_CheckAndFindWin", "BM_CheckAlone", 1.3);
  reporter.PrintSumRatio("(check alone + win count alone) / check alone, the same card",
                         "BM_CheckAlone", "BM_WinCountAlone", 1.3);
  reporter.PrintSumRatio(
      "(win found with the check + complete lines) / check alone, the same "
      "card",
      "BM_CheckAlone", "BM_CheckAndFindWin", "BM_CompleteLinesAlone", 1.3);
  reporter.PrintEach(
      "check + win line + complete lines + record of one call, 2000 x 2000 card, a cell",
      "BM_OneCallAfterRead", static_cast<double>(tallumo::kLargeSize) * tallumo::kLargeSize, 1.5);
  reporter.PrintRatio("--winners / records, 10000 5 x 5 cards, 40 calls, through the program",
                      "BM_HallWinners", "BM_HallRecords", 1.1);
  benchmark::Shutdown();
  return 0;
}
