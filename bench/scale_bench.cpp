// Prints what tallumo-check costs on the work people give it, against
// programs that only read the same files:
//
//   build/bench/tallumo_scale_bench [--benchmark_repetitions=3]
//
// A hall is 9,000 5 x 5 card files (a hall's case of paper): one run of 40
// calls on one thread against cat of the same files, and a night of 75
// calls with --winners against the same run with 1 call. The 2,000-line
// stress card (4,000,000 cells, 40 MB) is checked with 1 and with 90 fields
// against grep -c '|' of it, and with 10,000 fields, which hit every cell,
// against the one-field run; beside it, the program's memory a cell, and
// what the memory a check must take costs alone: the file read whole into
// fresh memory, and 5 bytes a cell beside it for the card. The card's
// numbers are 0 to 9,999, each in 400 cells.
// Programs are timed on the wall clock, each run with its output to
// /dev/null (grep's to a file), the files in the page cache. The ratios
// come last, each with the command that makes its figures; on a machine
// shared with other work, add --benchmark_enable_random_interleaving=true
// so that the programs take their turns under the same load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_cards.h"

namespace tallumo {
namespace {

constexpr std::int32_t kLargeSize = 2000;
constexpr int kHallCards = 9'000;
constexpr int kHallCalls = 40;
constexpr int kNightCalls = 75;

using bench::CardFolder;

// The 2,000 x 2,000 card of the numbers 0 to 9,999, each in 400 cells, in
// a folder of its own.
const std::string& LargeCardPath() {
  static const CardFolder folder;
  static const std::string path = folder.Save("card2000.txt", bench::NumberedCard(kLargeSize));
  return path;
}

std::string LargeCardFolder() {
  return std::filesystem::path(LargeCardPath()).parent_path().string();
}

// 5 x 5 cards as Save writes them, named c0.txt, c1.txt, ...; the calls
// of an evening, the first 40 and the first one of them the shorter lists.
struct Hall {
  CardFolder folder;
  std::vector<std::string> names;
  std::string night;

  Hall() {
    std::mt19937 random(2024);
    for (int index = 0; index < kHallCards; ++index) {
      names.push_back("c" + std::to_string(index) + ".txt");
      folder.Save(names.back(), bench::DrawnHallCard(random));
    }
    night = bench::DrawnCalls(random, kNightCalls);
  }

  // The first `count` calls of the night.
  std::string Calls(int count) const {
    std::size_t end = 0;
    for (int call = 0; call < count && end != std::string::npos; ++call) {
      end = night.find(',', end + (call > 0 ? 1 : 0));
    }
    return night.substr(0, end);
  }
};

const Hall& TheHall() {
  static const Hall hall;
  return hall;
}

// Times a program's runs on the wall clock; "cpu_ms" beside it is its own
// processor time, which other work on the machine disturbs less, and
// "rss_B/cell" the most memory it held, for a cell of the stress card. Exit
// status 1 is --winners' "none won".
void TimeProgram(benchmark::State& state, const std::vector<std::string>& args,
                 const std::string& dir, const char* out = "/dev/null") {
  double cpu_seconds = 0;
  long max_rss_kib = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bench::ProgramRun ran = bench::RunProgram(args, dir, out);
    cpu_seconds += ran.cpu_seconds;
    max_rss_kib = std::max(max_rss_kib, ran.max_rss_kib);
    if (ran.exit_status != 0 && ran.exit_status != 1) state.SkipWithError("the program failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["cpu_ms"] = 1000 * cpu_seconds / static_cast<double>(state.iterations());
  state.counters["rss_B/cell"] =
      1024.0 * static_cast<double>(max_rss_kib) / (double{kLargeSize} * kLargeSize);
}

// "1,2,...,count".
std::string Numbers(int count) {
  std::string called = "1";
  for (int number = 2; number <= count; ++number) called += "," + std::to_string(number);
  return called;
}

// ---- One large card ----------------------------------------------------

void BM_ProgramOneNumber(benchmark::State& state) {
  TimeProgram(state, {TALLUMO_CHECK_PROGRAM, "5", "card2000.txt"}, LargeCardFolder());
}
BENCHMARK(BM_ProgramOneNumber)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ProgramNinetyFields(benchmark::State& state) {
  TimeProgram(state, {TALLUMO_CHECK_PROGRAM, Numbers(90), "card2000.txt"}, LargeCardFolder());
}
BENCHMARK(BM_ProgramNinetyFields)->Unit(benchmark::kMillisecond)->UseManualTime();

// The card's numbers are 0 to 9,999: every cell is hit.
void BM_ProgramEveryCell(benchmark::State& state) {
  TimeProgram(state, {TALLUMO_CHECK_PROGRAM, "0," + Numbers(9'999), "card2000.txt"},
              LargeCardFolder());
}
BENCHMARK(BM_ProgramEveryCell)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GrepBars(benchmark::State& state) {
  // Into a file: GNU grep stops at the first match when its output is
  // /dev/null, as if asked -q.
  TimeProgram(state, {"grep", "-c", "|", "card2000.txt"}, LargeCardFolder(), "grep.out");
}
BENCHMARK(BM_GrepBars)->Unit(benchmark::kMillisecond)->UseManualTime();

// Pages from the system, never used before: what malloc gives a large
// block, mapped here so that no earlier run's pages are reused.
class FreshPages {
 public:
  explicit FreshPages(std::size_t size)
      : size_(size),
        bytes_(static_cast<char*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~FreshPages() {
    if (bytes_ != MAP_FAILED) munmap(bytes_, size_);
  }
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;

  char* Bytes() const { return bytes_ == MAP_FAILED ? nullptr : bytes_; }

 private:
  std::size_t size_;
  char* bytes_;
};

// The memory a check of the stress card must take, and nothing else: the
// file read whole with read(2) into fresh pages, and the card's 5 bytes a
// cell filled beside it.
void BM_FreshMemoryAlone(benchmark::State& state) {
  const std::string& path = LargeCardPath();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      state.SkipWithError("cannot open the card");
      break;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const FreshPages file(size);
    const FreshPages card(std::size_t{5} * kLargeSize * kLargeSize);
    std::size_t got = 0;
    while (file.Bytes() != nullptr && got < size) {
      const ssize_t n = read(fd, file.Bytes() + got, size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got != size || card.Bytes() == nullptr) {
      state.SkipWithError("cannot read the card");
      break;
    }
    std::fill_n(card.Bytes(), std::size_t{5} * kLargeSize * kLargeSize, ' ');
    benchmark::DoNotOptimize(card.Bytes());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_FreshMemoryAlone)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- A hall of small cards ---------------------------------------------

std::vector<std::string> HallCheck(const std::vector<std::string>& options, int calls) {
  const Hall& hall = TheHall();
  std::vector<std::string> args = {TALLUMO_CHECK_PROGRAM};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(hall.Calls(calls));
  args.insert(args.end(), hall.names.begin(), hall.names.end());
  return args;
}

// Each hall run on its own: the ratios keep the fastest of five, which on a
// shared machine is the one the other work disturbed least.
void HallRuns(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
}

void BM_Hall(benchmark::State& state) {
  TimeProgram(state, HallCheck({"--jobs=1"}, kHallCalls), TheHall().folder.Path().string());
}
BENCHMARK(BM_Hall)->Apply(HallRuns);

void BM_HallCat(benchmark::State& state) {
  const Hall& hall = TheHall();
  std::vector<std::string> args = {"cat"};
  args.insert(args.end(), hall.names.begin(), hall.names.end());
  TimeProgram(state, args, hall.folder.Path().string());
}
BENCHMARK(BM_HallCat)->Apply(HallRuns);

void BM_NightWinners(benchmark::State& state) {
  TimeProgram(state, HallCheck({"--jobs=1", "--winners"}, kNightCalls),
              TheHall().folder.Path().string());
}
BENCHMARK(BM_NightWinners)->Apply(HallRuns);

void BM_OneCallWinners(benchmark::State& state) {
  TimeProgram(state, HallCheck({"--jobs=1", "--winners"}, 1), TheHall().folder.Path().string());
}
BENCHMARK(BM_OneCallWinners)->Apply(HallRuns);

// The console table, and of repeated runs the fastest, the least disturbed
// on a shared machine, kept for the ratios.
constexpr double kNoGoal = 0;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double time = run.GetAdjustedRealTime();
      const auto [kept, added] = times_.emplace(run.run_name.function_name, time);
      if (!added && time < kept->second) kept->second = time;
      const auto rss = run.counters.find("rss_B/cell");
      if (rss != run.counters.end() && run.run_name.function_name.starts_with("BM_Program")) {
        most_rss_per_cell_ = std::max(most_rss_per_cell_, rss->second.value);
      }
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

  // A goal of kNoGoal prints the ratio alone.
  void PrintRatio(const char* what, const std::string& top, const std::string& bottom,
                  double goal) const {
    const auto numerator = times_.find(top);
    const auto denominator = times_.find(bottom);
    if (numerator == times_.end() || denominator == times_.end()) return;
    std::printf("%s: %.2fx", what, numerator->second / denominator->second);
    if (goal > 0) std::printf(" (goal <= %.1fx)", goal);
    const auto cpu_top = cpu_ms_.find(top);
    const auto cpu_bottom = cpu_ms_.find(bottom);
    if (cpu_top != cpu_ms_.end() && cpu_bottom != cpu_ms_.end()) {
      std::printf(", processor time %.2fx", cpu_top->second / cpu_bottom->second);
    }
    std::printf("\n  %s --benchmark_filter='^(%s|%s)/'\n", program_.c_str(), top.c_str(),
                bottom.c_str());
  }

  // The goal of 16 bytes a cell is the card's and the check's, which
  // tallumo_card_bench measures; this is the whole program's, for a look.
  void PrintMemory(const char* what) const {
    if (most_rss_per_cell_ > 0) std::printf("%s: %.1f bytes\n", what, most_rss_per_cell_);
  }

  std::string program_;

 private:
  double most_rss_per_cell_ = 0;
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
  reporter.PrintRatio("tallumo-check 5 card2000.txt / grep -c '|' card2000.txt",
                      "BM_ProgramOneNumber", "BM_GrepBars", 15);
  reporter.PrintRatio("the same with 90 fields / grep -c '|' card2000.txt",
                      "BM_ProgramNinetyFields", "BM_GrepBars", 15);
  reporter.PrintRatio("the memory that check takes, alone / grep -c '|' card2000.txt",
                      "BM_FreshMemoryAlone", "BM_GrepBars", tallumo::kNoGoal);
  reporter.PrintRatio("the same with 10,000 fields, every cell hit / with 1 field",
                      "BM_ProgramEveryCell", "BM_ProgramOneNumber", 4);
  reporter.PrintMemory(
      "the most memory of those runs, a cell of the card, the output's texts included");
  reporter.PrintRatio("tallumo-check --jobs=1, 9,000 5 x 5 cards, 40 calls / cat of the files",
                      "BM_Hall", "BM_HallCat", 1);
  reporter.PrintRatio("--winners, the same cards, 75 calls / 1 call", "BM_NightWinners",
                      "BM_OneCallWinners", 1.2);
  benchmark::Shutdown();
  return 0;
}
