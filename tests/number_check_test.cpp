#include "card/number_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tallumo {
namespace {

using Cell = std::pair<std::int32_t, std::int32_t>;

// A 3 x 3 card, given row by row:
//   |  5 | 12 |    |
//   | 12 |FREE|free|
//   | ** | 05 |  7 |
Card SampleCard() {
  const char* rows[3][3] = {{"  5 ", " 12 ", "    "},
                            {" 12 ", "FREE", "free"},
                            {" ** ", " 05 ", "  7 "}};
  Card card(3);
  for (std::int32_t row = 0; row < 3; ++row) {
    for (std::int32_t col = 0; col < 3; ++col) {
      card.SetCardCell(col, row, rows[row][col]);
    }
  }
  return card;
}

struct CheckCase {
  const char* name;
  const char* called;
  const char* checked_text;
  const char* hit_text;
  std::vector<Cell> hits;  // (col, row), in the order they are reported
};

class CheckCalledNumbersTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCalledNumbersTest, MarksReportsAndLists) {
  const CheckCase& test = GetParam();
  Card card = SampleCard();
  std::vector<Cell> hits;
  const CheckResult result = CheckCalledNumbers(
      card, test.called, [&](std::int32_t col, std::int32_t row) {
        // A hit is reported once its cell already reads as hit.
        EXPECT_EQ(card.CardCells(col, row), kHitMarker);
        hits.emplace_back(col, row);
      });
  EXPECT_EQ(result.checked_text, test.checked_text);
  EXPECT_EQ(result.hit_text, test.hit_text);
  EXPECT_EQ(hits, test.hits);
  for (const auto& [col, row] : hits) {
    EXPECT_EQ(card.CardCells(col, row), kHitMarker);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CheckCalledNumbersTest,
    ::testing::Values(
        CheckCase{"OneNumber", "5", "checked  5", "hit      5", {{0, 0}}},
        CheckCase{"EmptyListHitsBlankCells", "", "checked  ", "hit      ", {{2, 0}}},
        CheckCase{"CommasAtTheEnds", ",7,", "checked   7 ", "hit       7",
                  {{2, 0}, {2, 2}}},
        CheckCase{"BlanksKeptInTheTexts", " 5 , 7", "checked   5   7",
                  "hit       5   7", {{0, 0}, {2, 2}}},
        CheckCase{"NumberInTwoCellsColumnsFirst", "12", "checked  12",
                  "hit      12 12", {{0, 1}, {1, 0}}},
        CheckCase{"NumberTypedTwiceHitsOnce", "12,12", "checked  12 12",
                  "hit      12 12", {{0, 1}, {1, 0}}},
        CheckCase{"StarsHitMarkedCellsAgain", "5,**", "checked  5 **",
                  "hit      5 ** **", {{0, 0}, {0, 0}, {0, 2}}},
        CheckCase{"FreeIsCaseSensitive", "FREE,free", "checked  FREE free",
                  "hit      FREE free", {{1, 1}, {2, 1}}},
        CheckCase{"LeadingZeroIsNotTheNumber", "05,007", "checked  05 007",
                  "hit      05", {{1, 2}}},
        CheckCase{"LongFieldHitsNothing", "12345", "checked  12345", "hit     ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckCalledNumbersTest, EmptyCardBuildsTheCheckedTextOnly) {
  Card card;
  int hits = 0;
  const CheckResult result =
      CheckCalledNumbers(card, "1,2", [&](std::int32_t, std::int32_t) { ++hits; });
  EXPECT_EQ(result.checked_text, "checked  1 2");
  EXPECT_EQ(result.hit_text, "hit     ");
  EXPECT_EQ(hits, 0);
}

TEST(CheckCalledNumbersTest, HitsStayForTheNextCheck) {
  Card card = SampleCard();
  auto ignore = [](std::int32_t, std::int32_t) {};
  CheckCalledNumbers(card, "7", ignore);
  const CheckResult again = CheckCalledNumbers(card, "7", ignore);
  EXPECT_EQ(again.hit_text, "hit     ");
  EXPECT_EQ(card.CardCells(2, 2), " ** ");
}

TEST(CheckCalledNumbersTest, TellsEachFieldBeforeItsHits) {
  Card card = SampleCard();
  std::vector<std::string> events;
  CheckCalledNumbers(
      card, "12,, 7",
      [&](std::int32_t col, std::int32_t row) {
        events.push_back(std::to_string(col) + "," + std::to_string(row));
      },
      [&](std::int32_t k, std::string_view field) {
        events.push_back("field " + std::to_string(k) + " [" + std::string(field) + "]");
      });
  const std::vector<std::string> expected = {"field 1 [12]", "0,1", "1,0",
                                             "field 2 []",   "2,0", "field 3 [ 7]",
                                             "2,2"};
  EXPECT_EQ(events, expected);
}

TEST(FieldHelpersTest, CountAndCutFields) {
  EXPECT_EQ(CountChar(',', ",1,,23,"), 4);
  EXPECT_EQ(CountChar(',', ""), 0);
  EXPECT_EQ(NthField(',', ",1,,23,", 1), "1");
  EXPECT_EQ(NthField(',', ",1,,23,", 2), "");
  EXPECT_EQ(NthField(',', ",1,,23,", 3), "23");
}

}  // namespace
}  // namespace tallumo
