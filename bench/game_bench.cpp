// The game core at a hall's scale: a live call over 100,000 cards in the
// register, and tallumo-check --winners with a crazy drawn pattern against
// the same run with line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_cards.h"
#include "card/card.h"
#include "game/card_register.h"
#include "tests/drawn_card.h"

namespace tallumo {
namespace {

constexpr int kRegisterCards = 100'000;
constexpr int kHallCards = 10'000;
constexpr int kHallCalls = 50;
constexpr int kBallCount = 75;

// The 75 balls in a drawn order.
std::vector<std::string> DrawnBalls(std::mt19937& random) {
  std::vector<int> numbers(kBallCount);
  std::iota(numbers.begin(), numbers.end(), 1);
  std::shuffle(numbers.begin(), numbers.end(), random);
  std::vector<std::string> balls;
  balls.reserve(numbers.size());
  for (const int number : numbers) balls.push_back(std::to_string(number));
  return balls;
}

// One call a timed step: a night's 75 balls, then every call taken back
// outside the timing and the night again.
void BM_RegisterCall(benchmark::State& state) {
  std::mt19937 random(2026);
  CardRegister game;
  for (int card = 0; card < kRegisterCards; ++card) {
    game.Add({std::to_string(card), "", bench::DrawnHallCard(random)});
  }
  const std::vector<std::string> balls = DrawnBalls(random);
  std::size_t next = 0;
  std::int64_t marked = 0;
  for (auto _ : state) {
    if (next == balls.size()) {
      state.PauseTiming();
      while (game.Undo()) {
      }
      next = 0;
      state.ResumeTiming();
    }
    marked += game.Call(balls[next++]).cells_marked;
  }
  state.counters["cards"] = kRegisterCards;
  state.counters["cells_marked_a_call"] =
      static_cast<double>(marked) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RegisterCall)->Unit(benchmark::kMillisecond)->Iterations(750)->Repetitions(3);

// A call and its undo, for the caller's "take back".
void BM_RegisterCallAndUndo(benchmark::State& state) {
  std::mt19937 random(2026);
  CardRegister game;
  for (int card = 0; card < kRegisterCards; ++card) {
    game.Add({std::to_string(card), "", bench::DrawnHallCard(random)});
  }
  const std::vector<std::string> balls = DrawnBalls(random);
  for (std::size_t ball = 0; ball < 40; ++ball) game.Call(balls[ball]);
  std::size_t next = 40;
  for (auto _ : state) {
    game.Call(balls[next]);
    game.Undo();
    next = next + 1 == balls.size() ? 40 : next + 1;
  }
  state.counters["cards"] = kRegisterCards;
}
BENCHMARK(BM_RegisterCallAndUndo)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(3);

// A hall of card files and a kite drawn in a corner, with its tail along
// the diagonal.
class Hall {
 public:
  Hall() {
    std::mt19937 random(2025);
    for (int index = 0; index < kHallCards; ++index) {
      paths_.push_back(
          folder_.Save("card-" + std::to_string(index) + ".txt", bench::DrawnHallCard(random)));
    }
    kite_ =
        folder_.Save("kite.txt", testing::DrawnCard({"xx...", "xx...", "..x..", "...x.", "....x"}));
    called_ = bench::DrawnCalls(random, kHallCalls);
  }

  bench::ProgramRun Run(const std::string& pattern) const {
    std::vector<std::string> args = {TALLUMO_CHECK_PROGRAM, "--winners", "-p", pattern, called_};
    args.insert(args.end(), paths_.begin(), paths_.end());
    return bench::RunProgram(std::move(args), ".", "/dev/null");
  }
  const std::string& Kite() const { return kite_; }

 private:
  bench::CardFolder folder_;
  std::vector<std::string> paths_;
  std::string kite_;
  std::string called_;
};

// The two runs take turns, so that other work on the machine weighs on both
// alike; the time shown is the crazy kite's own CPU time.
void BM_CrazyKiteOverLine(benchmark::State& state) {
  const Hall hall;
  double kite_seconds = 0;
  double line_seconds = 0;
  for (auto _ : state) {
    const bench::ProgramRun line = hall.Run("line");
    const bench::ProgramRun kite = hall.Run("crazy:" + hall.Kite());
    // 1: no card won.
    if (line.exit_status > 1 || kite.exit_status > 1) state.SkipWithError("tallumo-check failed");
    line_seconds += line.cpu_seconds;
    kite_seconds += kite.cpu_seconds;
    state.SetIterationTime(kite.cpu_seconds);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["line_ms"] = 1000 * line_seconds / runs;
  state.counters["kite_ms"] = 1000 * kite_seconds / runs;
  state.counters["kite_over_line"] = kite_seconds / line_seconds;
}
BENCHMARK(BM_CrazyKiteOverLine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

}  // namespace
}  // namespace tallumo

BENCHMARK_MAIN();
