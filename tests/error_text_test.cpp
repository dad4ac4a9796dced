/*
 * Checks ErrorBoxText against a table of messages, each paired with the text it must show. The
 * rows show a full stop added only when the last character sorts above "." in byte order, such as
 * a letter, a digit, "/" or a UTF-8 byte. The stop is left off after ")", "-", "." itself, and on
 * an empty message.
 */
#include "platform/runtime/error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

// One table row: a message, and exactly the bytes ErrorBoxText must return for it.
struct BoxTextCase {
  const char* name;
  std::string_view message;
  std::string_view shown;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxTextTest, AddsAStopAfterACharacterThatSortsAboveIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(
        // ")" sorts below ".".
        BoxTextCase{"ClosingParenthesis", "I/O エラー (103)", "I/O エラー (103)"},
        BoxTextCase{"Japanese", "ファイルが見つかりません", "ファイルが見つかりません."},
        BoxTextCase{"Letter", "disk full", "disk full."},
        // "." is not above itself.
        BoxTextCase{"FullStop", "ends in a stop.", "ends in a stop."},
        BoxTextCase{"Dash", "dash-", "dash-"}, BoxTextCase{"Slash", "slash/", "slash/."},
        BoxTextCase{"Digit", "digit 7", "digit 7."}, BoxTextCase{"Empty", "", ""},
        // A two-byte character, taken whole.
        BoxTextCase{"TwoByteCharacter", "é", "é."},
        // Broken UTF-8 still ends high.
        BoxTextCase{"StrayContinuationBytes", "stray \x80\x80", "stray \x80\x80."}),
    testing::RowName());

}  // namespace
}  // namespace tallumo
