// Prints how long reading, checking and saving large cards take.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "card/card_file.h"
#include "card/number_check.h"

namespace tallumo {
namespace {

// A card file of `size` full card lines, numbered cell after cell.
std::string MakeCardFile(std::int32_t size) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tallumo-bench-" + std::to_string(size) + "-" +
                             std::to_string(::getpid()) + ".txt"))
                               .string();
  std::ofstream out(path, std::ios::binary);
  const std::string border = BorderLine(size);
  out << border << "\r\n";
  char cell[8];
  for (std::int32_t row = 0; row < size; ++row) {
    std::string line = "|";
    for (std::int32_t col = 0; col < size; ++col) {
      std::snprintf(cell, sizeof cell, "%4d", (row * size + col) % 10000);
      line += cell;
      line += '|';
    }
    out << line << "\r\n" << border << "\r\n";
  }
  return path;
}

void BM_LoadCardLines(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  const std::string path = MakeCardFile(size);
  for (auto _ : state) {
    Card card;
    TextFile file;
    LoadCardLines(file, path, card, [](std::int32_t) {});
    file.Close();
    benchmark::DoNotOptimize(card);
  }
  state.counters["cells"] = static_cast<double>(size) * size;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadCardLines)->Arg(5)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_CheckCalledNumbers(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  const std::string path = MakeCardFile(size);
  Card loaded;
  TextFile file;
  LoadCardLines(file, path, loaded, [](std::int32_t) {});
  file.Close();
  std::filesystem::remove(path);
  // A whole game: the numbers 1 to 75 called.
  std::string called = "1";
  for (int number = 2; number <= 75; ++number) called += "," + std::to_string(number);
  for (auto _ : state) {
    state.PauseTiming();
    Card card = loaded;
    state.ResumeTiming();
    auto result = CheckCalledNumbers(card, called, [](std::int32_t, std::int32_t) {});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_CheckCalledNumbers)->Arg(5)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SaveCardText(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  const std::string path = MakeCardFile(size);
  Card card;
  TextFile file;
  LoadCardLines(file, path, card, [](std::int32_t) {});
  file.Close();
  for (auto _ : state) {
    SaveCardText(file, path, card);
    file.Close();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveCardText)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallumo

BENCHMARK_MAIN();
