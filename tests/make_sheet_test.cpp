// The printed sheet of tallumo-make, as a viewer shows it: page 1 rendered
// by poppler's pdftoppm, its pixels looked at where the layout puts the
// cards.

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
#include "tests/made_cards.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using testing::Outcome;
using testing::Quoted;
using testing::ReadBytes;
using testing::TempDir;

constexpr int kDotsPerInch = 100;

struct Rgb {
  int r, g, b;
};

// A binary PPM (P6, 8 bits a channel), as pdftoppm writes it.
class Picture {
 public:
  static std::optional<Picture> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || max != 255 || width <= 0 || height <= 0) return std::nullopt;
    Picture picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.bytes_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    in.read(picture.bytes_.data(), static_cast<std::streamsize>(picture.bytes_.size()));
    if (!in) return std::nullopt;
    return picture;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(x)) *
                           3;
    return {static_cast<unsigned char>(bytes_[at]), static_cast<unsigned char>(bytes_[at + 1]),
            static_cast<unsigned char>(bytes_[at + 2])};
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<char> bytes_;
};

bool Near(const Rgb& seen, const Rgb& wanted) {
  constexpr int kSlack = 40;
  return std::abs(seen.r - wanted.r) <= kSlack && std::abs(seen.g - wanted.g) <= kSlack &&
         std::abs(seen.b - wanted.b) <= kSlack;
}

std::string Shown(const Rgb& rgb) {
  return "(" + std::to_string(rgb.r) + ", " + std::to_string(rgb.g) + ", " + std::to_string(rgb.b) +
         ")";
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{192, 192, 192};

int Pixel(double mm) { return static_cast<int>(mm * kDotsPerInch / 25.4); }

// What a shell command printed, or "" when it failed.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
    if (::pclose(pipe) != 0) out.clear();
  }
  return out;
}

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
                        GetParam().paper, "--pdf", "sheet.pdf", "cards"});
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

TEST_P(SheetTest, EmbedsTheTextWithEveryCardsSerialAndKind) {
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
  }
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
// takes back the cards, and no piece of the sheet is left.
TEST(SheetFailureTest, AFailedSheetLeavesNothingBehind) {
  TempDir dir;
  const Outcome outcome = testing::RunIn(
      dir, TALLUMO_MAKE_PROGRAM, {"--count", "3", "--seed", "1", "--pdf", "sheet.pdf", "cards"},
      "ulimit -f 8;");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "tallumo-make: sheet.pdf: File too large\n");
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{});
}

// A sheet named like one of the run's own cards would replace it: refused,
// and the run takes back its cards.
TEST(SheetFailureTest, ASheetNamedLikeACardOfTheRunReplacesNothing) {
  TempDir dir;
  const Outcome outcome =
      testing::RunIn(dir, TALLUMO_MAKE_PROGRAM,
                     {"--count", "3", "--seed", "1", "--pdf", "cards/card-0002.txt", "cards"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "tallumo-make: cards/card-0002.txt: File exists\n");
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{});
}

// With TALLUMO_SHEET_PICTURE set, page 1 of a sheet of 75-ball cards is
// written there as a PNG, for the README.
TEST(SheetPictureTest, WritesPageOneForTheReadmeWhenAsked) {
  const char* picture = std::getenv("TALLUMO_SHEET_PICTURE");
  if (picture == nullptr) GTEST_SKIP() << "TALLUMO_SHEET_PICTURE not set";
  TempDir dir;
  ASSERT_EQ(testing::RunIn(dir, TALLUMO_MAKE_PROGRAM,
                           {"--count", "6", "--seed", "2024", "--pdf", "sheet.pdf", "cards"})
                .exit_code,
            0);
  std::string target = picture;
  if (target.ends_with(".png")) target.resize(target.size() - 4);
  const std::string command = "pdftoppm -r 60 -f 1 -l 1 -singlefile -png " +
                              Quoted(dir.File("sheet.pdf")) + " " + Quoted(target);
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tallumo
