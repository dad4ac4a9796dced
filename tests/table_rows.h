#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tallumo::testing {

// A table row's name as a test name: "long value" becomes long_value. Every
// case struct of a TEST_P table has a `name`; pass RowName() as the last
// argument of INSTANTIATE_TEST_SUITE_P.
struct RowName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.name;
    for (char& c : name) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    }
    return name;
  }
};

}  // namespace tallumo::testing
