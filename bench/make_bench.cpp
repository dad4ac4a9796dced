// Prints how long tallumo-make takes to draw its cards and to write their
// files; the goal is 100,000 cards in 5 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/make/card_files.h"
#include "cli/make/card_maker.h"
#include "game/claim_code.h"

namespace tallumo {
namespace {

void BM_MakeDistinctCards(benchmark::State& state) {
  const auto kind = static_cast<BingoKind>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(MakeDistinctCards(kind, count, 1));
  }
  state.counters["cards/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MakeDistinctCards)
    ->ArgsProduct({{static_cast<int>(BingoKind::k75), static_cast<int>(BingoKind::k80)}, {100000}})
    ->Unit(benchmark::kMillisecond);

// The claim codes of a run: one keyed hash a card.
void BM_MakeClaimCodes(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    for (std::size_t serial = 1; serial <= count; ++serial) {
      benchmark::DoNotOptimize(MakeClaimCode("15327291816859301370", SerialText(serial, count)));
    }
  }
  state.counters["codes/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MakeClaimCodes)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each file is written as Save writes one: beside its target, synced to the
// disk, then renamed into place.
void BM_WriteCardFiles(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<Card> cards = MakeDistinctCards(BingoKind::k75, count, 1);
  const std::vector<std::string> codes(count, "K7Q2PX");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tallumo-make-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
    CardFileWriter writer(dir.string(), count);
    writer.RequireNoTargets();
    writer.WriteAll(cards, codes);
  }
  std::filesystem::remove_all(dir);
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
// 100,000 files take minutes while each one is synced on its own.
BENCHMARK(BM_WriteCardFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tallumo

BENCHMARK_MAIN();
