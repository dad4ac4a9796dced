// The classic printed sheet of tallumo-make as a viewer and a scanner meet
// it: pages rendered by poppler's pdftoppm and looked at where the layout
// puts the cards, their words found by pdftotext, their codes read by
// zbarimg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/make/classic_layout.h"
#include "game/card_folder.h"
#include "tests/made_cards.h"
#include "tests/rendered_page.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using testing::Lightness;
using testing::Outcome;
using testing::Output;
using testing::Picture;
using testing::Quoted;
using testing::ReadBytes;
using testing::TempDir;

constexpr int kDotsPerInch = 150;
constexpr int kDark = 128;  // lighter than this is no ink
constexpr double kPixelMm = 25.4 / kDotsPerInch;

int Pixel(double mm) { return static_cast<int>(mm / kPixelMm); }
double Mm(int pixel) { return pixel * kPixelMm; }

std::string Serial(int serial) {
  std::string text = std::to_string(serial);
  text.insert(0, 4 - text.size(), '0');
  return text;
}

// The claim code of the card file at `path`, as the caller reads it for
// play: what the sheet must print for that card.
std::string CodeInFile(const std::string& path) {
  CardEntry entry;
  EXPECT_EQ(ReadCardEntry(path, entry), std::nullopt) << path;
  EXPECT_FALSE(entry.code.empty()) << path;
  return entry.code;
}

struct LayoutCase {
  const char* name;
  const char* kind;
  const char* paper;
  const char* per_page;  // "" for the default
  bool large;
  std::int32_t cards;  // a page holds
};

void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }

// A word pdftotext found, in millimetres from the page's top-left corner.
struct Word {
  std::string text;
  double left, top, right, bottom;
};

std::vector<Word> WordsOfPage1(const std::string& pdf) {
  constexpr double kMmPerPoint = 25.4 / 72;
  const std::string html = Output("pdftotext -bbox -f 1 -l 1 " + Quoted(pdf) + " - 2>/dev/null");
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    words.push_back({m[5].str(), std::stod(m[1].str()) * kMmPerPoint,
                     std::stod(m[2].str()) * kMmPerPoint, std::stod(m[3].str()) * kMmPerPoint,
                     std::stod(m[4].str()) * kMmPerPoint});
  }
  return words;
}

// The QR codes zbarimg reads on `picture_path`, sorted.
std::vector<std::string> CodesOn(const std::string& picture_path) {
  std::istringstream lines(Output("zbarimg -q --raw -Sdisable -Sqrcode.enable " +
                                  Quoted(picture_path) + " 2>/dev/null; true"));
  std::vector<std::string> codes;
  for (std::string line; std::getline(lines, line);) codes.push_back(line);
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The code each card of `page`, rendered at `dots_per_inch`, holds, read
// from the card's part of the page alone ("" where none reads), so that no
// card's code is taken for another's.
std::vector<std::string> CodesOfCards(const Picture& page, const ClassicLayout& layout,
                                      std::int32_t cards, const std::string& scratch,
                                      int dots_per_inch = kDotsPerInch) {
  const auto pixel = [&](double mm) { return static_cast<int>(mm * dots_per_inch / 25.4); };
  std::vector<std::string> codes;
  const double margin = layout.gap / 2 - 0.5;
  for (std::int32_t slot = 0; slot < cards; ++slot) {
    const int left = pixel(layout.CardLeft(slot) - margin);
    const int top = pixel(layout.CardTop(slot) - margin);
    EXPECT_TRUE(page.WritePart(scratch, left, top, pixel(layout.card_width + 2 * margin),
                               pixel(layout.card_height + 2 * margin)));
    const std::vector<std::string> read = CodesOn(scratch);
    codes.push_back(read.size() == 1 ? read.front() : "");
  }
  return codes;
}

class ClassicSheetTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    const LayoutCase& c = GetParam();
    std::vector<std::string> args = {"--kind", c.kind,  "--count", std::to_string(c.cards),
                                     "--seed", "2024",  "--paper", c.paper,
                                     "--pdf",  "s.pdf", "cards"};
    if (*c.per_page != '\0') args.insert(args.begin(), {"--per-page", c.per_page});
    if (c.large) args.insert(args.begin(), "--large");
    const Outcome outcome = testing::RunIn(dir_, TALLUMO_MAKE_PROGRAM, args);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::int32_t size = std::string(c.kind) == "75" ? 5 : 4;
    const std::int32_t per_page = *c.per_page != '\0'
                                      ? std::stoi(c.per_page)
                                      : DefaultPerPage(size, PaperOf(c.paper), c.large);
    layout_ = LayOutClassicSheet({PaperOf(c.paper), size, per_page, c.large});
    ASSERT_EQ(layout_.CardsPerPage(), c.cards);
    std::optional<Picture> page = testing::RenderPage(Sheet(), 1, kDotsPerInch, dir_.File("p1"));
    ASSERT_TRUE(page.has_value());
    page_ = *page;
  }

  static Paper PaperOf(const char* name) { return *PaperNamed(name); }
  std::string Sheet() const { return dir_.File("s.pdf"); }
  bool Dark(int x, int y) const { return Lightness(page_.At(x, y)) < kDark; }

  // The centres of the dark runs met going right along `y` from `from` to
  // `to` mm.
  std::vector<double> RunsAcross(double y, double from, double to) const {
    std::vector<double> runs;
    const int row = Pixel(y);
    for (int x = Pixel(from); x <= Pixel(to); ++x) {
      if (!Dark(x, row)) continue;
      const int start = x;
      while (x <= Pixel(to) && Dark(x, row)) ++x;
      runs.push_back(Mm(start + x - 1) / 2);
    }
    return runs;
  }
  std::vector<double> RunsDown(double x, double from, double to) const {
    std::vector<double> runs;
    const int col = Pixel(x);
    for (int y = Pixel(from); y <= Pixel(to); ++y) {
      if (!Dark(col, y)) continue;
      const int start = y;
      while (y <= Pixel(to) && Dark(col, y)) ++y;
      runs.push_back(Mm(start + y - 1) / 2);
    }
    return runs;
  }

  TempDir dir_;
  ClassicLayout layout_{};
  Picture page_;
};

// The grid's lines found on the page where the layout puts each card, as
// many as the card has columns and rows and one more, equally spaced: the
// cells are square and of the layout's size.
TEST_P(ClassicSheetTest, DrawsEachCardsSquareCellsWhereTheLayoutPutsThem) {
  const double tolerance = 2 * kPixelMm;
  for (std::int32_t slot = 0; slot < layout_.CardsPerPage(); ++slot) {
    const double left = layout_.CardLeft(slot);
    const double top = layout_.GridTop(slot);
    const double side = layout_.cell * layout_.size;
    const std::vector<double> across =
        RunsAcross(top + 0.1 * layout_.cell, left - 1, left + side + 1);
    const std::vector<double> down = RunsDown(left + 0.1 * layout_.cell, top - 0.5, top + side + 1);
    ASSERT_EQ(across.size(), static_cast<std::size_t>(layout_.size + 1)) << "card " << slot;
    ASSERT_EQ(down.size(), static_cast<std::size_t>(layout_.size + 1)) << "card " << slot;
    EXPECT_NEAR(across.front(), left, tolerance) << "card " << slot;
    EXPECT_NEAR(down.front(), top, tolerance) << "card " << slot;
    for (std::size_t i = 1; i < across.size(); ++i) {
      const double width = across[i] - across[i - 1];
      const double height = down[i] - down[i - 1];
      EXPECT_NEAR(width, layout_.cell, tolerance) << "card " << slot << " column " << i;
      EXPECT_NEAR(height, width, tolerance) << "card " << slot << " row " << i;
    }
  }
}

// No ink in the 10 mm margins; the cards as large as the page allows (the
// ink reaches the margins across or down) and centred.
TEST_P(ClassicSheetTest, FillsThePageInsideItsMarginsCentred) {
  int left = page_.Width(), right = -1, top = page_.Height(), bottom = -1;
  for (int y = 0; y < page_.Height(); ++y) {
    for (int x = 0; x < page_.Width(); ++x) {
      if (!Dark(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const double width = layout_.page_width;
  const double height = layout_.page_height;
  ASSERT_NEAR(Mm(page_.Width()), width, 1);
  // A grid line is centred on the card's edge.
  const double slack = layout_.line / 2 + kPixelMm;
  EXPECT_GE(Mm(left), 10 - slack);
  EXPECT_GE(Mm(top), 10 - slack);
  EXPECT_LE(Mm(right), width - 10 + slack);
  EXPECT_LE(Mm(bottom), height - 10 + slack);
  const bool fills_across = Mm(left) < 10.5 && Mm(right) > width - 10.5;
  const bool fills_down = Mm(bottom) > height - 10.5;
  EXPECT_TRUE(fills_across || fills_down) << Mm(left) << " " << Mm(right) << " " << Mm(bottom);
  EXPECT_NEAR(Mm(left), width - Mm(right), 1);
}

// At most 15 % of each card's area is ink.
TEST_P(ClassicSheetTest, LeavesMostOfEachCardPaper) {
  for (std::int32_t slot = 0; slot < layout_.CardsPerPage(); ++slot) {
    int dark = 0, all = 0;
    for (int y = Pixel(layout_.CardTop(slot));
         y < Pixel(layout_.CardTop(slot) + layout_.card_height); ++y) {
      for (int x = Pixel(layout_.CardLeft(slot));
           x < Pixel(layout_.CardLeft(slot) + layout_.card_width); ++x) {
        dark += Dark(x, y) ? 1 : 0;
        ++all;
      }
    }
    EXPECT_LE(dark, all * 15 / 100) << "card " << slot << ": " << 100.0 * dark / all << " %";
  }
}

// Over each column its letter (75-ball); under each card its serial at the
// left and its claim code, the one in its file; the seed, which would give
// away every code, nowhere.
TEST_P(ClassicSheetTest, LabelsEachCardWithLettersSerialAndClaimCode) {
  const std::vector<Word> words = WordsOfPage1(Sheet());
  const auto found = [&](const std::string& text, double x, double from, double to) {
    return std::any_of(words.begin(), words.end(), [&](const Word& w) {
      return w.text == text && w.left <= x && x <= w.right && w.top >= from && w.bottom <= to;
    });
  };
  for (std::int32_t slot = 0; slot < layout_.CardsPerPage(); ++slot) {
    const double top = layout_.CardTop(slot);
    const double grid_bottom = layout_.GridTop(slot) + layout_.cell * layout_.size;
    const double bottom = top + layout_.card_height;
    if (layout_.size == 5) {
      for (std::int32_t col = 0; col < 5; ++col) {
        const std::string letter(1, "BINGO"[col]);
        EXPECT_TRUE(found(letter, layout_.CardLeft(slot) + layout_.cell * (col + 0.5), top - 1,
                          layout_.GridTop(slot) + 1))
            << "card " << slot << " " << letter;
      }
    }
    EXPECT_TRUE(found(Serial(slot + 1), layout_.CardLeft(slot) + 1, grid_bottom, bottom))
        << "card " << slot;
    const std::string code = CodeInFile(dir_.File("cards/card-" + Serial(slot + 1) + ".txt"));
    const auto code_word = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      return w.text == code && w.top >= grid_bottom && w.bottom <= bottom &&
             w.left >= layout_.CardLeft(slot) &&
             w.right <= layout_.CardLeft(slot) + layout_.card_width;
    });
    ASSERT_NE(code_word, words.end()) << "card " << slot << " " << code;
    EXPECT_TRUE(found("code", code_word->left - 2, code_word->top - 0.5, code_word->bottom + 0.5))
        << "card " << slot;
    // Legible, and larger in large print.
    EXPECT_GE(code_word->bottom - code_word->top, GetParam().large ? 4.0 : 2.5) << "card " << slot;
  }
  EXPECT_FALSE(std::any_of(words.begin(), words.end(), [](const Word& w) {
    return w.text.find("2024") != std::string::npos || w.text == "seed";
  }));
}

// Each card's code reads as its serial.
TEST_P(ClassicSheetTest, EachCardsCodeReadsAsItsSerial) {
  std::vector<std::string> serials;
  for (int serial = 1; serial <= layout_.CardsPerPage(); ++serial)
    serials.push_back(Serial(serial));
  EXPECT_EQ(CodesOfCards(page_, layout_, layout_.CardsPerPage(), dir_.File("card.ppm")), serials);
}

// The numbers of the first row, measured on the page: half a cell's size
// as a font, and at least 14 mm high in large print.
TEST_P(ClassicSheetTest, NumbersAreLargeAndInLargePrintAtLeast14MmHigh) {
  const double least = GetParam().large ? 14.0 : 0.5 * layout_.cell * 0.7 - 2 * kPixelMm;
  const double inset = 1;
  for (std::int32_t col = 0; col < layout_.size; ++col) {
    const double cell_left = layout_.CardLeft(0) + layout_.cell * col + inset;
    const double cell_top = layout_.GridTop(0) + inset;
    int first = -1, last = -1;
    for (int y = Pixel(cell_top); y < Pixel(cell_top + layout_.cell - 2 * inset); ++y) {
      for (int x = Pixel(cell_left); x < Pixel(cell_left + layout_.cell - 2 * inset); ++x) {
        if (!Dark(x, y)) continue;
        if (first < 0) first = y;
        last = y;
      }
    }
    EXPECT_GE(Mm(last - first + 1), least) << "column " << col;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ClassicSheetTest,
    ::testing::Values(LayoutCase{"Ball75A4Default", "75", "a4", "", false, 6},
                      LayoutCase{"Ball75A4One", "75", "a4", "1", false, 1},
                      LayoutCase{"Ball75LetterTwo", "75", "letter", "2", false, 2},
                      LayoutCase{"Ball75LetterFour", "75", "letter", "4", false, 4},
                      LayoutCase{"Ball80A4Default", "80", "a4", "", false, 12},
                      LayoutCase{"Ball80LetterDefault", "80", "letter", "", false, 9},
                      LayoutCase{"Ball80A4Six", "80", "a4", "6", false, 6},
                      LayoutCase{"Ball75A4Large", "75", "a4", "", true, 1},
                      LayoutCase{"Ball80LetterLargeTwo", "80", "letter", "2", true, 2}),
    testing::RowName());

// The codes of the cards on pages `first` to `last` of the sheet in `dir`
// laid out as `request` asks, rendered at `dots_per_inch`.
std::vector<std::string> CodesOfPages(const TempDir& dir, const ClassicRequest& request, int cards,
                                      int first, int last, int dots_per_inch = kDotsPerInch) {
  const ClassicLayout layout = LayOutClassicSheet(request);
  std::vector<std::string> codes;
  for (int page = first; page <= last; ++page) {
    const std::optional<Picture> picture =
        testing::RenderPage(dir.File("s.pdf"), page, dots_per_inch, dir.File("page"));
    if (!picture) return {};
    const int on_page = std::min(layout.CardsPerPage(), cards - (page - 1) * layout.CardsPerPage());
    const std::vector<std::string> read =
        CodesOfCards(*picture, layout, on_page, dir.File("card.ppm"), dots_per_inch);
    codes.insert(codes.end(), read.begin(), read.end());
  }
  return codes;
}

// Every code of a sheet of several pages reads as its card's serial; and
// the five-digit serials of a large set too (its last page).
TEST(ClassicSheetCodesTest, EveryCodeOfASheetReadsAsItsCardsSerial) {
  {
    TempDir dir;
    ASSERT_EQ(
        testing::RunIn(dir, TALLUMO_MAKE_PROGRAM,
                       {"--kind", "80", "--count", "25", "--seed", "9", "--pdf", "s.pdf", "c"})
            .exit_code,
        0);
    std::vector<std::string> serials;
    for (int serial = 1; serial <= 25; ++serial) serials.push_back(Serial(serial));
    EXPECT_EQ(CodesOfPages(dir, {Paper::kA4, 4, 12, false}, 25, 1, 3), serials);
  }
  TempDir dir;
  ASSERT_EQ(testing::RunIn(dir, TALLUMO_MAKE_PROGRAM,
                           {"--count", "10000", "--seed", "9", "--pdf", "s.pdf", "c"})
                .exit_code,
            0);
  EXPECT_EQ(CodesOfPages(dir, {Paper::kA4, 5, 6, false}, 10000, 1667, 1667),
            (std::vector<std::string>{"09997", "09998", "09999", "10000"}));
}

struct JoinCase {
  const char* name;
  const char* url;
  const char* link;  // each code: this, the card's serial and its claim code
  int count;
  int page;  // the page read, of 6 cards
};

void PrintTo(const JoinCase& row, std::ostream* out) { *out << row.name; }

class JoinedSheetTest : public ::testing::TestWithParam<JoinCase> {};

// With --join every card's code is the link that follows it, the serial and
// the claim code added to the address's query, and each reads from its own
// card's place on the page, where no ink leaves the card: the code keeps a
// serial's place.
// A link's modules are finer than a serial's: the page is read at 300 dpi,
// as a printer prints it.
TEST_P(JoinedSheetTest, EachCardsCodeIsTheLinkToFollowIt) {
  const JoinCase& c = GetParam();
  TempDir dir;
  const Outcome outcome = testing::RunIn(
      dir, TALLUMO_MAKE_PROGRAM,
      {"--count", std::to_string(c.count), "--seed", "9", "--join", c.url, "--pdf", "s.pdf", "c"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const int digits = c.count < 10000 ? 4 : 5;
  std::vector<std::string> links;
  for (int serial = (c.page - 1) * 6 + 1; serial <= std::min(c.count, c.page * 6); ++serial) {
    std::string text = std::to_string(serial);
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    links.push_back(c.link + text + "&code=" + CodeInFile(dir.File("c/card-" + text + ".txt")));
  }
  const ClassicRequest request{Paper::kA4, 5, 6, false};
  EXPECT_EQ(CodesOfPages(dir, request, c.count, c.page, c.page, 300), links);

  const std::optional<Picture> page =
      testing::RenderPage(dir.File("s.pdf"), c.page, 300, dir.File("page"));
  ASSERT_TRUE(page.has_value());
  const ClassicLayout layout = LayOutClassicSheet(request);
  const double slack = layout.line / 2 + 25.4 / 300;
  const auto on_a_card = [&](double x, double y) {
    for (std::int32_t slot = 0; slot < layout.CardsPerPage(); ++slot) {
      const double left = layout.CardLeft(slot) - slack;
      const double top = layout.CardTop(slot) - slack;
      if (x >= left && x <= left + layout.card_width + 2 * slack && y >= top &&
          y <= top + layout.card_height + 2 * slack)
        return true;
    }
    return false;
  };
  int astray = 0;
  for (int y = 0; y < page->Height(); ++y) {
    for (int x = 0; x < page->Width(); ++x) {
      if (Lightness(page->At(x, y)) < kDark && !on_a_card(x * 25.4 / 300, y * 25.4 / 300)) {
        ++astray;
      }
    }
  }
  EXPECT_EQ(astray, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Links, JoinedSheetTest,
    ::testing::Values(JoinCase{"the caller's address", "http://127.0.0.1:8080/",
                               "http://127.0.0.1:8080/?serial=", 6, 1},
                      JoinCase{"an address with a query", "https://bingo.example/room?night=fri",
                               "https://bingo.example/room?night=fri&serial=", 8, 2},
                      // 64 bytes, the longest taken, and five-digit serials.
                      JoinCase{"the longest address",
                               "https://bingo.example-hall.org/friday/night?room=main-hall&x=123",
                               "https://bingo.example-hall.org/friday/night?room=main-hall&x=123"
                               "&serial=",
                               10000, 1667}),
    testing::RowName());

// The same seed, kind, count and options make the same bytes, dated only by
// SOURCE_DATE_EPOCH; another seed makes other bytes.
TEST(ClassicSheetBytesTest, TheSameRunMakesTheSameBytes) {
  struct Run {
    const char* name;
    std::vector<std::string> args;
    const char* setup;
  };
  const Run runs[] = {
      {"first", {"--count", "40", "--seed", "5"}, ""},
      {"again", {"--seed", "5", "--count", "40"}, ""},
      {"dated", {"--count", "40", "--seed", "5"}, "SOURCE_DATE_EPOCH=1700000000"},
      {"dated again", {"--count", "40", "--seed", "5"}, "SOURCE_DATE_EPOCH=1700000000"},
      {"other seed", {"--count", "40", "--seed", "6"}, ""},
      {"joined", {"--count", "40", "--seed", "5", "--join", "http://127.0.0.1:8080/"}, ""},
      {"joined again", {"--join", "http://127.0.0.1:8080/", "--seed", "5", "--count", "40"}, ""},
  };
  std::map<std::string, std::string> sheets;
  for (const Run& run : runs) {
    TempDir dir;
    std::vector<std::string> args = run.args;
    args.insert(args.end(), {"--kind", "80", "--per-page", "4", "--pdf", "s.pdf", "cards"});
    const Outcome outcome = testing::RunIn(dir, TALLUMO_MAKE_PROGRAM, args, run.setup);
    ASSERT_EQ(outcome.exit_code, 0) << run.name << ": " << outcome.err;
    sheets[run.name] = ReadBytes(dir.File("s.pdf"));
  }
  EXPECT_EQ(sheets["again"], sheets["first"]);
  EXPECT_EQ(sheets["dated again"], sheets["dated"]);
  EXPECT_EQ(sheets["first"].find("/CreationDate"), std::string::npos);
  EXPECT_NE(sheets["dated"].find("/CreationDate (D:20231114221320Z)"), std::string::npos);
  EXPECT_NE(sheets["other seed"], sheets["first"]);
  EXPECT_EQ(sheets["joined again"], sheets["joined"]);
  EXPECT_NE(sheets["joined"], sheets["first"]);
}

// Large print holds its 14 mm numbers in every layout it allows, and
// refuses the ones where they would not fit.
TEST(ClassicLayoutTest, LargePrintFitsItsNumbersWhereverItIsAllowed) {
  for (const Paper paper : {Paper::kA4, Paper::kLetter}) {
    for (const std::int32_t size : {4, 5}) {
      for (const std::int32_t per_page : {1, 2}) {
        const ClassicRequest request{paper, size, per_page, true};
        const ClassicLayout layout = LayOutClassicSheet(request);
        const bool allowed = !ClassicLayoutProblem(request).has_value();
        EXPECT_EQ(allowed, LargeNumbersFit(layout)) << size << " " << per_page;
        EXPECT_EQ(allowed, per_page == 1 || size == 4) << size << " " << per_page;
        EXPECT_GE(layout.number_size * 0.71, kLargeDigitHeight - 0.01);
      }
    }
  }
}

// With TALLUMO_SHEET_PICTURES set to a folder, page 1 of a sheet of 75-ball
// cards and a large-print page are written there as cards.png and
// cards-large.png, for the README.
TEST(SheetPictureTest, WritesPagesForTheReadmeWhenAsked) {
  const char* folder = std::getenv("TALLUMO_SHEET_PICTURES");
  if (folder == nullptr) GTEST_SKIP() << "TALLUMO_SHEET_PICTURES not set";
  const struct {
    const char* name;
    std::vector<std::string> options;
  } pictures[] = {{"cards", {}}, {"cards-large", {"--large"}}};
  for (const auto& picture : pictures) {
    TempDir dir;
    std::vector<std::string> args = {"--count", "6",         "--seed", "2024",
                                     "--pdf",   "sheet.pdf", "cards"};
    args.insert(args.begin(), picture.options.begin(), picture.options.end());
    ASSERT_EQ(testing::RunIn(dir, TALLUMO_MAKE_PROGRAM, args).exit_code, 0);
    const std::string target = std::string(folder) + "/" + picture.name;
    const std::string command = "pdftoppm -r 60 -f 1 -l 1 -singlefile -png " +
                                Quoted(dir.File("sheet.pdf")) + " " + Quoted(target);
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
}

}  // namespace
}  // namespace tallumo
