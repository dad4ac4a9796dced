#include "card/card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallumo {
namespace {

using namespace std::string_literals;

TEST(TrimTextTest, DropsOnlyBytesUpToBlankAtTheEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  5 ", "5"},
      {"    ", ""},
      {"", ""},
      {"\t\r\n\x01 12\x1F", "12"},
      {" 1 2 ", "1 2"},
      // The two bytes of a double-byte blank (Shift-JIS 0x81 0x40) are data.
      {"\x81\x40" "5\x81\x40", "\x81\x40" "5\x81\x40"},
      {"\x7F" "5\xA0", "\x7F" "5\xA0"},
      {"\0 7\0"s, "7"},
  };
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(TrimText(text), trimmed) << '"' << text << '"';
  }
}

TEST(TextsMatchTest, ComparesTrimmedBytes) {
  EXPECT_TRUE(TextsMatch("  5 ", "5"));
  EXPECT_TRUE(TextsMatch("  5 ", " 5  "));
  EXPECT_TRUE(TextsMatch("    ", ""));
  EXPECT_FALSE(TextsMatch("05", "5"));
  EXPECT_FALSE(TextsMatch("free", "FREE"));
}

TEST(ClassifyCellTest, KnowsHitsAndTheFreeCell) {
  const std::pair<const char*, CellKind> cases[] = {
      {" ** ", CellKind::kMarked}, {"**", CellKind::kMarked},
      {"FREE", CellKind::kFree},   {" FREE", CellKind::kFree},
      {"free", CellKind::kNumber}, {"    ", CellKind::kNumber},
      {"", CellKind::kNumber},     {"*", CellKind::kNumber},
      {" 12 ", CellKind::kNumber},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(ClassifyCell(text), kind) << '"' << text << '"';
  }
}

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
  int given;  // cells given, in file order

  friend void PrintTo(const BuildCase& test, std::ostream* out) { *out << test.name; }
};

class CardBuilderTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(CardBuilderTest, PlacesCellsInFileOrderAndEmptiesTheRest) {
  const BuildCase& test = GetParam();
  const std::string texts[] = {" 17 ", "", "\0a"s, "1234", " ** ", "5", "FREE", "  ", "\xFF"};
  const auto text = [&](int i) { return texts[i % std::size(texts)]; };
  {
    // Leave junk where the builder's table is likely to be put.
    std::vector<char> junk(static_cast<std::size_t>(test.size * test.size) * Card::kBytesPerCell,
                           '\xFF');
  }
  CardBuilder builder(test.size);
  for (int i = 0; i < test.given; ++i) builder.AddCell(text(i));
  const Card card = std::move(builder).TakeCard();

  Card expected(test.size);
  for (int i = 0; i < test.given; ++i) expected.SetCardCell(i % test.size, i / test.size, text(i));
  EXPECT_EQ(card, expected);
  for (std::int32_t col = 0; col < test.size; ++col) {
    for (std::int32_t row = 0; row < test.size; ++row) {
      const int i = row * test.size + col;
      EXPECT_EQ(card.CardCells(col, row), i < test.given ? text(i) : "") << col << "," << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, CardBuilderTest,
                         ::testing::Values(BuildCase{"NoCard", 0, 0}, BuildCase{"EveryCell", 3, 9},
                                           BuildCase{"ShortLastRow", 3, 7},
                                           BuildCase{"FirstRowOnly", 4, 4},
                                           BuildCase{"NoCells", 3, 0},
                                           BuildCase{"RowsInSeveralBands", 70, 70 * 70},
                                           BuildCase{"FirstBandOnly", 70, 70 * 32},
                                           BuildCase{"ShortRowInSecondBand", 70, 70 * 35 + 9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallumo
