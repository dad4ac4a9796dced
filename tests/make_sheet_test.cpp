// The printed sheet of tallumo-make in the window's style, as a viewer
// shows it: page 1 rendered by poppler's pdftoppm, its pixels looked at
// where the layout puts the cards.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/make/sheet_layout.h"
#include "game/card_folder.h"
#include "tests/made_cards.h"
#include "tests/rendered_page.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using testing::Near;
using testing::Outcome;
using testing::Output;
using testing::Picture;
using testing::Quoted;
using testing::ReadBytes;
using testing::Rgb;
using testing::Shown;
using testing::TempDir;

constexpr int kDotsPerInch = 100;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{192, 192, 192};

int Pixel(double mm) { return static_cast<int>(mm * kDotsPerInch / 25.4); }

struct SheetCase {
  const char* name;
  const char* kind;
  std::int32_t size;
  const char* paper;
  Paper paper_kind;
  const char* page_size;  // as pdfinfo tells it
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const SheetCase& row, std::ostream* out) { *out << row.name; }

class SheetTest : public ::testing::TestWithParam<SheetCase> {
 protected:
  // Makes one card more than a page holds, so that the sheet has 2 pages.
  void MakeSheet() {
    layout_ = LayOutSheet(GetParam().paper_kind, GetParam().size);
    const std::string count = std::to_string(layout_.CardsPerPage() + 1);
    const Outcome outcome =
        testing::RunIn(dir_, TALLUMO_MAKE_PROGRAM,
                       {"--kind", GetParam().kind, "--count", count, "--seed", "3", "--paper",
                        GetParam().paper, "--style", "window", "--pdf", "sheet.pdf", "cards"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    ASSERT_EQ(outcome.err, "");
  }

  std::string Sheet() const { return Quoted(dir_.File("sheet.pdf")); }

  Picture RenderPage1() {
    const std::string prefix = dir_.File("page");
    const std::string command = "pdftoppm -r " + std::to_string(kDotsPerInch) +
                                " -f 1 -l 1 -singlefile " + Sheet() + " " + Quoted(prefix);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::optional<Picture> picture = Picture::Read(prefix + ".ppm");
    EXPECT_TRUE(picture.has_value());
    return picture.value_or(Picture{});
  }

  TempDir dir_;
  SheetLayout layout_{};
};

TEST_P(SheetTest, HasThePaperItWasAskedForAndOneMorePageForTheLastCard) {
  MakeSheet();
  const std::string info = Output("pdfinfo " + Sheet());
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find(GetParam().page_size), std::string::npos) << info;
}

TEST_P(SheetTest, EmbedsTheTextWithEveryCardsSerialKindAndClaimCode) {
  MakeSheet();
  const std::string fonts = Output("pdffonts " + Sheet());
  EXPECT_NE(fonts.find("IPAPGothic"), std::string::npos) << fonts;
  std::istringstream lines(fonts);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
  }
  const std::string text = Output("pdftotext -f 1 -l 1 " + Sheet() + " -");
  for (std::int32_t slot = 1; slot <= layout_.CardsPerPage(); ++slot) {
    std::string serial = std::to_string(slot);
    serial.insert(0, 4 - serial.size(), '0');
    EXPECT_NE(text.find("card " + serial), std::string::npos) << serial << "\n" << text;
    // The claim code the caller reads from the card's file.
    CardEntry entry;
    ASSERT_EQ(ReadCardEntry(dir_.File("cards/card-" + serial + ".txt"), entry), std::nullopt);
    ASSERT_FALSE(entry.code.empty()) << serial;
    EXPECT_NE(text.find("code " + entry.code), std::string::npos) << serial << "\n" << text;
  }
  // The seed, which would give away every code, is not printed.
  EXPECT_EQ(text.find("seed"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(GetParam().kind) + "-ball"), std::string::npos) << text;
}

// Each cell: red in its corners, a disc (white below the number, or black
// for the free centre) in its middle, grey lines right of it and below it.
TEST_P(SheetTest, DrawsEveryCardOfPageOneWhereTheLayoutPutsIt) {
  MakeSheet();
  const Picture page = RenderPage1();
  ASSERT_NEAR(page.Width(), layout_.page_width * kDotsPerInch / 25.4, 1);
  const double cell = layout_.cell;
  const double pitch = layout_.card / GetParam().size;
  for (std::int32_t slot = 0; slot < layout_.CardsPerPage(); ++slot) {
    for (std::int32_t col = 0; col < GetParam().size; ++col) {
      for (std::int32_t row = 0; row < GetParam().size; ++row) {
        const double left = layout_.CardLeft(slot) + pitch * col;
        const double top = layout_.CardTop(slot) + pitch * row;
        const std::string where = "card " + std::to_string(slot) + " cell (" + std::to_string(col) +
                                  ", " + std::to_string(row) + ")";
        const bool free = GetParam().size == 5 && col == 2 && row == 2;
        const struct {
          const char* part;
          double x, y;
          Rgb colour;
        } samples[] = {
            {"top-left corner", 0.1 * cell, 0.1 * cell, kRed},
            {"bottom-right corner", 0.9 * cell, 0.9 * cell, kRed},
            {"disc below the number", 0.5 * cell, 0.87 * cell, free ? kBlack : kWhite},
            {"disc left of the number", 0.13 * cell, 0.5 * cell, free ? kBlack : kWhite},
            {"line to the right", pitch - (pitch - cell) / 2, 0.5 * cell, kGrey},
            {"line below", 0.5 * cell, pitch - (pitch - cell) / 2, kGrey},
        };
        for (const auto& sample : samples) {
          const Rgb seen = page.At(Pixel(left + sample.x), Pixel(top + sample.y));
          EXPECT_TRUE(Near(seen, sample.colour))
              << where << ", " << sample.part << ": " << Shown(seen);
        }
      }
    }
  }
  // The margins and the gaps between the cards stay white paper.
  EXPECT_TRUE(Near(page.At(Pixel(5), Pixel(5)), kWhite));
  const double gap_x = layout_.CardLeft(0) + layout_.card + 2;
  EXPECT_TRUE(Near(page.At(Pixel(gap_x), Pixel(layout_.CardTop(0) + 10)), kWhite));
}

// Measured on the page, not taken from the layout: a red run as wide as a
// cell, at least 12 mm, just above the first disc, and the card inside the
// 10 mm margins.
TEST_P(SheetTest, CellsAreLargeEnoughToMarkWithAPen) {
  MakeSheet();
  const Picture page = RenderPage1();
  const int y = Pixel(layout_.CardTop(0) + 0.5);
  int x = 0;
  while (x < page.Width() && !Near(page.At(x, y), kRed)) ++x;
  const int first_red = x;
  while (x < page.Width() && Near(page.At(x, y), kRed)) ++x;
  const double run_mm = (x - first_red) * 25.4 / kDotsPerInch;
  EXPECT_GE(run_mm, 12.0 - 0.3);
  EXPECT_GE(first_red * 25.4 / kDotsPerInch, 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetTest,
    ::testing::Values(SheetCase{"Ball75OnA4", "75", 5, "a4", Paper::kA4, "595 x 842 pts (A4)"},
                      SheetCase{"Ball80OnA4", "80", 4, "a4", Paper::kA4, "595 x 842 pts (A4)"},
                      SheetCase{"Ball75OnLetter", "75", 5, "letter", Paper::kLetter,
                                "612 x 792 pts (letter)"}),
    testing::RowName());

// Over a file-size limit the sheet cannot be written: the run fails and
// takes back the cards, and no piece of the sheet is left, in either style.
TEST(SheetFailureTest, AFailedSheetLeavesNothingBehind) {
  for (const char* style : {"classic", "window"}) {
    TempDir dir;
    const Outcome outcome = testing::RunIn(
        dir, TALLUMO_MAKE_PROGRAM,
        {"--count", "60", "--seed", "1", "--style", style, "--pdf", "sheet.pdf", "cards"},
        "ulimit -f 8;");
    EXPECT_EQ(outcome.exit_code, 1) << style;
    EXPECT_EQ(outcome.err, "tallumo-make: sheet.pdf: File too large\n") << style;
    EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{}) << style;
  }
}

// A sheet named like one of the run's own cards would replace it: refused,
// and the run takes back its cards.
TEST(SheetFailureTest, ASheetNamedLikeACardOfTheRunReplacesNothing) {
  for (const char* style : {"classic", "window"}) {
    TempDir dir;
    const Outcome outcome = testing::RunIn(
        dir, TALLUMO_MAKE_PROGRAM,
        {"--count", "3", "--seed", "1", "--style", style, "--pdf", "cards/card-0002.txt", "cards"});
    EXPECT_EQ(outcome.exit_code, 1) << style;
    EXPECT_EQ(outcome.err, "tallumo-make: cards/card-0002.txt: File exists\n") << style;
    EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{}) << style;
  }
}

}  // namespace
}  // namespace tallumo
