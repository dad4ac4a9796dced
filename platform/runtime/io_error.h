#pragma once

#include <stdexcept>
#include <string>

namespace tallumo {

// Error numbers of the run time's own that have no errno behind them.
inline constexpr int kIoFileNotOpen = 103;

// The one exception type of every failed file operation. It carries the run
// time's error number, and the errno of the failed system call where there
// was one (0 otherwise); its message is the text the error box shows.
class IoError : public std::runtime_error {
 public:
  explicit IoError(int number, int system_error = 0);

  int Number() const { return number_; }
  int SystemError() const { return system_error_; }

 private:
  int number_;
  int system_error_;
};

// The run time's text for error number `number` (UTF-8).
std::string IoErrorMessage(int number);

// The run time's error number for a failed system call's errno: the shared
// meanings get the run time's numbers; an errno that would read as one of
// them without sharing its meaning (EIO is 5 on Linux) gets 1000 + errno;
// every other errno is its own number.
int IoErrorNumberFromErrno(int error);

// Throws the IoError for errno `error`.
[[noreturn]] void ThrowIoErrorFromErrno(int error);

}  // namespace tallumo
