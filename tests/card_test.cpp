#include "card/card.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

using namespace std::string_literals;

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

class TrimTextTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTextTest, DropsOnlyBytesUpToBlankAtTheEnds) {
  EXPECT_EQ(TrimText(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimTextTest,
    ::testing::Values(TrimCase{"padded number", "  5 ", "5"}, TrimCase{"blanks only", "    ", ""},
                      TrimCase{"empty", "", ""},
                      TrimCase{"control bytes", "\t\r\n\x01 12\x1F", "12"},
                      TrimCase{"inner blank kept", " 1 2 ", "1 2"},
                      // The two bytes of a double-byte blank (Shift-JIS 0x81 0x40) are data.
                      TrimCase{"double-byte blank",
                               "\x81\x40"
                               "5\x81\x40",
                               "\x81\x40"
                               "5\x81\x40"},
                      TrimCase{"bytes above blank",
                               "\x7F"
                               "5\xA0",
                               "\x7F"
                               "5\xA0"},
                      TrimCase{"NUL bytes", "\0 7\0"s, "7"}),
    testing::RowName());

TEST(TextsMatchTest, ComparesTrimmedBytes) {
  EXPECT_TRUE(TextsMatch("  5 ", "5"));
  EXPECT_TRUE(TextsMatch("  5 ", " 5  "));
  EXPECT_TRUE(TextsMatch("    ", ""));
  EXPECT_FALSE(TextsMatch("05", "5"));
  EXPECT_FALSE(TextsMatch("free", "FREE"));
}

struct ClassifyCase {
  const char* name;
  const char* text;
  CellKind kind;
};

class ClassifyCellTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyCellTest, KnowsHitsAndTheFreeCell) {
  EXPECT_EQ(ClassifyCell(GetParam().text), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, ClassifyCellTest,
                         ::testing::Values(ClassifyCase{"padded hit", " ** ", CellKind::kMarked},
                                           ClassifyCase{"bare hit", "**", CellKind::kMarked},
                                           ClassifyCase{"free", "FREE", CellKind::kFree},
                                           ClassifyCase{"padded free", " FREE", CellKind::kFree},
                                           ClassifyCase{"lower-case free", "free",
                                                        CellKind::kNumber},
                                           ClassifyCase{"blanks", "    ", CellKind::kNumber},
                                           ClassifyCase{"empty", "", CellKind::kNumber},
                                           ClassifyCase{"one star", "*", CellKind::kNumber},
                                           ClassifyCase{"number", " 12 ", CellKind::kNumber}),
                         testing::RowName());

TEST(CardTest, StartsEmptyAndHoldsCellsColumnFirst) {
  Card card;
  EXPECT_EQ(card.CardCols(), 0);
  EXPECT_EQ(card.CardRows(), 0);

  card = Card(2);
  card.SetCardCell(1, 0, " 17 ");
  card.SetCardCell(0, 1, "\0a"s);
  EXPECT_EQ(card.CardCells(0, 0), "");
  EXPECT_EQ(card.CardCells(1, 0), " 17 ");
  EXPECT_EQ(card.CardCells(0, 1), "\0a"s);
  EXPECT_EQ(card.CardCells(1, 1), "");

  card.ClearCard();
  EXPECT_EQ(card.CardCols(), 0);
  EXPECT_EQ(card.CardRows(), 0);
}

}  // namespace
}  // namespace tallumo
