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

struct BuildCase {
  const char* name;
  std::int32_t size;
  int rows;  // rows given
  // The length of row r's text; cell texts come from a fixed pattern.
  std::function<std::size_t(int r)> length;

  friend void PrintTo(const BuildCase& test, std::ostream* out) { *out << test.name; }
};

class CardBuilderTest : public ::testing::TestWithParam<BuildCase> {};

// Row r's text: bytes that differ from row to row and from cell to cell,
// 0x00 and 0xFF among them.
std::string RowText(int r, std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>((static_cast<std::size_t>(r) * 7 + i * 13) % 256);
  }
  return text;
}

TEST_P(CardBuilderTest, CutsEachRowAtItsLayoutAndEmptiesTheRest) {
  const BuildCase& test = GetParam();
  constexpr CardBuilder::RowLayout kLayout{1, 5};
  {
    // Leave junk where the builder's table is likely to be put.
    std::vector<char> junk(static_cast<std::size_t>(test.size * test.size) * Card::kBytesPerCell,
                           '\xFF');
  }
  CardBuilder builder(test.size, kLayout);
  std::vector<std::string> texts;
  for (int r = 0; r < test.rows; ++r) {
    texts.push_back(RowText(r, test.length(r)));
    builder.AddRow(texts.back());
  }
  const Card card = std::move(builder).TakeCard();

  // Cut the slow way: each cell its own substr of its row's text.
  Card expected(test.size);
  for (int r = 0; r < test.rows; ++r) {
    for (std::int32_t col = 0; col < test.size; ++col) {
      const std::size_t start = kLayout.first + kLayout.stride * static_cast<std::size_t>(col);
      const std::string& text = texts[static_cast<std::size_t>(r)];
      expected.SetCardCell(col, r,
                           start < text.size() ? std::string_view(text).substr(start, kCellBytes)
                                               : std::string_view());
    }
  }
  EXPECT_EQ(card, expected);
}

std::size_t FullRow(int) { return 5 * 70 + 7; }

INSTANTIATE_TEST_SUITE_P(
    Cards, CardBuilderTest,
    ::testing::Values(BuildCase{"NoCard", 0, 0, FullRow}, BuildCase{"EveryRow", 3, 3, FullRow},
                      BuildCase{"NoRows", 3, 0, FullRow}, BuildCase{"FirstRowOnly", 4, 1, FullRow},
                      BuildCase{"EmptyTexts", 3, 3, [](int) { return std::size_t{0}; }},
                      // Lengths 0 to 16 cut the cells of a 3 x 3 card at every place.
                      BuildCase{"TextsEndingInEveryCellByte", 3, 3,
                                [](int r) { return static_cast<std::size_t>(r * 6 + 2); }},
                      BuildCase{"EachLengthUpToThreeCells", 17, 17,
                                [](int r) { return static_cast<std::size_t>(r); }},
                      BuildCase{"SeventyRows", 70, 70, FullRow},
                      // Rows of 2,500 bytes: bands of 419 rows.
                      BuildCase{"LargeCardInTwoBands", 500, 500,
                                [](int) { return std::size_t{2503}; }},
                      BuildCase{"LargeCardShortRowsInSecondBand", 500, 430,
                                [](int r) { return r < 425 ? std::size_t{2500} : 12; }},
                      BuildCase{"SomeRowsOnly", 70, 32, FullRow},
                      BuildCase{"ShortRowsAfterWholeOnes", 70, 35,
                                [](int r) { return r < 33 ? FullRow(r) : std::size_t{12}; }}),
    testing::RowName());

}  // namespace
}  // namespace tallumo
