#include "card/card.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tallumo
