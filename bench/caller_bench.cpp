// What a call costs the caller, in the core and in the window, and what
// reading a hall's card files costs:
//   BM_CoreCall        one typed call of the caller's game over 100,000
//                      5 x 5 cards: the game file's line written, the
//                      marks, the winners, the cards one to go and the rows
//                      a screen shows of both lists (goal 1 ms); the game
//                      file in memory (/dev/shm), where its flush is free
//   BM_GameCall        the same with the game file on the disk, flushed
//   BM_WindowCall      the window's whole reaction to a typed call with
//                      10,000 cards: the game (file flushed), every panel
//                      and both windows painted (goal 16 ms, one frame); the
//                      21st ball, and a ball after every card has won, with
//                      10,000 winners listed
//   BM_WindowCallServing
//                      the same 21st ball with the players' screens on: the
//                      window's own tallumo-room serving 10,000 load clients,
//                      each call made when the load client fires a round;
//                      the main thread's processor time and the wall time of
//                      every reaction, as p50/p99/max (goal 16 ms of
//                      processor time). Run only by bench/delivery_bench.sh
//                      --target caller, which gives the --serve-* switches
//                      below; without them it is not registered.
//   BM_LoadCards       reading a folder of 10,000 card files for play
//                      (goal 1 s)
//   BM_Deal            a card dealt to a phone, first and after 2,000
//                      dealt
//   BM_WindowClaims    10,100 claims typed into the window of a game of
//                      10,000 cards, half of them of serials not in play,
//                      each listed in "Claims", laid out and what changed
//                      painted, as the event loop does after it: the
//                      mean cost of a claim with 0 to 99 rows listed and
//                      with 10,000 to 10,099, and the memory the rows took
// Each call is taken back (untimed) after it is measured, so every
// iteration calls the same 21st ball of a game.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_cards.h"
#include "bench/sse_bench.h"
#include "caller/core/game.h"
#include "caller/core/room_link.h"
#include "caller/window/caller_window.h"
#include "game/card_register.h"

namespace tallumo::caller {
namespace {

constexpr int kCallsBefore = 20;
// The rows of a list a screen shows at once.
constexpr std::size_t kShownRows = 20;

std::vector<int> DrawnBalls() {
  std::vector<int> balls;
  for (int ball = 1; ball <= 75; ++ball) balls.push_back(ball);
  std::shuffle(balls.begin(), balls.end(), std::mt19937(2026));
  return balls;
}

// A typed call over `state.range(0)` cards, the game file in `games`.
void GameCall(benchmark::State& state, const bench::CardFolder& games) {
  GameSetup setup;
  setup.draw = Draw::kTyped;
  const std::string path = (games.Path() / "game.txt").string();
  Game game = Game::Start(path, setup, (games.Path() / "seeds").string());
  std::mt19937 random(7);
  for (int i = 0; i < state.range(0); ++i) {
    game.AddCard(CardEntry{std::to_string(i), {}, bench::DrawnHallCard(random)});
  }
  const std::vector<int> balls = DrawnBalls();
  for (int i = 0; i < kCallsBefore; ++i) {
    game.CallTyped(BallText(balls[static_cast<std::size_t>(i)]));
  }
  const std::string next = BallText(balls[kCallsBefore]);
  for (auto _ : state) {
    const Outcome outcome = game.CallTyped(next);
    // What a screen asks for: the counts, and the rows it shows.
    for (std::size_t row = 0; row < kShownRows && row < game.OneToGoCount(); ++row) {
      benchmark::DoNotOptimize(game.OneToGoLine(row));
    }
    for (std::size_t row = 0; row < kShownRows && row < game.WinnerCount(); ++row) {
      benchmark::DoNotOptimize(game.WinnerLine(row));
    }
    benchmark::DoNotOptimize(outcome.now_one_to_go.size());
    state.PauseTiming();
    game.Undo();
    state.ResumeTiming();
  }
  state.counters["winners"] = static_cast<double>(game.WinnerCount());
  state.counters["one_to_go"] = static_cast<double>(game.OneToGoCount());
}
void BM_CoreCall(benchmark::State& state) {
  const std::filesystem::path memory = "/dev/shm";
  std::error_code error;
  GameCall(state, std::filesystem::is_directory(memory, error) ? bench::CardFolder(memory)
                                                               : bench::CardFolder());
}
BENCHMARK(BM_CoreCall)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_GameCall(benchmark::State& state) { GameCall(state, bench::CardFolder()); }
BENCHMARK(BM_GameCall)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A long typed 90-ball game without cards: `state.range(0)` calls taken
// back and called again, then 89 calls; each event's lines told to the
// room from its outcome (BM_OutcomeLines), beside the walk of the whole
// record that made each call's lines before outcomes carried their id
// (BM_RecordWalk).
Game LongGame(const bench::CardFolder& games, int undos) {
  GameSetup setup;
  setup.kind = BingoKind::k90;
  setup.draw = Draw::kTyped;
  Game game =
      Game::Start((games.Path() / "game.txt").string(), setup, (games.Path() / "seeds").string());
  for (int i = 0; i < undos; ++i) {
    game.CallTyped("1");
    game.Undo();
  }
  for (int ball = 1; ball < 90; ++ball) game.CallTyped(std::to_string(ball));
  return game;
}

void BM_OutcomeLines(benchmark::State& state) {
  const bench::CardFolder games(std::filesystem::path("/dev/shm"));
  Game game = LongGame(games, static_cast<int>(state.range(0)));
  const Outcome outcome = game.CallTyped("90");
  for (auto _ : state) benchmark::DoNotOptimize(OutcomeLines(game, outcome));
  state.counters["events"] = static_cast<double>(game.Record().events.size());
}
BENCHMARK(BM_OutcomeLines)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RecordWalk(benchmark::State& state) {
  const bench::CardFolder games(std::filesystem::path("/dev/shm"));
  Game game = LongGame(games, static_cast<int>(state.range(0)));
  game.CallTyped("90");
  for (auto _ : state) benchmark::DoNotOptimize(EventPlaces(game.Record()).back());
  state.counters["events"] = static_cast<double>(game.Record().events.size());
}
BENCHMARK(BM_RecordWalk)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One card dealt to a phone in a game that has dealt `state.range(0)`
// already: its card file and its line of the game file written (in memory,
// /dev/shm, where a flush is free), and the card in play. A deal is
// appended, so the game file's part does not grow with the cards dealt
// before it (written whole, it went from 0.15 to 1 ms); the card file's
// save still looks over the dealt folder for a killed save's leftovers.
void BM_Deal(benchmark::State& state) {
  const bench::CardFolder games(std::filesystem::path("/dev/shm"));
  GameSetup setup;
  setup.draw = Draw::kTyped;
  Game game =
      Game::Start((games.Path() / "game.txt").string(), setup, (games.Path() / "seeds").string());
  game.SetMostDealt(std::numeric_limits<std::size_t>::max());
  for (std::int64_t i = 0; i < state.range(0); ++i) game.Deal(false);
  for (auto _ : state) {
    const Outcome outcome = game.Deal(false);
    if (outcome.refusal) state.SkipWithError(outcome.refusal->message.c_str());
  }
  state.counters["dealt"] = static_cast<double>(game.DealtCount());
}
BENCHMARK(BM_Deal)->Arg(0)->Arg(2000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// A folder of `count` hall cards, written once for the run.
const bench::CardFolder& HallFolder(int count) {
  static std::unique_ptr<bench::CardFolder> folder;
  static int made = 0;
  if (made != count) {
    folder = std::make_unique<bench::CardFolder>();
    std::mt19937 random(11);
    char name[32];
    for (int i = 1; i <= count; ++i) {
      std::snprintf(name, sizeof name, "card-%05d.txt", i);
      folder->Save(name, bench::DrawnHallCard(random));
    }
    made = count;
  }
  return *folder;
}

void BM_LoadCards(benchmark::State& state) {
  GameRecord record;
  record.cards = HallFolder(static_cast<int>(state.range(0))).Path().string();
  record.stages = {kDefaultStage};
  for (auto _ : state) {
    const Hall hall(record);
    benchmark::DoNotOptimize(hall.CardsInPlay());
  }
}
BENCHMARK(BM_LoadCards)->Arg(10000)->Unit(benchmark::kMillisecond);

// The game BM_WindowCall plays: the hall of `cards` cards, typed calls, a
// line and then blackout, its file in `games`.
struct WindowGame {
  GameSetup setup;
  std::string path;
  std::string seeds;
  Game game;
};
WindowGame StartWindowGame(int cards, const bench::CardFolder& games) {
  GameSetup setup;
  setup.draw = Draw::kTyped;
  setup.cards = HallFolder(cards).Path().string();
  setup.stages = {"line", "blackout"};
  const std::string path = (games.Path() / "game.txt").string();
  const std::string seeds = (games.Path() / "seeds").string();
  Game game = Game::Start(path, setup, seeds);
  return WindowGame{setup, path, seeds, std::move(game)};
}

// The calls before the measured one: 20, or (`all_won`) as many as it takes
// every card to win the line.
std::size_t CallsBefore(const Game& game, const std::vector<int>& balls, bool all_won) {
  std::size_t before = kCallsBefore;
  if (all_won) {
    Hall count(game.Record());
    for (before = 0; static_cast<std::int32_t>(count.Winners().size()) < count.CardsInPlay();) {
      count.Call(balls[before++]);
    }
  }
  return before;
}

QLineEdit& BallField(CallerWindow& window) {
  return *window.findChild<QLineEdit*>(QStringLiteral("Ball"));
}

// What the window does when the host types a ball and presses Enter, up to
// both windows painted.
void EnterBall(CallerWindow& window, QLineEdit& field, const QString& ball) {
  field.setText(ball);
  window.BallEntered();
  window.repaint();
  window.Board().repaint();
}

// How often the main thread was switched out during the measured calls:
// waiting (the game file's flush among them), or preempted by other work.
// Where the wall time goes past the processor time.
class SwitchCount {
 public:
  void Start() { start_ = Now(); }
  void Stop() {
    const rusage end = Now();
    waited_ += end.ru_nvcsw - start_.ru_nvcsw;
    preempted_ += end.ru_nivcsw - start_.ru_nivcsw;
  }
  // Each a mean a call.
  void Report(benchmark::State& state) const {
    state.counters["waits"] =
        benchmark::Counter(static_cast<double>(waited_), benchmark::Counter::kAvgIterations);
    state.counters["preemptions"] =
        benchmark::Counter(static_cast<double>(preempted_), benchmark::Counter::kAvgIterations);
  }

 private:
  static rusage Now() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage;
  }
  rusage start_{};
  long waited_ = 0;
  long preempted_ = 0;
};

void TakeBack(CallerWindow& window) {
  window.UndoClicked();
  window.repaint();
  window.Board().repaint();
}

void BM_WindowCall(benchmark::State& state) {
  bench::CardFolder games;
  const std::vector<int> balls = DrawnBalls();
  WindowGame played = StartWindowGame(static_cast<int>(state.range(0)), games);
  // range(1) 0: the 21st ball; 1: the ball after every card has won the line.
  const std::size_t before = CallsBefore(played.game, balls, state.range(1) == 1);
  CallerWindow window(played.path, played.seeds, std::move(played.game), played.setup);
  window.ShowBoth();
  QApplication::processEvents();
  QLineEdit& field = BallField(window);
  for (std::size_t i = 0; i < before; ++i) EnterBall(window, field, QString::number(balls[i]));
  state.counters["calls_before"] = static_cast<double>(before);
  const QString next = QString::number(balls[before]);
  SwitchCount switches;
  for (auto _ : state) {
    switches.Start();
    EnterBall(window, field, next);
    switches.Stop();
    state.PauseTiming();
    TakeBack(window);
    state.ResumeTiming();
  }
  switches.Report(state);
}
BENCHMARK(BM_WindowCall)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The claims BM_WindowClaims times at the start and past 10,000 rows.
constexpr int kTimedClaims = 100;
constexpr int kClaimsBefore = 10000;

long MaxRssKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_WindowClaims(benchmark::State& state) {
  const bench::CardFolder games(std::filesystem::path("/dev/shm"));
  const std::vector<int> balls = DrawnBalls();
  WindowGame played = StartWindowGame(static_cast<int>(state.range(0)), games);
  for (int i = 0; i < kCallsBefore; ++i) played.game.CallTyped(std::to_string(balls[i]));
  std::vector<QString> serials;
  serials.reserve(kClaimsBefore + kTimedClaims);
  const int cards = played.game.Cards().CardsInPlay();
  for (int i = 0; i < kClaimsBefore + kTimedClaims; ++i) {
    // A hall's real claims among a flood of serials not in play.
    serials.push_back(i % 2 == 0 ? QString::fromStdString(played.game.Serial(i % cards))
                                 : QStringLiteral("Z%1").arg(i, 5, 10, QLatin1Char('0')));
  }
  CallerWindow window(played.path, played.seeds, std::move(played.game), played.setup);
  window.ShowBoth();
  QApplication::processEvents();
  auto& field = *window.findChild<QLineEdit*>(QStringLiteral("Claim"));
  const long rss_before = MaxRssKib();
  for (auto _ : state) {
    std::vector<double> micros;
    micros.reserve(serials.size());
    for (const QString& serial : serials) {
      const auto start = std::chrono::steady_clock::now();
      field.setText(serial);
      window.ClaimEntered();
      // The list lays its rows out, and what changed is painted, when the
      // event loop runs again.
      QApplication::processEvents();
      micros.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
    }
    const auto mean = [&micros](std::size_t from) {
      double sum = 0;
      for (std::size_t i = from; i < from + kTimedClaims; ++i) sum += micros[i];
      return sum / kTimedClaims;
    };
    double total = 0;
    for (const double one : micros) total += one;
    state.SetIterationTime(total / 1e6);
    state.counters["claim_us_at_0"] = mean(0);
    state.counters["claim_us_at_10000"] = mean(kClaimsBefore);
    state.counters["claims_per_s_at_10000"] = 1e6 / mean(kClaimsBefore);
  }
  state.counters["rss_growth_mib"] = static_cast<double>(MaxRssKib() - rss_before) / 1024;
  window.Board().close();
}
BENCHMARK(BM_WindowClaims)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What bench/delivery_bench.sh --target caller gives BM_WindowCallServing.
struct ServingRun {
  std::string commands;    // a FIFO: a line "call" for each round
  std::string send_times;  // "ROUND NS" written for each round, as the load client reads them
  int rounds = 10;
  int players = 0;  // the load clients: each call waits until the room counts them
};

// Runs the event loop until `done` holds or `most` passes; whether it holds.
bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds most) {
  bool expired = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&expired] { expired = true; });
  deadline.start(most);
  while (!done() && !expired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// The rounds the load client fires: each "call" line of the FIFO, counted as
// the event loop reads it, so that the room is served while none is asked;
// then "quit", once every phone has had the last call.
class CallRequests {
 public:
  // Read and write: the FIFO stays open between the script's writers.
  explicit CallRequests(const std::string& fifo)
      : fd_(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadLines(); });
  }
  CallRequests(const CallRequests&) = delete;
  CallRequests& operator=(const CallRequests&) = delete;
  ~CallRequests() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open() const { return fd_ >= 0; }

  // Waits for the next call asked for; false when none came in `most`.
  bool Await(std::chrono::milliseconds most) {
    if (!ServeUntil([this] { return asked_ > 0; }, most)) return false;
    --asked_;
    return true;
  }

  // Serves the room until the script says every phone has had its calls.
  void AwaitQuit(std::chrono::milliseconds most) {
    ServeUntil([this] { return quit_; }, most);
  }

 private:
  void ReadLines() {
    char bytes[256];
    ssize_t got = 0;
    while ((got = ::read(fd_, bytes, sizeof bytes)) > 0) {
      for (const char c : std::string_view(bytes, static_cast<std::size_t>(got))) {
        if (c != '\n') {
          if (line_.size() < kLongestLine) line_ += c;
          continue;
        }
        if (line_ == "call") ++asked_;
        if (line_ == "quit") quit_ = true;
        line_.clear();
      }
    }
  }

  static constexpr std::size_t kLongestLine = 64;
  int fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::string line_;
  int asked_ = 0;
  bool quit_ = false;
};

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// p50, p99 and max of `values` as counters NAME_p50_ms...: the nearest rank,
// as bench/delivery_bench.sh takes its own.
void Percentiles(benchmark::State& state, const std::string& name, std::vector<double> values) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
  };
  state.counters[name + "_p50_ms"] = at(0.50);
  state.counters[name + "_p99_ms"] = at(0.99);
  state.counters[name + "_max_ms"] = values.back();
}

void WindowCallServing(benchmark::State& state, const ServingRun& run) {
  constexpr std::chrono::milliseconds kRoomStart{20000};
  // The load clients connect between the room's start and the first round.
  constexpr std::chrono::milliseconds kRoundWait{300000};
  CallRequests requests(run.commands);
  if (!requests.Open()) {
    state.SkipWithError(("cannot open " + run.commands).c_str());
    return;
  }
  bench::CardFolder games;
  const std::vector<int> balls = DrawnBalls();
  WindowGame played = StartWindowGame(static_cast<int>(state.range(0)), games);
  const std::size_t before = CallsBefore(played.game, balls, false);
  ServeSetup serve;
  serve.on = true;
  serve.listen = QStringLiteral("127.0.0.1:0");
  // Every load client comes from 127.0.0.1: the whole hall from one address.
  serve.room_options = {"--max-per-address", "30000"};
  CallerWindow window(played.path, played.seeds, std::move(played.game), played.setup, serve);
  window.ShowBoth();
  const PlayersScreens& screens = *window.Screens();
  if (!ServeUntil([&] { return !screens.JoinAddress().isEmpty(); }, kRoomStart)) {
    state.SkipWithError(("the room did not listen: " + screens.Status().toStdString()).c_str());
    return;
  }
  QLineEdit& field = BallField(window);
  for (std::size_t i = 0; i < before; ++i) EnterBall(window, field, QString::number(balls[i]));
  // What the script waits for: where the load clients connect, whose memory to read.
  std::printf("port %d\npid %d\n", QUrl(screens.JoinAddress()).port(),
              static_cast<int>(screens.RoomPid()));
  std::fflush(stdout);

  // The room counts its streams to the window once a second.
  constexpr std::chrono::milliseconds kPlayersTold{3000};
  const QString next = QString::number(balls[before]);
  std::vector<double> processor;
  std::vector<double> wall;
  int fewest_players = std::numeric_limits<int>::max();
  int round = 0;
  SwitchCount switches;
  for (auto _ : state) {
    state.PauseTiming();
    if (!requests.Await(kRoundWait)) {
      state.SkipWithError("the load client asked for no call");
      break;
    }
    ServeUntil([&] { return screens.Players() >= run.players; }, kPlayersTold);
    fewest_players = std::min(fewest_players, screens.Players());
    // The load client measures each phone's delivery from this moment:
    // from the host's Enter, through the window's reaction and the room.
    std::ofstream(run.send_times, std::ios::app) << ++round << ' ' << bench::MonotonicNs() << '\n';
    state.ResumeTiming();
    const auto wall_start = std::chrono::steady_clock::now();
    switches.Start();
    const double processor_start = ThreadCpuMs();
    EnterBall(window, field, next);
    const double processor_ms = ThreadCpuMs() - processor_start;
    switches.Stop();
    const std::chrono::duration<double> wall_s = std::chrono::steady_clock::now() - wall_start;
    state.SetIterationTime(wall_s.count());
    state.PauseTiming();
    processor.push_back(processor_ms);
    wall.push_back(wall_s.count() * 1e3);
    TakeBack(window);
    state.ResumeTiming();
  }
  requests.AwaitQuit(kRoundWait);
  Percentiles(state, "cpu", processor);
  Percentiles(state, "wall", wall);
  state.counters["players"] = round == 0 ? 0 : fewest_players;
  state.counters["calls_before"] = static_cast<double>(before);
  switches.Report(state);
}

// The --serve-* switches, taken out of argv; false on a switch not known.
bool TakeServingRun(int& argc, char** argv, std::optional<ServingRun>& run) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (arg.substr(0, name.size()) != name) return std::nullopt;
      if (!run) run.emplace();
      return std::string(arg.substr(name.size()));
    };
    if (const auto fifo = value("--serve-commands=")) {
      run->commands = *fifo;
    } else if (const auto times = value("--serve-send-times=")) {
      run->send_times = *times;
    } else if (const auto rounds = value("--serve-rounds=")) {
      run->rounds = std::max(1, std::atoi(rounds->c_str()));
    } else if (const auto players = value("--serve-players=")) {
      run->players = std::max(0, std::atoi(players->c_str()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return argc == 1 && (!run || (!run->commands.empty() && !run->send_times.empty()));
}

}  // namespace
}  // namespace tallumo::caller

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::optional<tallumo::caller::ServingRun> serving;
  if (!tallumo::caller::TakeServingRun(argc, argv, serving)) {
    std::fprintf(stderr,
                 "tallumo_caller_bench: unknown switches, or --serve-commands=FIFO without "
                 "--serve-send-times=FILE (and --serve-rounds=K, --serve-players=N)\n");
    return 2;
  }
  if (serving) {
    benchmark::RegisterBenchmark("BM_WindowCallServing",
                                 [run = *serving](benchmark::State& state) {
                                   tallumo::caller::WindowCallServing(state, run);
                                 })
        ->Arg(10000)
        ->Iterations(serving->rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
