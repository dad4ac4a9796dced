// Prints what reading a card costs against the floors the machine sets, and
// what a hall of small cards costs against cat(1) of the same files:
//
//   build/bench/tallumo_scale_bench [--benchmark_repetitions=3]
//
// The 2,000-line card (4,000,000 cells, 40 MB) is read by the core, twice
// with read(2) into one buffer (the floor of the reader's two passes), by
// the built tallumo-check with one number and by grep -c '|'. The hall is
// 50,000 5 x 5 card files checked by one tallumo-check run of 40 calls, with
// its jobs and with one, and cat of the same files. Programs are timed on
// the wall clock (the hall's jobs share the work between processors), each
// run with its output to /dev/null (grep's to a file), the files in the page
// cache. The ratios
// come last, each with the command that makes its figures; on a machine
// shared with other work, add --benchmark_enable_random_interleaving=true
// so that the hall's three programs take their turns under the same load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_cards.h"
#include "card/card_file.h"

namespace tallumo {
namespace {

constexpr std::int32_t kLargeSize = 2000;
constexpr int kHallCards = 50'000;
constexpr int kHallCalls = 40;
constexpr std::size_t kReadBytes = 1 << 20;

using bench::CardFolder;

// The 2,000 x 2,000 card of the numbers 1 to 99 at random, in a folder of
// its own.
const std::string& LargeCardPath() {
  static const CardFolder folder;
  static const std::string path =
      folder.Save("card2000.txt", bench::RandomNumberCard(kLargeSize, 75));
  return path;
}

std::string LargeCardFolder() {
  return std::filesystem::path(LargeCardPath()).parent_path().string();
}

// 5 x 5 cards as Save writes them, named c0.txt, c1.txt, ... so that 50,000
// of them fit on one command line.
struct Hall {
  CardFolder folder;
  std::vector<std::string> names;
  std::string called;

  Hall() {
    std::mt19937 random(2024);
    for (int index = 0; index < kHallCards; ++index) {
      names.push_back("c" + std::to_string(index) + ".txt");
      folder.Save(names.back(), bench::DrawnHallCard(random));
    }
    called = bench::DrawnCalls(random, kHallCalls);
  }
};

const Hall& TheHall() {
  static const Hall hall;
  return hall;
}

// Times a program's runs on the wall clock; "cpu_ms" beside it is its own
// processor time, which other work on the machine disturbs less.
void TimeProgram(benchmark::State& state, const std::vector<std::string>& args,
                 const std::string& dir, const char* out = "/dev/null") {
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bench::ProgramRun ran = bench::RunProgram(args, dir, out);
    cpu_seconds += ran.cpu_seconds;
    if (ran.exit_status != 0) state.SkipWithError("the program failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cpu_ms"] = 1000 * cpu_seconds / static_cast<double>(state.iterations());
}

// ---- One large card ----------------------------------------------------

void BM_CoreRead(benchmark::State& state) {
  const std::string& path = LargeCardPath();
  for (auto _ : state) {
    Card card;
    TextFile file;
    LoadCardLines(file, path, card, [](std::int32_t) {});
    file.Close();
    benchmark::DoNotOptimize(card);
  }
}
BENCHMARK(BM_CoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file read twice from its start into one buffer: what two passes over
// it cost at the least.
void BM_ReadTwice(benchmark::State& state) {
  const std::string& path = LargeCardPath();
  const auto buffer = std::make_unique<char[]>(kReadBytes);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (int pass = 0; pass < 2; ++pass) {
      ::lseek(fd, 0, SEEK_SET);
      while (::read(fd, buffer.get(), kReadBytes) > 0) {
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
  }
}
BENCHMARK(BM_ReadTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramOneNumber(benchmark::State& state) {
  TimeProgram(state, {TALLUMO_CHECK_PROGRAM, "5", "card2000.txt"}, LargeCardFolder());
}
BENCHMARK(BM_ProgramOneNumber)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GrepBars(benchmark::State& state) {
  // Into a file: GNU grep stops at the first match when its output is
  // /dev/null, as if asked -q.
  TimeProgram(state, {"grep", "-c", "|", "card2000.txt"}, LargeCardFolder(), "grep.out");
}
BENCHMARK(BM_GrepBars)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- A hall of small cards ---------------------------------------------

std::vector<std::string> HallCheck(const std::vector<std::string>& options) {
  const Hall& hall = TheHall();
  std::vector<std::string> args = {TALLUMO_CHECK_PROGRAM};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(hall.called);
  args.insert(args.end(), hall.names.begin(), hall.names.end());
  return args;
}

// Each hall run on its own: the ratios keep the fastest of five, which on a
// shared machine is the one the other work disturbed least.
void HallRuns(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
}

void BM_Hall(benchmark::State& state) {
  TimeProgram(state, HallCheck({}), TheHall().folder.Path().string());
}
BENCHMARK(BM_Hall)->Apply(HallRuns);

void BM_HallOneJob(benchmark::State& state) {
  TimeProgram(state, HallCheck({"--jobs=1"}), TheHall().folder.Path().string());
}
BENCHMARK(BM_HallOneJob)->Apply(HallRuns);

void BM_HallCat(benchmark::State& state) {
  const Hall& hall = TheHall();
  std::vector<std::string> args = {"cat"};
  args.insert(args.end(), hall.names.begin(), hall.names.end());
  TimeProgram(state, args, hall.folder.Path().string());
}
BENCHMARK(BM_HallCat)->Apply(HallRuns);

// The console table, and of repeated runs the fastest, the least disturbed
// on a shared machine, kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double time = run.GetAdjustedRealTime();
      const auto [kept, added] = times_.emplace(run.run_name.function_name, time);
      if (!added && time < kept->second) kept->second = time;
      const auto cpu = run.counters.find("cpu_ms");
      if (cpu != run.counters.end()) {
        const auto [kept_cpu, added_cpu] =
            cpu_ms_.emplace(run.run_name.function_name, cpu->second.value);
        if (!added_cpu && cpu->second.value < kept_cpu->second) {
          kept_cpu->second = cpu->second.value;
        }
      }
    }
  }

  void PrintRatio(const char* what, const std::string& top, const std::string& bottom,
                  double goal) const {
    const auto numerator = times_.find(top);
    const auto denominator = times_.find(bottom);
    if (numerator == times_.end() || denominator == times_.end()) return;
    std::printf("%s: %.2fx (goal <= %.1fx)", what, numerator->second / denominator->second, goal);
    const auto cpu_top = cpu_ms_.find(top);
    const auto cpu_bottom = cpu_ms_.find(bottom);
    if (cpu_top != cpu_ms_.end() && cpu_bottom != cpu_ms_.end()) {
      std::printf(", processor time %.2fx", cpu_top->second / cpu_bottom->second);
    }
    std::printf("\n  %s --benchmark_filter='^(%s|%s)/'\n", program_.c_str(), top.c_str(),
                bottom.c_str());
  }

  std::string program_;

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> cpu_ms_;
};

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tallumo::RatioReporter reporter;
  reporter.program_ = argv[0];
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("core read / read(2) twice, 2,000-line card", "BM_CoreRead", "BM_ReadTwice",
                      3);
  reporter.PrintRatio("tallumo-check 5 card2000.txt / grep -c '|' card2000.txt",
                      "BM_ProgramOneNumber", "BM_GrepBars", 4);
  reporter.PrintRatio("tallumo-check, 50,000 5 x 5 cards, 40 calls / cat of the files", "BM_Hall",
                      "BM_HallCat", 0.6);
  reporter.PrintRatio("the same with --jobs=1 / cat of the files", "BM_HallOneJob", "BM_HallCat",
                      0.6);
  reporter.PrintRatio("the hall with its jobs / with --jobs=1", "BM_Hall", "BM_HallOneJob", 1);
  benchmark::Shutdown();
  return 0;
}
