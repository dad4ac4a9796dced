#pragma once

// The sandbox's two mechanisms as a test's parameter.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

}  // namespace testing
}  // namespace tallumo
