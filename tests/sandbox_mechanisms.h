#pragma once

// The sandbox's two mechanisms as a test's parameter, and what a sandboxed
// test reads of its own process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/sandbox/sandbox.h"

namespace tallumo {

// The mechanism's name in a failing test's parameter.
inline void PrintTo(SandboxMechanism mechanism, std::ostream* out) {
  *out << (mechanism == SandboxMechanism::kLandlock ? "Landlock" : "seccomp");
}

namespace testing {

// The mechanism in the test's name: Mechanisms/SandboxTest.Case/Landlock.
inline std::string MechanismName(const ::testing::TestParamInfo<SandboxMechanism>& info) {
  return info.param == SandboxMechanism::kLandlock ? "Landlock" : "Seccomp";
}

// /proc/self/status, opened before a sandbox that keeps reads in its state
// folder and read afresh, through that descriptor, after it.
class StatusFile {
 public:
  StatusFile() : fd_(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)) {}
  ~StatusFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  StatusFile(const StatusFile&) = delete;
  StatusFile& operator=(const StatusFile&) = delete;

  // The line that starts with `field`, as of now, or empty.
  std::string Line(std::string_view field) const {
    std::istringstream lines(Text());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.starts_with(field)) return line;
    }
    return {};
  }

  // Whether the effective set holds CAP_SETPCAP (8), the right to empty the
  // bounding set: root's, and not every container's root.
  bool MayDropBoundingSet() const {
    const std::string line = Line("CapEff:");
    const std::size_t tab = line.find('\t');
    return tab != std::string::npos &&
           ((std::stoull(line.substr(tab + 1), nullptr, 16) >> 8) & 1) != 0;
  }

  // Each capability set of the process that holds one, a line each
  // ("CapEff:\t000001ffffffffff"); the bounding set too when asked.
  std::string HeldCapabilities(bool with_bounding) const {
    std::string held;
    for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:", "CapBnd:"}) {
      if (!with_bounding && std::string_view(set) == "CapBnd:") continue;
      const std::string line = Line(set);
      if (line.empty() || line.find_first_not_of('0', line.find('\t') + 1) != std::string::npos) {
        held += (line.empty() ? std::string(set) + " missing" : line) + "\n";
      }
    }
    return held;
  }

 private:
  std::string Text() const {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    ssize_t got = 0;
    while ((got = ::pread(fd_, buffer, sizeof buffer, at)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

  int fd_;
};

}  // namespace testing
}  // namespace tallumo
