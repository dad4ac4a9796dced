#include "platform/runtime/error_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tallumo {
namespace {

struct BoxTextCase {
  std::string_view message;
  std::string_view shown;
};

constexpr BoxTextCase kBoxTextCases[] = {
    {"I/O エラー (103)", "I/O エラー (103)"},  // ")" sorts below "."
    {"ファイルが見つかりません", "ファイルが見つかりません."},
    {"disk full", "disk full."},
    {"ends in a stop.", "ends in a stop."},  // "." is not above itself
    {"dash-", "dash-"},
    {"slash/", "slash/."},
    {"digit 7", "digit 7."},
    {"", ""},
    {"é", "é."},                            // a two-byte character, taken whole
    {"stray \x80\x80", "stray \x80\x80."},  // broken UTF-8 still ends high
};

TEST(ErrorBoxTextTest, AddsAStopAfterACharacterThatSortsAboveIt) {
  for (const auto& [message, shown] : kBoxTextCases) {
    EXPECT_EQ(ErrorBoxText(message), shown) << "message: " << message;
  }
}

}  // namespace
}  // namespace tallumo
