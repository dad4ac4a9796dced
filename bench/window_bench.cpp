// Prints how long the window takes to start, to Read a 2,000-line card
// (4,000,000 cells), to redraw it and to Check it, on Qt's offscreen
// platform. Read goes through the real open dialog, answered at once; the
// dialog's own share is printed apart. Beside them, the card core's read and
// check of the same cards, and at the end the window's time over the core's:
//
//   build/bench/tallumo_window_bench
//
// On a machine that other work shares, repeat and interleave the runs; the
// fastest of each is kept for the ratios:
//
//   build/bench/tallumo_window_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true   (one command line)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QtGlobal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/card_file.h"
#include "card/number_check.h"
#include "platform/qt/application.h"
#include "tests/modal_answerers.h"
#include "tests/temp_dir.h"
#include "window/main.h"

namespace tallumo {
namespace {

// The benchmark's own folder: the open dialog lists the folder it opens in,
// and what else lies in the machine's temporary folder is not Read's cost.
const testing::TempDir& BenchFolder() {
  static const testing::TempDir folder;
  return folder;
}

// A card file of `size` card lines whose cells all read `cell`.
std::string MakeCardFile(std::int32_t size, const std::string& cell) {
  std::string path = BenchFolder().File("card.txt");
  std::ofstream out(path, std::ios::binary);
  const std::string border = BorderLine(size);
  std::string line = "|";
  for (std::int32_t col = 0; col < size; ++col) line += cell + "|";
  out << border << "\r\n";
  for (std::int32_t row = 0; row < size; ++row) out << line << "\r\n" << border << "\r\n";
  return path;
}

Application& App() { return *static_cast<Application*>(QCoreApplication::instance()); }

std::unique_ptr<TForm1> ShownForm() {
  auto form = App().CreateForm(Form1);
  form->show();
  (void)QTest::qWaitForWindowExposed(form.get());
  return form;
}

QString QStringOf(const std::string& path) { return QString::fromStdString(path); }

// Answers the open dialog with `path` as soon as it shows: how long a user
// takes to choose is not Read's cost.
class FileDialogAnswerer : public testing::FileDialogAnswerer {
 public:
  explicit FileDialogAnswerer(const std::string& path)
      : testing::FileDialogAnswerer(QStringOf(path), /*interval_ms=*/0) {}
};

void BM_WindowStart(benchmark::State& state) {
  for (auto _ : state) {
    auto form = ShownForm();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(form.get());
  }
}
BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond);

// The open dialog alone, shown and answered: Read's share that is not Read's.
void BM_OpenDialog(benchmark::State& state) {
  auto form = ShownForm();
  const FileDialogAnswerer answerer(BenchFolder().File("any.txt"));
  for (auto _ : state) benchmark::DoNotOptimize(form->OpenDialog1->Execute());
}
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);

// Read: both passes, the window fitted to the screen, the grid repainted.
void BM_ReadLargeCard(benchmark::State& state) {
  const std::string path = MakeCardFile(2000, " 42 ");
  auto form = ShownForm();
  const FileDialogAnswerer answerer(path);
  for (auto _ : state) {
    form->SpeedButton1Click();
    QCoreApplication::processEvents();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadLargeCard)->Unit(benchmark::kMillisecond);

// A full redraw of the cells in view of a 4,000,000-cell card.
void BM_RedrawLargeCard(benchmark::State& state) {
  const std::string path = MakeCardFile(2000, " 42 ");
  auto form = ShownForm();
  const FileDialogAnswerer answerer(path);
  form->SpeedButton1Click();
  for (auto _ : state) {
    form->FormPaint();
    form->DrawGrid1->repaint();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_RedrawLargeCard)->Unit(benchmark::kMillisecond);

// The empty number hits every blank cell: 4,000,000 hit notifications, most
// of them out of view, and a hit text of 4 MB in the status bar.
void BM_CheckHitsEveryCell(benchmark::State& state) {
  const std::string path = MakeCardFile(2000, "    ");
  auto form = ShownForm();
  const FileDialogAnswerer answerer(path);
  form->Edit1->setText(QString());
  for (auto _ : state) {
    state.PauseTiming();
    form->SpeedButton1Click();
    QCoreApplication::processEvents();  // what Read left for the event loop
    state.ResumeTiming();
    form->SpeedButton3Click();
    QCoreApplication::processEvents();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_CheckHitsEveryCell)->Unit(benchmark::kMillisecond);

// The core's share of Read: both passes and the cells, no window.
void BM_CoreReadLargeCard(benchmark::State& state) {
  const std::string path = MakeCardFile(2000, " 42 ");
  for (auto _ : state) {
    Card card;
    TextFile file;
    LoadCardLines(file, path, card, [](std::int32_t) {});
    file.Close();
    benchmark::DoNotOptimize(card);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_CoreReadLargeCard)->Unit(benchmark::kMillisecond);

// The core's share of that Check: the empty number over the blank card.
void BM_CoreCheckHitsEveryCell(benchmark::State& state) {
  const std::string path = MakeCardFile(2000, "    ");
  Card loaded;
  TextFile file;
  LoadCardLines(file, path, loaded, [](std::int32_t) {});
  file.Close();
  std::filesystem::remove(path);
  for (auto _ : state) {
    state.PauseTiming();
    Card card = loaded;
    state.ResumeTiming();
    auto result = CheckCalledNumbers(card, "", [](std::int32_t, std::int32_t) {});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_CoreCheckHitsEveryCell)->Unit(benchmark::kMillisecond);

// The console table, and of repeated runs the fastest kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      KeepFastest(real_times_, run.run_name.function_name, run.GetAdjustedRealTime());
      KeepFastest(cpu_times_, run.run_name.function_name, run.GetAdjustedCPUTime());
    }
  }

  // The ratio of real times, and beside it that of CPU times, which other
  // work on a shared machine disturbs less.
  void PrintRatio(const char* what, const std::string& top, const std::string& bottom,
                  double goal) const {
    const auto ratio = [&](const std::map<std::string, double>& times) {
      const auto numerator = times.find(top);
      const auto denominator = times.find(bottom);
      return numerator == times.end() || denominator == times.end()
                 ? std::optional<double>()
                 : numerator->second / denominator->second;
    };
    const std::optional<double> real = ratio(real_times_);
    if (!real) return;
    std::printf("%s: %.2fx (goal <= %.1fx)\n", what, *real, goal);
    std::printf("  the same in CPU time: %.2fx\n", *ratio(cpu_times_));
  }

 private:
  static void KeepFastest(std::map<std::string, double>& times, const std::string& name,
                          double time) {
    const auto [kept, added] = times.emplace(name, time);
    if (!added && time < kept->second) kept->second = time;
  }

  std::map<std::string, double> real_times_;
  std::map<std::string, double> cpu_times_;
};

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tallumo::Application application(argc, argv);
  application.SetTitle("Tallumo");
  benchmark::Initialize(&argc, argv);
  tallumo::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("window Read / core read, 2,000-line card", "BM_ReadLargeCard",
                      "BM_CoreReadLargeCard", 1.3);
  reporter.PrintRatio("window Check / core check, every cell of it hit", "BM_CheckHitsEveryCell",
                      "BM_CoreCheckHitsEveryCell", 1.5);
  benchmark::Shutdown();
  return 0;
}
