// The classic card's layout, which the PDF sheet and the claim view both
// draw: every part in its place for any font metrics a back end measures
// with, and the screen's card the one the default sheet prints.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cli/make/card_maker.h"
#include "cli/make/classic_layout.h"
#include "game/classic_card_layout.h"

namespace tallumo {

// For GoogleTest, found beside BingoKind.
void PrintTo(BingoKind kind, std::ostream* out) { *out << RulesOf(kind).name; }

namespace {

// A face wider than the PDF's, as a screen's may be: 0.7 of its size a
// character, 0.75 high.
const ClassicFontMetrics kWideFace{[](ClassicFont font, std::string_view text) {
                                     return (font == ClassicFont::kBold ? 0.7 : 0.6) *
                                            static_cast<double>(text.size());
                                   },
                                   0.75, 0.75};

double Width(const ClassicTextRun& run, const ClassicText& text) {
  return kWideFace.width(run.font, text.text) * run.size;
}

bool Inside(const ClassicBox& outer, const ClassicBox& inner) {
  constexpr double kSlack = 1e-9;
  return inner.left >= outer.left - kSlack && inner.top >= outer.top - kSlack &&
         inner.left + inner.width <= outer.left + outer.width + kSlack &&
         inner.top + inner.height <= outer.top + outer.height + kSlack;
}

// The box a text takes, from its baseline up by the face's cap height.
ClassicBox TextBox(const ClassicTextRun& run, const ClassicText& text) {
  const double height = kWideFace.cap_height * run.size;
  return {text.left, text.baseline - height, Width(run, text), height};
}

class ClassicCardLayoutTest : public ::testing::TestWithParam<BingoKind> {};

TEST_P(ClassicCardLayoutTest, PutsEveryPartInItsPlaceForTheBackEndsMetrics) {
  const Card card = MakeDistinctCards(GetParam(), 1, 3).front();
  const ClassicCardShape shape = DefaultClassicCard(card.CardCols());
  const ClassicCardDrawing drawing =
      LayOutClassicCard(shape, 20, 30, card, {"0017", "K7Q2PX"}, kWideFace);
  EXPECT_EQ(drawing.card.left, 20);
  EXPECT_EQ(drawing.card.top, 30);
  EXPECT_TRUE(Inside(drawing.card, drawing.grid));
  EXPECT_DOUBLE_EQ(drawing.grid.width, shape.cell * shape.size);
  const double header = drawing.grid.top - drawing.card.top;
  EXPECT_DOUBLE_EQ(header, shape.cell * ClassicHeaderCells(shape.size));
  if (shape.size == 5) {
    ASSERT_EQ(drawing.heading, ClassicHeading::kLetters);
    EXPECT_TRUE(drawing.bands.empty());
    ASSERT_EQ(drawing.letters.texts.size(), 5U);
    for (const ClassicText& letter : drawing.letters.texts) {
      EXPECT_EQ(letter.text, std::string(1, "BINGO"[letter.col]));
      const ClassicBox box = TextBox(drawing.letters, letter);
      const ClassicBox column = drawing.Cell(letter.col, 0);
      EXPECT_NEAR(box.left + box.width / 2, column.left + column.width / 2, 1e-9);
      EXPECT_TRUE(Inside({column.left, drawing.card.top, column.width, header}, box));
    }
  } else {
    ASSERT_EQ(drawing.heading, ClassicHeading::kBands);
    EXPECT_TRUE(drawing.letters.texts.empty());
    ASSERT_EQ(drawing.bands.size(), 4U);
    for (std::int32_t col = 0; col < 4; ++col) {
      const ClassicBox column = drawing.Cell(col, 0);
      EXPECT_TRUE(Inside({column.left, drawing.card.top, column.width, header},
                         drawing.bands[static_cast<std::size_t>(col)]));
    }
  }
  // Each number and FREE centred in its own cell, inside it.
  std::size_t cells = drawing.numbers.texts.size() + drawing.frees.texts.size();
  EXPECT_EQ(cells, static_cast<std::size_t>(shape.size * shape.size));
  for (const ClassicTextRun* run : {&drawing.numbers, &drawing.frees}) {
    for (const ClassicText& text : run->texts) {
      EXPECT_EQ(text.text, TrimText(card.CardCells(text.col, text.row)));
      const ClassicBox cell = drawing.Cell(text.col, text.row);
      const ClassicBox box = TextBox(*run, text);
      EXPECT_NEAR(box.left + box.width / 2, cell.left + cell.width / 2, 1e-9) << text.text;
      EXPECT_NEAR(box.top + box.height / 2, cell.top + cell.height / 2, 1e-9) << text.text;
      EXPECT_TRUE(Inside(cell, box)) << text.text;
    }
  }
  // Under the grid: the serial and the claim code under it at its left, as
  // large, the QR code at its right, clear of the grid and of each other,
  // all inside the card.
  const double grid_bottom = drawing.grid.top + drawing.grid.height;
  ASSERT_EQ(drawing.serial.texts.size(), 1U);
  ASSERT_EQ(drawing.code.texts.size(), 1U);
  EXPECT_EQ(drawing.serial.texts[0].text, "0017");
  EXPECT_EQ(drawing.code.texts[0].text, "code K7Q2PX");
  EXPECT_GE(drawing.code.size, drawing.serial.size);
  for (const ClassicTextRun* run : {&drawing.serial, &drawing.code}) {
    const ClassicBox box = TextBox(*run, run->texts[0]);
    EXPECT_EQ(box.left, drawing.grid.left);
    EXPECT_GT(box.top, grid_bottom);
    EXPECT_TRUE(Inside(drawing.card, box));
    EXPECT_LT(box.left + box.width, drawing.qr_code.left);
  }
  EXPECT_GT(TextBox(drawing.code, drawing.code.texts[0]).top, drawing.serial.texts[0].baseline);
  EXPECT_DOUBLE_EQ(drawing.qr_code.top, grid_bottom + kQrGap);
  EXPECT_DOUBLE_EQ(drawing.qr_code.left + drawing.qr_code.width,
                   drawing.grid.left + drawing.grid.width);
  EXPECT_TRUE(Inside(drawing.card, drawing.qr_code));
}

// The screen shows the card that tallumo-make prints when asked for no
// layout of its own.
TEST_P(ClassicCardLayoutTest, TheShownCardIsTheDefaultSheetsCard) {
  const std::int32_t size = RulesOf(GetParam()).card_size;
  const ClassicLayout sheet =
      LayOutClassicSheet({Paper::kA4, size, DefaultPerPage(size, Paper::kA4, false), false});
  const ClassicCardShape shown = DefaultClassicCard(size);
  EXPECT_EQ(shown.size, sheet.size);
  EXPECT_NEAR(shown.cell, sheet.cell, 1e-9);
  EXPECT_NEAR(shown.number_size, sheet.number_size, 1e-9);
  EXPECT_EQ(shown.line, sheet.line);
  EXPECT_NEAR(ClassicCardHeight(shown), sheet.card_height, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClassicCardLayoutTest,
                         ::testing::Values(BingoKind::k75, BingoKind::k80), [](const auto& info) {
                           return info.param == BingoKind::k75 ? "Ball75" : "Ball80";
                         });

// Large numbers get a larger claim code, still under the serial and clear
// of the QR code.
TEST(ClassicCardLayoutLargeTest, TheCodeGrowsWithTheNumbers) {
  const Card card = MakeDistinctCards(BingoKind::k75, 1, 3).front();
  const ClassicCardShape usual = DefaultClassicCard(5);
  const ClassicCardShape large{5, 37, 20, 0.5};
  const ClassicCardDrawing small_print =
      LayOutClassicCard(usual, 0, 0, card, {"0017", "K7Q2PX"}, kWideFace);
  const ClassicCardDrawing large_print =
      LayOutClassicCard(large, 0, 0, card, {"0017", "K7Q2PX"}, kWideFace);
  EXPECT_GT(large_print.code.size, small_print.code.size * 1.4);
  const ClassicBox box = TextBox(large_print.code, large_print.code.texts[0]);
  EXPECT_GT(box.top, large_print.serial.texts[0].baseline);
  EXPECT_TRUE(Inside(large_print.card, box));
  EXPECT_LT(box.left + box.width, large_print.qr_code.left);
}

// Without a claim code nothing stands for it (the caller's claimed card
// never shows one); a card of a size no sheet prints has no heading.
TEST(ClassicCardLayoutOddTest, LeavesOutWhatItHasNot) {
  const Card card(3);
  const ClassicCardDrawing drawing =
      LayOutClassicCard({3, 10, 5, 0.25}, 0, 0, card, {"7", ""}, kWideFace);
  EXPECT_TRUE(drawing.code.texts.empty());
  EXPECT_EQ(drawing.heading, ClassicHeading::kNone);
  EXPECT_EQ(drawing.grid.top, 0);
  EXPECT_TRUE(drawing.bands.empty());
  EXPECT_TRUE(drawing.letters.texts.empty());
}

}  // namespace
}  // namespace tallumo
