// tallumo-check: checks card files against the called numbers from a shell.
//
//   tallumo-check [--save DIR] CALLED CARD...
//   tallumo-check --help | --version

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card.h"
#include "card/card_file.h"
#include "card/number_check.h"
#include "cli/complete_lines.h"
#include "platform/runtime/error_text.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/process_signals.h"
#include "platform/runtime/text_file.h"

namespace tallumo {
namespace {

constexpr int kExitAllDone = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kProgram = "tallumo-check";
constexpr std::string_view kReadCalledFromInput = "-";

constexpr std::string_view kUsage =
    "usage: tallumo-check [--save DIR] CALLED CARD...\n"
    "       tallumo-check --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "Checks each CARD file against the CALLED numbers, typed as in the\n"
    "window's box (\"5, 12,FREE\"); CALLED \"-\" reads one line from standard\n"
    "input. For each card it prints four lines: the CARD as given, the\n"
    "checked text, the hit text, and the complete lines (\"lines row 2,\n"
    "diagonal\" or \"lines none\").\n"
    "\n"
    "  --save DIR  write each marked card to DIR under its own file name\n"
    "  --          ends the options, for a CALLED that starts with \"-\"\n"
    "\n"
    "Exit status: 0 when every card was read (and saved), 1 when any was\n"
    "not, 2 for a usage error.\n";

struct Options {
  std::optional<std::string> save_dir;
  std::string called;  // as given; "-" reads it from standard input
  std::vector<std::string> cards;
};

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Action action = Action::kRun;
  std::string error;  // kUsageError: what was wrong
  Options options;
};

ParsedArguments UsageProblem(std::string error) {
  ParsedArguments parsed;
  parsed.action = Action::kUsageError;
  parsed.error = std::move(error);
  return parsed;
}

// Options come before CALLED; everything after CALLED is a CARD.
ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::size_t next = 0;
  for (; next < args.size(); ++next) {
    const std::string& arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    if (arg == "--help") return {Action::kHelp, {}, {}};
    if (arg == "--version") return {Action::kVersion, {}, {}};
    if (arg == "--save") {
      if (parsed.options.save_dir) return UsageProblem("--save given twice");
      if (next + 1 == args.size()) return UsageProblem("--save needs a DIR");
      parsed.options.save_dir = args[++next];
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return UsageProblem("unknown option '" + arg + "'");
    }
    break;
  }
  if (next == args.size()) return UsageProblem("missing CALLED");
  parsed.options.called = args[next++];
  if (next == args.size()) return UsageProblem("no CARD given");
  parsed.options.cards.assign(args.begin() + static_cast<std::ptrdiff_t>(next),
                              args.end());
  return parsed;
}

// Writes all of `bytes` to `fd`; false (with errno) when it could not.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

void TellError(std::string_view subject, std::string_view message) {
  std::string line(kProgram);
  line += ": ";
  line += subject;
  line += ": ";
  line += message;
  line += '\n';
  WriteAll(STDERR_FILENO, line);
}

std::string SystemErrorText(int error) {
  return ErrorBoxText(IoErrorMessage(IoErrorNumberFromErrno(error)));
}

int UsageError(std::string_view problem) {
  std::string text(kProgram);
  text += ": ";
  text += problem;
  text += '\n';
  text += kUsage;
  WriteAll(STDERR_FILENO, text);
  return kExitUsage;
}

int PrintAndExit(std::string_view text) {
  if (WriteAll(STDOUT_FILENO, text)) return kExitAllDone;
  TellError("standard output", SystemErrorText(errno));
  return kExitSomeFailed;
}

bool IsWritableDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

// One line of standard input without its LF or CR LF ending; an empty
// input is an empty line. Gives 0, or the errno of a failed read.
int ReadCalledLine(std::string& line) {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  const ssize_t count = ::getline(&buffer, &capacity, stdin);
  const int error = count < 0 && std::ferror(stdin) ? errno : 0;
  line.assign(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
  std::free(buffer);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return error;
}

Card ReadCard(const std::string& path) {
  Card card;
  TextFile file;
  RunThenClose(file,
               [&] { LoadCardLines(file, path, card, [](std::int32_t) {}); });
  return card;
}

// The close commits the new file; until then any old one stays as it was.
void SaveCard(const std::string& path, const Card& card) {
  TextFile file;
  RunThenClose(file, [&] { SaveCardText(file, path, card); });
}

std::string SavePath(const std::string& dir, const std::string& card_path) {
  return (std::filesystem::path(dir) /
          std::filesystem::path(card_path).filename())
      .string();
}

std::string CardReport(std::string_view card_path, const CheckResult& result,
                       const Card& card) {
  std::string report(card_path);
  report += '\n';
  report += result.checked_text;
  report += '\n';
  report += result.hit_text;
  report += '\n';
  report += LinesText(CompleteLines(card));
  report += '\n';
  return report;
}

// Reads, checks and (with a DIR) saves one card, then gives its report, or
// tells on standard error why it could not.
std::optional<std::string> CheckOneCard(
    const std::string& card_path, std::string_view called,
    const std::optional<std::string>& save_dir) {
  try {
    Card card = ReadCard(card_path);
    const CheckResult result =
        CheckCalledNumbers(card, called, [](std::int32_t, std::int32_t) {});
    if (save_dir) SaveCard(SavePath(*save_dir, card_path), card);
    return CardReport(card_path, result, card);
  } catch (const std::exception& error) {
    TellError(card_path, ErrorBoxText(error.what()));
    return std::nullopt;
  }
}

int CheckCards(const Options& options, std::string_view called) {
  int status = kExitAllDone;
  for (const std::string& card_path : options.cards) {
    const std::optional<std::string> report =
        CheckOneCard(card_path, called, options.save_dir);
    if (!report) {
      status = kExitSomeFailed;
    } else if (!WriteAll(STDOUT_FILENO, *report)) {
      // Nobody hears the rest: stop rather than pretend.
      TellError("standard output", SystemErrorText(errno));
      return kExitSomeFailed;
    }
  }
  return status;
}

int Run(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args);
  switch (parsed.action) {
    case Action::kHelp:
      return PrintAndExit(std::string(kUsage) + std::string(kHelp));
    case Action::kVersion:
      return PrintAndExit(std::string(kProgram) + " " TALLUMO_VERSION "\n");
    case Action::kUsageError:
      return UsageError(parsed.error);
    case Action::kRun:
      break;
  }
  const Options& options = parsed.options;
  if (options.save_dir && !IsWritableDirectory(*options.save_dir)) {
    return UsageError(*options.save_dir + ": not a writable directory");
  }
  std::string called = options.called;
  if (called == kReadCalledFromInput) {
    if (const int error = ReadCalledLine(called); error != 0) {
      return UsageError("cannot read CALLED from standard input: " +
                        SystemErrorText(error));
    }
  }
  return CheckCards(options, called);
}

}  // namespace
}  // namespace tallumo

int main(int argc, char** argv) {
  // Past a file-size limit a write then fails with an I/O error that is
  // told for its card, instead of the signal ending the whole run.
  tallumo::SetUpProcessSignals();
  return tallumo::Run(std::vector<std::string>(argv + 1, argv + argc));
}
