// tallumo-check: checks card files against the called numbers from a shell,
// and tells which cards won, and at which call.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "card/card.h"
#include "cli/check_card.h"
#include "cli/standard_input.h"
#include "game/pattern.h"
#include "platform/cmdline/options.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/process_signals.h"
#include "platform/runtime/system_calls.h"

namespace tallumo {
namespace {

// Exit statuses. Records: 0 every card checked, 1 some card not. With
// --winners, as grep's: 0 some card won, 1 none did, 2 trouble.
constexpr int kExitAllChecked = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitSomeWon = 0;
constexpr int kExitNoneWon = 1;
constexpr int kExitTrouble = 2;

constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kDefaultPattern = "line";
constexpr std::size_t kOutputPieceBytes = std::size_t{64} * 1024;
// Cards checked at once: by default one a processor, up to a few, since
// reading small cards soon waits on the file system more than on them.
constexpr unsigned kMostDefaultJobs = 4;
constexpr std::uint64_t kMostJobs = 64;
// With more than one job, cards are checked a batch at a time and then
// printed in order. A batch holds this many cards at most, and fewer when
// their files hold this many bytes together, so that large cards are
// checked one at a time, as by a single thread.
constexpr std::size_t kMostBatchCards = 256;
constexpr std::uint64_t kMostBatchFileBytes = std::uint64_t{8} * 1024 * 1024;

enum OptionId { kPattern, kCalls, kWinners, kSave, kQuiet, kJobs };

constexpr OptionSpec kOptions[] = {
    {kPattern, 'p', "pattern", "PATTERN"}, {kCalls, '\0', "calls", "FILE"},
    {kWinners, 'w', "winners", nullptr},   {kSave, '\0', "save", "DIR"},
    {kQuiet, 'q', "quiet", nullptr},       {kJobs, 'j', "jobs", "N"},
};

constexpr std::string_view kHelp =
    "Usage: tallumo-check [OPTION]... CALLED CARD...\n"
    "  or:  tallumo-check [OPTION]... --calls=FILE CARD...\n"
    "Check each CARD file against the CALLED numbers and tell whether it won.\n"
    "\n"
    "CALLED is a comma-separated list, as typed in the window's box\n"
    "(\"5, 12,FREE\"). CALLED \"-\" reads the calls from standard input as\n"
    "--calls reads a file. A CARD \"-\" is read from standard input, which\n"
    "can be read once only.\n"
    "\n"
    "For each card five lines are printed: the CARD as given, the checked\n"
    "text, the hit text, the complete lines (\"lines row 2, diagonal\" or\n"
    "\"lines none\"), and the win: \"win at call K (F)\" when the first K\n"
    "calls cover the pattern, F being the K-th call trimmed; \"win at call\n"
    "0\" when the card covers it before any call; \"win none\".\n"
    "\n"
    "  -p, --pattern=PATTERN  what must be covered (marked or free) to win:\n"
    "                         line (default), corners, x, plus, frame,\n"
    "                         blackout, two-lines, stamp, what players call\n"
    "                         them (one line, two lines, four corners, full\n"
    "                         house), or a card file whose marked and free\n"
    "                         cells are the pattern\n"
    "                         (\"-\": standard input); crazy:P in any turn,\n"
    "                         anywhere:P at any place; given again, either\n"
    "                         pattern wins\n"
    "      --calls=FILE       the calls one a line, \"#\" starting a comment,\n"
    "                         empty lines skipped; no CALLED is given then\n"
    "  -w, --winners          print only the cards that won, one line each,\n"
    "                         K<TAB>F<TAB>CARD, in the order they won\n"
    "      --save=DIR         write each marked card into DIR under its own\n"
    "                         file name, never over the card being read\n"
    "  -q, --quiet            print no warnings about cards likely misread\n"
    "  -j, --jobs=N           check up to N cards at once (default: one a\n"
    "                         processor, at most 4; with --save, 1); the\n"
    "                         output is the same for any N\n"
    "  -h, --help             print this help and exit\n"
    "  -V, --version          print the version and exit\n"
    "      --                 end the options: for a CALLED that starts\n"
    "                         with \"-\"\n"
    "\n"
    "Card files end their lines in CR LF, and a card's lines hold N + 1 \"|\"\n"
    "for an N x N card; other files are warned of on standard error.\n"
    "\n"
    "Exit status: 0 when every card was checked (and saved), 1 when some\n"
    "card was not, 2 for a usage error. With --winners: 0 when some card\n"
    "won, 1 when none did, 2 for a usage error or a card not checked.\n";

const Program kProgram("tallumo-check", TALLUMO_VERSION, kHelp);

// What the command line asks for.
struct Request {
  std::string called;  // as given; "-" reads standard input
  std::optional<std::string> calls_file;
  std::vector<std::string> cards;
  std::vector<std::string> patterns;  // as given; none: line
  std::optional<std::string> save_dir;
  bool winners = false;
  bool quiet = false;
  std::optional<unsigned> jobs;
};

// Fills `request` from the command line; gives what is wrong with it.
std::optional<std::string> ReadRequest(const CommandLine& command_line, Request& request) {
  for (const GivenOption& option : command_line.options) {
    switch (option.id) {
      case kPattern:
        request.patterns.push_back(option.value);
        break;
      case kCalls:
        if (request.calls_file) return "--calls given twice";
        request.calls_file = option.value;
        break;
      case kSave:
        if (request.save_dir) return "--save given twice";
        request.save_dir = option.value;
        break;
      case kWinners:
        request.winners = true;
        break;
      case kQuiet:
        request.quiet = true;
        break;
      case kJobs: {
        if (request.jobs) return "--jobs given twice";
        const auto jobs = ParseUnsigned(option.value, kMostJobs);
        if (!jobs || *jobs == 0) {
          return "--jobs must be a number from 1 to " + std::to_string(kMostJobs) + ", not '" +
                 option.value + "'";
        }
        request.jobs = static_cast<unsigned>(*jobs);
        break;
      }
    }
  }
  if (request.patterns.empty()) request.patterns.emplace_back(kDefaultPattern);
  const std::vector<std::string>& operands = command_line.operands;
  if (request.calls_file) {
    if (operands.empty()) return "no CARD given";
    request.cards = operands;
  } else {
    if (operands.empty()) return "missing CALLED";
    if (operands.size() == 1) return "no CARD given";
    request.called = operands.front();
    request.cards.assign(operands.begin() + 1, operands.end());
  }

  const auto card_inputs = std::ranges::count(request.cards, kStandardInput);
  const auto pattern_inputs = std::ranges::count_if(request.patterns, [](const std::string& text) {
    return SplitPatternText(text).base == kStandardInput;
  });
  const auto inputs = card_inputs + pattern_inputs + (request.called == kStandardInput) +
                      (request.calls_file == kStandardInput);
  if (inputs > 1) {
    return "\"-\" given more than once: standard input is read once";
  }
  if (request.save_dir && card_inputs > 0) {
    return "--save cannot save a card read from standard input";
  }
  return std::nullopt;
}

// Why DIR cannot take saved cards.
std::optional<std::string> SaveDirProblem(const std::string& dir) {
  struct stat info;
  if (sys::Stat(dir.c_str(), &info) != 0) return ErrnoText(errno);
  if (!S_ISDIR(info.st_mode)) return ErrnoText(ENOTDIR);
  if (sys::Access(dir.c_str(), W_OK | X_OK) != 0) return ErrnoText(errno);
  return std::nullopt;
}

// Standard input read into memory, or why it could not be.
struct Input {
  std::string bytes;
  std::optional<std::string> failure;
};

Input StandardInputBytes() {
  Input input;
  const int error = ReadAllBytes(STDIN_FILENO, AvailableMemoryBytes(), input.bytes);
  if (error == ENOMEM) {
    input.failure = "standard input is too large for memory (more than " +
                    std::to_string(input.bytes.size()) + " bytes)";
  } else if (error != 0) {
    input.failure = ErrnoText(error);
  }
  return input;
}

// Reads the pattern a --pattern names; nullopt, told as a usage error, when
// it cannot be used.
std::optional<Pattern> ReadPatternGiven(const std::string& given, bool warn) {
  std::vector<std::string> warnings;
  const auto read_file = [&](const std::string& path, Card& drawn) -> std::optional<std::string> {
    std::optional<std::string> failure;
    if (path == kStandardInput) {
      const Input input = StandardInputBytes();
      failure = input.failure ? input.failure : ReadCardBytes(input.bytes, drawn, &warnings);
    } else {
      FileIdentity read;
      failure = ReadCardFile(path, drawn, read, &warnings);
    }
    if (!failure) return std::nullopt;
    struct stat info;
    if (path != kStandardInput && sys::Stat(path.c_str(), &info) != 0 && errno == ENOENT) {
      return UnknownPattern(path);
    }
    return given + ": cannot read pattern: " + *failure;
  };
  PatternRead read = ReadPattern(given, read_file);
  if (warn) {
    for (const std::string& warning : warnings) kProgram.Tell(given, warning);
  }
  if (!read.pattern) kProgram.UsageFailure(read.problem);
  return std::move(read.pattern);
}

// Every --pattern as one: any of them wins.
std::optional<Pattern> ReadPatterns(const std::vector<std::string>& given, bool warn) {
  std::optional<Pattern> all;
  for (const std::string& text : given) {
    std::optional<Pattern> pattern = ReadPatternGiven(text, warn);
    if (!pattern) return std::nullopt;
    if (all) {
      all->Add(*pattern);
    } else {
      all = std::move(pattern);
    }
  }
  return all;
}

// The calls of --calls FILE, or of CALLED "-", one a line; or why they
// could not be read, told as a usage error.
std::optional<std::vector<std::string>> ReadCallsGiven(const std::string& path) {
  const bool standard_input = path == kStandardInput;
  const int fd = standard_input ? STDIN_FILENO : sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<std::string> calls;
  int error = fd < 0 ? errno : ReadCalls(fd, AvailableMemoryBytes(), calls);
  if (fd >= 0 && !standard_input) sys::Close(fd);
  if (error == 0) return calls;
  kProgram.UsageFailure("cannot read " +
                        (standard_input ? std::string("CALLED from standard input") : path) + ": " +
                        ErrnoText(error));
  return std::nullopt;
}

// Standard output, written in large pieces. A message for standard error
// first sends what waits, so that the two keep their order on a terminal.
class Output {
 public:
  // False once standard output has failed (told once).
  bool Add(std::string_view bytes) {
    pending_ += bytes;
    return pending_.size() < kOutputPieceBytes || Flush();
  }

  bool Flush() {
    if (failed_) return false;
    if (!WriteAll(STDOUT_FILENO, pending_)) {
      const int error = errno;
      failed_ = true;
      kProgram.Tell("standard output", ErrnoText(error));
    }
    pending_.clear();
    return !failed_;
  }

  void Tell(std::string_view subject, std::string_view message) {
    Flush();
    kProgram.Tell(subject, message);
  }

 private:
  std::string pending_;
  bool failed_ = false;
};

// How many cards are checked at once. A saved card may be one that a later
// argument reads, so with --save the cards go one after the other.
unsigned JobCount(const Request& request) {
  if (request.save_dir) return 1;
  if (request.jobs) return *request.jobs;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostDefaultJobs);
}

// The bytes of the card file `path`, for the bound on a batch; a card read
// from standard input may be as large as memory.
std::uint64_t CardWeight(const std::string& path) {
  if (path == kStandardInput) return kMostBatchFileBytes;
  struct stat info;
  if (sys::Stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// Reads and checks one card; the card "-" is standard input, read into
// memory first.
CardOutcome CheckCard(const std::string& name, const CheckSettings& settings) {
  if (name != kStandardInput) return CheckCardFile({name}, settings);
  const Input input = StandardInputBytes();
  if (input.failure) {
    CardOutcome outcome;
    outcome.messages.push_back(*input.failure);
    return outcome;
  }
  return CheckCardFile({name, &input.bytes}, settings);
}

// The end of the batch of cards from `first`: one card for one job.
std::size_t BatchEnd(const std::vector<std::string>& cards, std::size_t first, unsigned jobs) {
  if (jobs == 1) return first + 1;
  std::size_t end = first;
  for (std::uint64_t bytes = 0;
       end < cards.size() && end - first < kMostBatchCards && bytes < kMostBatchFileBytes; ++end) {
    bytes += CardWeight(cards[end]);
  }
  return end;
}

// Checks the cards [first, end) on up to `jobs` threads, each taking the
// next card nobody has taken yet; the outcomes in the cards' order.
std::vector<CardOutcome> CheckBatch(const std::vector<std::string>& cards, std::size_t first,
                                    std::size_t end, unsigned jobs, const CheckSettings& settings) {
  std::vector<CardOutcome> outcomes(end - first);
  std::atomic<std::size_t> next = first;
  const auto work = [&] {
    for (std::size_t order; (order = next++) < end;) {
      outcomes[order - first] = CheckCard(cards[order], settings);
    }
  };
  std::vector<std::jthread> helpers;
  for (unsigned job = 1; job < jobs && job < end - first; ++job) helpers.emplace_back(work);
  work();
  helpers.clear();  // joins them
  return outcomes;
}

// Checks every card, and hands each checked one to `checked` in the order
// of the arguments (false: stop, standard output failed), whatever the
// number of jobs. Gives whether every card was checked.
template <typename Checked>
bool CheckCards(const Request& request, const CheckSettings& settings, Output& output,
                const Checked& checked) {
  bool all_checked = true;
  const std::vector<std::string>& cards = request.cards;
  const unsigned jobs = JobCount(request);
  for (std::size_t first = 0; first < cards.size();) {
    const std::size_t end = BatchEnd(cards, first, jobs);
    const std::vector<CardOutcome> outcomes = CheckBatch(cards, first, end, jobs, settings);
    for (std::size_t order = first; order < end; ++order) {
      const CardOutcome& outcome = outcomes[order - first];
      for (const std::string& message : outcome.messages) output.Tell(cards[order], message);
      if (!outcome.checked) {
        all_checked = false;
      } else if (!checked(order, outcome)) {
        return false;
      }
    }
    first = end;
  }
  return all_checked;
}

int PrintRecords(const Request& request, const CheckSettings& settings) {
  Output output;
  const bool all_checked = CheckCards(
      request, settings, output,
      [&](std::size_t, const CardOutcome& outcome) { return output.Add(outcome.record); });
  const bool written = output.Flush();
  return all_checked && written ? kExitAllChecked : kExitSomeFailed;
}

struct Winner {
  WinCall win;
  std::size_t order;  // of the card among the arguments
};

int ListWinners(const Request& request, const CheckSettings& settings) {
  Output output;
  std::vector<Winner> winners;
  const bool all_checked =
      CheckCards(request, settings, output, [&](std::size_t order, const CardOutcome& outcome) {
        if (outcome.win) winners.push_back({*outcome.win, order});
        return true;
      });
  // The order in which they won: by call, then as the cards were given.
  std::ranges::stable_sort(winners, {}, [](const Winner& winner) { return winner.win.call; });
  for (const Winner& winner : winners) {
    output.Add(std::to_string(winner.win.call) + '\t' + winner.win.field + '\t' +
               request.cards[winner.order] + '\n');
  }
  if (!output.Flush() || !all_checked) return kExitTrouble;
  return winners.empty() ? kExitNoneWon : kExitSomeWon;
}

int Run(const std::vector<std::string>& args) {
  const CommandLine command_line = ParseCommandLine(args, kOptions);
  if (const std::optional<int> answered = kProgram.Answer(command_line)) {
    return *answered;
  }
  Request request;
  if (const auto problem = ReadRequest(command_line, request)) {
    return kProgram.UsageFailure(*problem);
  }

  CheckSettings settings;
  settings.save_dir = request.save_dir;
  settings.warn = !request.quiet;
  settings.record = !request.winners;
  if (request.save_dir) {
    if (const auto problem = SaveDirProblem(*request.save_dir)) {
      return kProgram.UsageFailure("cannot save into " + *request.save_dir + ": " + *problem);
    }
  }
  std::optional<Pattern> pattern = ReadPatterns(request.patterns, settings.warn);
  if (!pattern) return kExitUsage;
  settings.pattern = std::make_shared<const RunPattern>(std::move(*pattern));
  // Cut into fields once for every card.
  if (request.calls_file || request.called == kStandardInput) {
    const std::optional<std::vector<std::string>> calls =
        ReadCallsGiven(request.calls_file.value_or(std::string(kStandardInput)));
    if (!calls) return kExitUsage;
    settings.called = CalledList(*calls);
  } else {
    settings.called = CalledList(request.called);
  }
  return request.winners ? ListWinners(request, settings) : PrintRecords(request, settings);
}

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  // System messages in the user's language.
  std::setlocale(LC_ALL, "");
  // Past a file-size limit a write then fails with an error that is told
  // for its card, instead of the signal ending the whole run; a save cut
  // short by a signal leaves no temporary behind.
  tallumo::SetUpProcessSignals();
  return tallumo::Run(std::vector<std::string>(argv + 1, argv + argc));
}
