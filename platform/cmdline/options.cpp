#include "platform/cmdline/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/runtime/system_calls.h"

namespace tallumo {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitCannotAnswer = 1;

// getopt_long hands an operand back as this code in the in-order mode.
constexpr int kOperand = 1;
// Long options are reported as kLongCode + their index, beyond any char.
constexpr int kLongCode = 0x1000;

// One option as getopt_long sees it: -h/--help and -V/--version first,
// then the program's own.
struct KnownOption {
  int id;
  char short_name;
  const char* long_name;
  const char* value_name;
};

constexpr int kHelpId = -1;
constexpr int kVersionId = -2;

std::vector<KnownOption> KnownOptions(std::span<const OptionSpec> specs) {
  std::vector<KnownOption> known = {
      {kHelpId, 'h', "help", nullptr},
      {kVersionId, 'V', "version", nullptr},
  };
  for (const OptionSpec& option : specs) {
    known.push_back({option.id, option.short_name, option.long_name, option.value_name});
  }
  return known;
}

// "-" first: operands come back in order, as code kOperand, whatever
// POSIXLY_CORRECT says, so options may follow them. ":" next: a missing
// value is told apart from an unknown option, and getopt prints nothing.
std::string ShortOptions(const std::vector<KnownOption>& known) {
  std::string text = "-:";
  for (const KnownOption& option : known) {
    if (option.short_name == '\0') continue;
    text += option.short_name;
    if (option.value_name != nullptr) text += ':';
  }
  return text;
}

std::vector<option> LongOptions(const std::vector<KnownOption>& known) {
  std::vector<option> table;
  for (std::size_t i = 0; i < known.size(); ++i) {
    table.push_back({known[i].long_name, known[i].value_name ? required_argument : no_argument,
                     nullptr, kLongCode + static_cast<int>(i)});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The option getopt_long reported as `code`, or nullptr.
const KnownOption* FindOption(const std::vector<KnownOption>& known, int code) {
  if (code >= kLongCode) {
    const auto index = static_cast<std::size_t>(code - kLongCode);
    return index < known.size() ? &known[index] : nullptr;
  }
  for (const KnownOption& option : known) {
    if (option.short_name != '\0' && option.short_name == code) {
      return &option;
    }
  }
  return nullptr;
}

// The option's name as the user wrote its form: "--save" or "-s".
std::string GivenName(const KnownOption& option, bool long_form) {
  if (long_form) return std::string("--") + option.long_name;
  return std::string("-") + option.short_name;
}

// The long option at `arg` ("--sa=x") that matched no name, or more than one.
std::string LongOptionProblem(const std::vector<KnownOption>& known, std::string_view arg) {
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  int matches = 0;
  for (const KnownOption& option : known) {
    if (std::string_view(option.long_name).starts_with(name)) ++matches;
  }
  const std::string given = "'--" + std::string(name) + "'";
  return matches > 1 ? "ambiguous option " + given : "unknown option " + given;
}

CommandLine UsageProblem(std::string problem) {
  CommandLine command_line;
  command_line.request = CommandLine::Request::kUsageError;
  command_line.problem = std::move(problem);
  return command_line;
}

CommandLine Answering(CommandLine::Request request) {
  CommandLine command_line;
  command_line.request = request;
  return command_line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             std::span<const OptionSpec> specs) {
  const std::vector<KnownOption> known = KnownOptions(specs);
  const std::string short_options = ShortOptions(known);
  const std::vector<option> long_options = LongOptions(known);

  std::vector<std::string> words = {"program"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CommandLine command_line;
  // 0 starts getopt afresh, so that a program may parse more than once.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (code == -1) break;
    if (code == kOperand) {
      command_line.operands.emplace_back(optarg);
      continue;
    }
    if (code == ':') {
      const KnownOption* option = FindOption(known, optopt);
      return UsageProblem(GivenName(*option, optopt >= kLongCode) + " needs a " +
                          option->value_name);
    }
    if (code == '?') {
      // A long option no name fits: optind has moved past its word.
      if (optopt == 0) {
        return UsageProblem(LongOptionProblem(known, argv[optind - 1]));
      }
      if (optopt >= kLongCode) {
        return UsageProblem(GivenName(*FindOption(known, optopt), true) + " takes no value");
      }
      return UsageProblem("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
    }
    const KnownOption* option = FindOption(known, code);
    if (option->id == kHelpId) return Answering(CommandLine::Request::kHelp);
    if (option->id == kVersionId) {
      return Answering(CommandLine::Request::kVersion);
    }
    command_line.options.push_back({option->id, option->value_name && optarg ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) command_line.operands.emplace_back(argv[i]);
  return command_line;
}

bool IsHostName(std::string_view name) {
  return !name.empty() && name.size() <= 253 && name.front() != '.' && name.front() != '-' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
         });
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = sys::Write(fd, bytes.data(), bytes.size());
    if (count < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

Program::Program(std::string_view name, std::string_view version, std::string_view help)
    : name_(name), version_(version), help_(help) {}

std::string Program::MessageLine(std::string_view subject, std::string_view message) const {
  std::string line(name_);
  line += ": ";
  line += subject;
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

std::string Program::MessageLine(std::string_view message) const {
  std::string line(name_);
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

void Program::Tell(std::string_view subject, std::string_view message) const {
  WriteAll(STDERR_FILENO, MessageLine(subject, message));
}

void Program::Tell(std::string_view message) const {
  WriteAll(STDERR_FILENO, MessageLine(message));
}

int Program::UsageFailure(std::string_view problem) const {
  std::string text = MessageLine(problem);
  text += "Try '";
  text += name_;
  text += " --help' for more information.\n";
  WriteAll(STDERR_FILENO, text);
  return kExitUsage;
}

std::optional<int> Program::Answer(const CommandLine& command_line) const {
  std::string answer;
  switch (command_line.request) {
    case CommandLine::Request::kRun:
      return std::nullopt;
    case CommandLine::Request::kUsageError:
      return UsageFailure(command_line.problem);
    case CommandLine::Request::kHelp:
      answer = help_;
      break;
    case CommandLine::Request::kVersion:
      answer = std::string(name_) + " " + std::string(version_) + "\n";
      break;
  }
  if (WriteAll(STDOUT_FILENO, answer)) return kExitSuccess;
  const int error = errno;
  Tell("standard output", ErrnoText(error));
  return kExitCannotAnswer;
}

}  // namespace tallumo
