// tallumo-make: makes distinct bingo cards that Tallumo reads, one file
// each, and with --pdf a sheet to print them on.
//
//   tallumo-make [--kind 75|80] [--count K] [--seed S] [--pdf FILE]
//                [--paper a4|letter] [--style classic|window]
//                [--per-page N] [--large] [--join URL] DIR

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/make/card_files.h"
#include "cli/make/card_maker.h"
#include "cli/make/classic_layout.h"
#include "cli/make/classic_sheet.h"
#include "cli/make/join_link.h"
#include "cli/make/sheet_layout.h"
#include "game/claim_code.h"
#include "platform/cmdline/options.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/process_signals.h"

#ifdef TALLUMO_MAKE_PRINTS
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include "cli/make/card_sheet.h"
#endif

namespace tallumo {
namespace {

// The run's own statuses: 0 when every file was written, 1 when a write failed and what was
// written was taken back.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;

// Handed to the Program in Run, which prints it for --help; the ranges and defaults it states are
// those ReadRequest enforces, and its 64 bytes is kMostJoinUrlBytes.
constexpr char kHelp[] =
    "usage: tallumo-make [--kind 75|80] [--count K] [--seed S] [--pdf FILE]\n"
    "                    [--paper a4|letter] [--style classic|window]\n"
    "                    [--per-page N] [--large] [--join URL] DIR\n"
    "       tallumo-make --help | --version\n"
    "\n"
    "Makes K distinct bingo cards that Tallumo reads, each in its own file\n"
    "DIR/card-0001.txt, DIR/card-0002.txt, ... (DIR is made when missing).\n"
    "\n"
    "  --kind 75       5 x 5 cards, column c holding 15c+1 to 15c+15 and a\n"
    "                  free centre (the default)\n"
    "  --kind 80       4 x 4 cards, column c holding 20c+1 to 20c+20\n"
    "  --count K       how many cards, 1 to 100000 (default 1)\n"
    "  --seed S        the same seed, kind and count make the same files on\n"
    "                  every run; without it the seed is random, and told on\n"
    "                  standard error so that the run can be repeated\n"
    "  --pdf FILE      also write the cards to FILE, a PDF sheet to print\n"
    "  --paper PAPER   the sheet's paper: a4 (the default) or letter\n"
    "  --style classic the sheet's cards black on white, with B I N G O (or\n"
    "                  coloured bands) over the columns, the serial, the claim\n"
    "                  code and a QR code of the serial under each (the\n"
    "                  default)\n"
    "  --style window  the sheet's cards as the window draws them, red\n"
    "  --per-page N    classic cards a page: 1, 2, 4 or 6 (the default) of\n"
    "                  75-ball cards; 1, 2, 4, 6, 9 or 12 (the default; 9 on\n"
    "                  letter) of 80-ball cards\n"
    "  --large         large print, numbers at least 14 mm high: 1 card a\n"
    "                  page, or 2 80-ball cards with --per-page 2\n"
    "  --join URL      the QR code under each classic card holds the link\n"
    "                  URL?serial=0017&code=K7Q2PX (URL&serial=... when URL\n"
    "                  has a query), which a phone opens to follow the card\n"
    "                  and claim it, in place of the serial alone; URL is the\n"
    "                  room's address to join, http:// or https://, at most\n"
    "                  64 bytes\n"
    "\n"
    "Each card has a claim code, K7Q2PX, made from the seed: a line\n"
    "'# code K7Q2PX' in its file and printed beside its serial. A claim from a\n"
    "phone needs it: keep the sheet to yourself, and let the seed be drawn.\n"
    "\n"
    "Nothing is replaced: when any file to be written exists already, nothing\n"
    "is written. A run that fails takes back the files it wrote.\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when the run failed and\n"
    "wrote nothing, 2 for a usage error.\n";

// Each id is also its option's index in kOptions and in ReadRequest's `given`, so the enum and
// kOptions must stay in the same order.
enum OptionId {
  kKindOption,
  kCountOption,
  kSeedOption,
  kPdfOption,
  kPaperOption,
  kStyleOption,
  kPerPageOption,
  kLargeOption,
  kJoinOption,
};

// Every option is long-only and takes a value, except --large, whose value name is null.
constexpr OptionSpec kOptions[] = {
    {kKindOption, '\0', "kind", "KIND"},     {kCountOption, '\0', "count", "K"},
    {kSeedOption, '\0', "seed", "S"},        {kPdfOption, '\0', "pdf", "FILE"},
    {kPaperOption, '\0', "paper", "PAPER"},  {kStyleOption, '\0', "style", "STYLE"},
    {kPerPageOption, '\0', "per-page", "N"}, {kLargeOption, '\0', "large", nullptr},
    {kJoinOption, '\0', "join", "URL"},
};

enum class SheetStyle { kClassic, kWindow };

// An empty `seed` asks for a random one, and an empty `per_page` for DefaultPerPage of the card
// size, paper and large print; `pdf` and `join` stay empty without their options.
struct Request {
  BingoKind kind = BingoKind::k75;
  std::size_t count = 1;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> pdf;
  Paper paper = Paper::kA4;
  SheetStyle style = SheetStyle::kClassic;
  std::optional<std::int32_t> per_page;
  bool large = false;
  std::optional<std::string> join;
  std::string dir;
};

// The classic sheet's settings: the card's side from the kind's rules (5 for 75-ball, 4 for
// 80-ball), and the count a page from DefaultPerPage when --per-page was not given.
ClassicRequest ClassicRequestOf(const Request& request) {
  const std::int32_t size = RulesOf(request.kind).card_size;
  return {request.paper, size,
          request.per_page.value_or(DefaultPerPage(size, request.paper, request.large)),
          request.large};
}

// The problem of a sheet's options that do not go together, or nothing.
std::optional<std::string> SheetProblem(const Request& request, const std::vector<bool>& given) {
  // The --pdf test runs first, so --style window without --pdf is told as needing --pdf rather
  // than as a clash of styles.
  for (const OptionId id :
       {kPaperOption, kStyleOption, kPerPageOption, kLargeOption, kJoinOption}) {
    if (given[id] && !request.pdf) {
      return std::string("--") + kOptions[id].long_name + " is for the sheet: give --pdf FILE too";
    }
  }
  // The window style refuses the classic-only options and takes no layout check.
  if (request.style == SheetStyle::kWindow) {
    for (const OptionId id : {kPerPageOption, kLargeOption, kJoinOption}) {
      if (given[id]) {
        return std::string("--") + kOptions[id].long_name + " is for the classic style";
      }
    }
    return std::nullopt;
  }
  // Whether the card size, paper, count a page and large print fit together is left to
  // ClassicLayoutProblem.
  return ClassicLayoutProblem(ClassicRequestOf(request));
}

// The request a command line makes, or the usage problem in `problem`.
std::optional<Request> ReadRequest(const CommandLine& command_line, std::string& problem) {
  Request request;
  // One flag for each option, indexed by OptionId, so that SheetProblem can tell an option given
  // from a default.
  std::vector<bool> given(std::size(kOptions), false);
  for (const GivenOption& option : command_line.options) {
    const auto id = static_cast<std::size_t>(option.id);
    const std::string name = std::string("--") + kOptions[id].long_name;
    // A repeated option is a usage error, not the last one winning.
    if (given[id]) {
      problem = name + " given twice";
      return std::nullopt;
    }
    given[id] = true;
    // Echoes the value as typed; --join builds a message without the value when it holds blanks or
    // control bytes.
    const std::string bad_value = "bad " + name + " '" + option.value + "'";
    switch (option.id) {
      case kKindOption: {
        // 90-ball is called without cards: none to make.
        const std::optional<BingoKind> kind = ParseKind(option.value);
        // A kind whose cards have no cells (90-ball) is refused here, as is a name ParseKind does
        // not know.
        if (!kind || RulesOf(*kind).card_size == 0) {
          problem = bad_value + ": 75 or 80";
          return std::nullopt;
        }
        request.kind = *kind;
        break;
      }
      case kCountOption: {
        // ParseUnsigned caps the count at kMaxCards, 100000 per the usage text; zero parses, so it
        // is refused here.
        const auto count = ParseUnsigned(option.value, kMaxCards);
        if (!count || *count == 0) {
          problem = bad_value + ": 1 to " + std::to_string(kMaxCards);
          return std::nullopt;
        }
        request.count = static_cast<std::size_t>(*count);
        break;
      }
      case kSeedOption:
        // The whole 64-bit range, 0 included, is a valid seed.
        request.seed = ParseUnsigned(option.value, std::numeric_limits<std::uint64_t>::max());
        if (!request.seed) {
          problem = bad_value + ": a number from 0 to " +
                    std::to_string(std::numeric_limits<std::uint64_t>::max());
          return std::nullopt;
        }
        break;
      case kPdfOption:
        if (option.value.empty()) {
          problem = "--pdf needs a FILE";
          return std::nullopt;
        }
        request.pdf = option.value;
        break;
      case kPaperOption: {
        const std::optional<Paper> paper = PaperNamed(option.value);
        if (!paper) {
          problem = bad_value + ": a4 or letter";
          return std::nullopt;
        }
        request.paper = *paper;
        break;
      }
      case kStyleOption:
        if (option.value == "classic") {
          request.style = SheetStyle::kClassic;
        } else if (option.value == "window") {
          request.style = SheetStyle::kWindow;
        } else {
          problem = bad_value + ": classic or window";
          return std::nullopt;
        }
        break;
      case kPerPageOption: {
        // Only parsed here, up to the int32 range; whether the number suits the kind and paper is
        // decided by ClassicLayoutProblem through SheetProblem.
        const auto per_page = ParseUnsigned(option.value, std::numeric_limits<std::int32_t>::max());
        if (!per_page) {
          problem = bad_value + ": a number of cards";
          return std::nullopt;
        }
        request.per_page = static_cast<std::int32_t>(*per_page);
        break;
      }
      case kLargeOption:
        request.large = true;
        break;
      case kJoinOption:
        if (option.value.empty()) {
          problem = "--join needs a URL";
          return std::nullopt;
        }
        // The URL is checked whole before it is kept, so JoinLink later only ever gets a URL that
        // JoinUrlProblem takes.
        if (const std::optional<std::string> url_problem = JoinUrlProblem(option.value)) {
          // Control bytes are not echoed to the terminal.
          problem = (PrintableWithoutBlanks(option.value) ? bad_value : "bad " + name) + ": " +
                    *url_problem;
          return std::nullopt;
        }
        request.join = option.value;
        break;
    }
  }
  // Sheet options are checked only after every option is read, since whether one fits depends on
  // others, such as --pdf or --style, that may come later on the line.
  if (const std::optional<std::string> sheet_problem = SheetProblem(request, given)) {
    problem = *sheet_problem;
    return std::nullopt;
  }
  // Exactly one operand, the directory, is taken.
  if (command_line.operands.empty()) {
    problem = "missing DIR";
    return std::nullopt;
  }
  if (command_line.operands.size() > 1) {
    problem = "one DIR only, not also '" + command_line.operands[1] + "'";
    return std::nullopt;
  }
  request.dir = command_line.operands.front();
  // An empty operand ('') names no directory, so it is refused.
  if (request.dir.empty()) {
    problem = "DIR is empty";
    return std::nullopt;
  }
  return request;
}

// Two draws of the device make the 64 bits: the first is shifted up 32 bits and the second is
// xored in below it. Make tells the result, so the run can be repeated with --seed.
std::uint64_t RandomSeed() {
  std::random_device device;
  std::uint64_t seed = device();
  seed = (seed << 32) ^ device();
  return seed;
}

// Refuses a sheet that would replace a file.
void RequireNoSheet(const std::string& path) {
  // lstat rather than stat, so a symbolic link at the path, even one that leads nowhere, counts as
  // a file already there.
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) {
    throw WriteFailure(path, ErrnoText(EEXIST));
  }
  // Any failure other than a missing entry, no permission to search the directory say, ends the
  // run before anything is written.
  if (errno != ENOENT) throw WriteFailure(path, ErrnoText(errno));
}

#ifdef TALLUMO_MAKE_PRINTS
// Qt's notes about its set-up (no XDG_RUNTIME_DIR, say) mean nothing to the
// user of a sheet; its errors are told as the program's own.
void TellQtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Debug, info and warning messages are dropped.
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  const std::string line = "tallumo-make: " + message.toStdString() + "\n";
  WriteAll(STDERR_FILENO, line);
}
#endif

// The claim code of each card: keyed by the seed, so that the same run makes
// the same codes and no one without the seed can work one out.
std::vector<std::string> ClaimCodes(std::uint64_t seed, std::size_t count) {
  // The seed's decimal text is the key, so the codes follow from the seed alone; serials run from
  // 1 to count, as the files do, and as index + 1 does on the sheet.
  const std::string key = std::to_string(seed);
  std::vector<std::string> codes;
  codes.reserve(count);
  for (std::size_t serial = 1; serial <= count; ++serial) {
    codes.push_back(MakeClaimCode(key, SerialText(serial, count)));
  }
  return codes;
}

void PrintWindowSheet(const Request& request, const std::vector<Card>& cards,
                      const std::vector<std::string>& codes) {
#ifdef TALLUMO_MAKE_PRINTS
  // Installed before the application is made, so that notes printed while Qt sets up are dropped
  // too.
  qInstallMessageHandler(TellQtErrorsOnly);
  // Drawing text needs an application; nothing is ever shown.
  char program[] = "tallumo-make";
  char platform_option[] = "-platform";
  char offscreen[] = "offscreen";
  // The offscreen platform needs no display; argc and argv live in this scope as long as the
  // application, as Qt requires.
  char* argv[] = {program, platform_option, offscreen, nullptr};
  int argc = 3;
  QGuiApplication application(argc, argv);
  // Titles and codes are looked up by 0-based index, so the serial is index + 1.
  WriteCardSheet(
      *request.pdf, cards, KindName(request.kind) + "-ball", request.paper,
      [&](std::size_t index) { return CardTitle(index + 1, request.count); },
      [&](std::size_t index) { return codes[index]; });
#else
  (void)request;
  (void)cards;
  (void)codes;
#endif
}

void PrintSheet(const Request& request, const std::vector<Card>& cards,
                const std::vector<std::string>& codes) {
  if (request.style == SheetStyle::kWindow) {
    PrintWindowSheet(request, cards, codes);
    return;
  }
  WriteClassicSheet(
      *request.pdf, cards, ClassicRequestOf(request),
      [&](std::size_t index) { return SerialText(index + 1, request.count); },
      [&](std::size_t index) { return codes[index]; },
      [&](std::string_view serial, std::string_view code) {
        // With --join, the QR code holds the room's link for this card's serial and code; without
        // it, the serial alone.
        return request.join ? JoinLink(*request.join, serial, code) : std::string(serial);
      });
}

int Make(const Program& program, const Request& request) {
  // The random seed is told before any card is made, so that even a failed run can be repeated.
  const std::uint64_t seed = request.seed ? *request.seed : RandomSeed();
  if (!request.seed) program.Tell("seed " + std::to_string(seed));
  // All cards and codes are made in memory before anything is written.
  const std::vector<Card> cards = MakeDistinctCards(request.kind, request.count, seed);
  const std::vector<std::string> codes = ClaimCodes(seed, request.count);
  CardFileWriter writer(request.dir, request.count);
  try {
#ifndef TALLUMO_MAKE_PRINTS
    // A build without Qt's printing refuses the window style before any file is written.
    if (request.pdf && request.style == SheetStyle::kWindow) {
      throw WriteFailure(*request.pdf, "the window's style was not built into this program");
    }
#endif
    // Every target is checked before the first write, so an existing file stops the run with
    // nothing written.
    writer.RequireNoTargets();
    if (request.pdf) RequireNoSheet(*request.pdf);
    writer.WriteAll(cards, codes);
    // The sheet comes after the card files, so a sheet that fails takes the written cards back
    // with it through Undo.
    if (request.pdf) PrintSheet(request, cards, codes);
  } catch (const WriteFailure& failure) {
    // Only WriteFailure is caught: the writer takes back the card files it wrote, and then the
    // failure is told with its path.
    writer.Undo();
    program.Tell(failure.Path(), failure.what());
    return kExitFailed;
  }
  return kExitDone;
}

int Run(const std::vector<std::string>& args) {
  const Program program("tallumo-make", TALLUMO_VERSION, kHelp);
  const CommandLine command_line = ParseCommandLine(args, kOptions);
  // When Answer gives a status, as for --help or --version, the run ends with it and makes
  // nothing.
  if (const std::optional<int> answered = program.Answer(command_line)) {
    return *answered;
  }
  std::string problem;
  const std::optional<Request> request = ReadRequest(command_line, problem);
  // A usage problem is told with its own status, 2 per the usage text.
  if (!request) return program.UsageFailure(problem);
  return Make(program, *request);
}

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  // Takes the environment's locale in place of the C locale.
  std::setlocale(LC_ALL, "");
  // Past a file-size limit a write fails and is told, instead of the
  // signal ending the run with files half made; a run ended by a signal
  // leaves no temporary of a card being written behind.
  tallumo::SetUpProcessSignals();
  // argv[0] is dropped, so Run sees only options and operands.
  return tallumo::Run(std::vector<std::string>(argv + 1, argv + argc));
}
