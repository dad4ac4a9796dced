#pragma once

// What every Tallumo command-line program shares: options parsed by
// getopt_long with -h/--help and -V/--version built in, messages that start
// with the program's name, and the usage hint with exit status 2.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// An option's number is read by ParseUnsigned.
#include "platform/runtime/decimal.h"
#include "platform/runtime/error_text.h"

namespace tallumo {

inline constexpr int kExitUsage = 2;

// One option of a program, beside -h/--help and -V/--version.
struct OptionSpec {
  int id;                  // what a given option is reported as
  char short_name;         // '\0': the long form only
  const char* long_name;   // without the leading "--"
  const char* value_name;  // nullptr: takes no value; else "DIR", say
};

struct GivenOption {
  int id;
  std::string value;  // empty for an option without a value
};

struct CommandLine {
  enum class Request { kRun, kHelp, kVersion, kUsageError };

  Request request = Request::kRun;
  std::string problem;                // kUsageError: what was wrong
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given, "-" included
};

// Parses `args` (the arguments after the program's name) the GNU way:
// short and long forms, "--save DIR", "--save=DIR" and "-sDIR", long names
// shortened while they stay unambiguous, options anywhere before "--", and
// "--" ending the options. -h/--help and -V/--version answer at once, as
// does the first mistake.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             std::span<const OptionSpec> specs);

// Writes all of `bytes` to `fd`; false (errno set) when it could not.
bool WriteAll(int fd, std::string_view bytes);

// Whether an option's value is a host name as DNS has it: letters, digits,
// "-" and "." only, 253 at most, not starting with "-" or ".".
bool IsHostName(std::string_view name);

// How a program names itself and answers --help and --version.
class Program {
 public:
  // `help` is the whole --help text, its usage line first; `version` is the
  // bare number ("1.0.0").
  Program(std::string_view name, std::string_view version, std::string_view help);

  std::string_view Name() const { return name_; }

  // "NAME: SUBJECT: MESSAGE" and LF: one line for standard error.
  std::string MessageLine(std::string_view subject, std::string_view message) const;
  // "NAME: MESSAGE" and LF.
  std::string MessageLine(std::string_view message) const;

  // Writes a message line to standard error.
  void Tell(std::string_view subject, std::string_view message) const;
  void Tell(std::string_view message) const;

  // Tells `problem` and the hint "Try 'NAME --help' for more information.";
  // gives kExitUsage.
  int UsageFailure(std::string_view problem) const;

  // Answers kHelp and kVersion on standard output with status 0 (1 when
  // the answer cannot be written), and kUsageError with UsageFailure.
  // Nothing to answer for kRun: gives std::nullopt.
  std::optional<int> Answer(const CommandLine& command_line) const;

 private:
  std::string_view name_;
  std::string_view version_;
  std::string_view help_;
};

}  // namespace tallumo
