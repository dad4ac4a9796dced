#include "platform/runtime/error_text.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

struct BoxTextCase {
  const char* name;
  std::string_view message;
  std::string_view shown;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxTextTest, AddsAStopAfterACharacterThatSortsAboveIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

constexpr BoxTextCase kBoxTextCases[] = {
    {"closing parenthesis", "I/O エラー (103)", "I/O エラー (103)"},  // ")" sorts below "."
    {"Japanese", "ファイルが見つかりません", "ファイルが見つかりません."},
    {"letter", "disk full", "disk full."},
    {"stop", "ends in a stop.", "ends in a stop."},  // "." is not above itself
    {"dash", "dash-", "dash-"},
    {"slash", "slash/", "slash/."},
    {"digit", "digit 7", "digit 7."},
    {"empty", "", ""},
    {"two-byte character", "é", "é."},                  // taken whole
    {"broken UTF-8", "stray \x80\x80", "stray \x80\x80."},  // still ends high
};

INSTANTIATE_TEST_SUITE_P(Table, ErrorBoxTextTest, ::testing::ValuesIn(kBoxTextCases),
                         testing::RowName());

}  // namespace
}  // namespace tallumo
