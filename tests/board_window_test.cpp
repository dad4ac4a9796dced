// The board window as the hall meets it, on Qt's offscreen platform: at
// every size every number of the board drawn inside the window, the
// largest thing on it, the rest beside it overlapping nothing and the join
// code read by zbarimg; and the stage's pattern drawn as what wins, the
// ways of "line" side by side. With TALLUMO_BOARD_PICTURES set to a folder,
// the board is written there at each size, for the README.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <cstdlib>
#include <string>
#include <vector>

#include "caller/core/ball.h"
#include "caller/window/board_window.h"
#include "caller/window/join_code.h"
#include "caller/window/pattern_picture.h"
#include "game/pattern.h"
#include "tests/drawn_mask.h"
#include "tests/qt_test_support.h"
#include "tests/rendered_page.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::DrawnMask;
using testing::Grabbed;
using testing::InkHeight;
using testing::MaskDrawing;
using testing::TempDir;

// The address the window is given to show as its join code; zbarimg must read exactly these
// characters back off the grabbed pixels, followed by the newline its raw output ends each symbol
// with.
const QString kJoin = QStringLiteral("http://127.0.0.1:8080/");

// Pattern::Named's result is used without a check, so only words it knows may be passed; the masks
// come out at the card size given.
std::vector<Mask> MasksOf(const char* word, std::int32_t size) {
  return Pattern::Named(word)->Masks(size);
}

// A game of `kind` some balls in, on the first stage of "line".
GameView ViewOf(BingoKind kind) {
  GameView view;
  view.kind = kind;
  const int last = BallCount(kind);
  // The last call is the kind's highest ball, so the widest number is drawn lit; for k75 the count
  // then reads "ball 4 of 75".
  view.calls = {3, 17, 44, last};
  view.last_ball = QString::fromStdString(BallName(kind, last));
  view.count = QStringLiteral("ball 4 of %1").arg(last);
  view.stage = QStringLiteral("Stage 1 of 2: line");
  // A card size of 5 with the line masks at 5, which BoardPatternTest reads back as three 5 by 5
  // pictures.
  view.card_size = 5;
  view.pattern = MasksOf("line", 5);
  // Sixty-four characters after the word, the length of a SHA-256 digest in hex, so the Commitment
  // label is laid out at its full width.
  view.proof = QStringLiteral("commitment ") + QString(64, QLatin1Char('c'));
  return view;
}

// One window size to check: name becomes the test's name, banner adds the bingo banner to the
// view, and picture marks the sizes written out for the README.
struct SizeCase {
  const char* name;
  QSize size;
  BingoKind kind;
  bool banner;
  bool picture = false;  // the README's
};

// Lets PrintToStringParamName name each test after its row, so names hold only letters, digits and
// underscores, as gtest requires.
void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }

class BoardSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BoardSizeTest, EveryNumberIsLegibleAndTheBoardIsTheLargestPart) {
  const SizeCase& row = GetParam();
  BoardWindow board;
  // Sized before it is shown and filled, so the layout is done at the size under test.
  board.resize(row.size);
  board.show();
  GameView view = ViewOf(row.kind);
  if (row.banner) view.banner = QStringLiteral("BINGO \u2014 0017");
  board.Show(view);
  board.ShowJoin(kJoin);
  const QImage image = Grabbed(board);
  // Positions below are mapped into window coordinates and read from this image, which only works
  // if the grab and the window are the same size.
  ASSERT_EQ(image.size(), row.size);

  BoardView& numbers = board.Board();
  const QRect numbers_rect(numbers.mapTo(&board, QPoint(0, 0)), numbers.size());
  // A number is measured against the fill of its own cell: the highlight colour for a called ball,
  // the base colour for the rest.
  const QRgb base = numbers.palette().color(QPalette::Base).rgb();
  const QRgb lit = numbers.palette().color(QPalette::Highlight).rgb();
  // Across a hall: a number's digits a 24th of the window's height at least,
  // of its widest 16:9 part on a squarer screen.
  const int legible = std::min(row.size.height(), row.size.width() * 9 / 16) / 24;
  // At 1920x1080 the least height is 45 pixels; at 1024x768 the width governs, min(768, 576) / 24
  // = 24; at 960x540 it is 22.
  for (int ball = 1; ball <= BallCount(row.kind); ++ball) {
    // BallRect is in the board's own coordinates, so it is shifted by the board's place in the
    // window before it is read from the image.
    const QRect cell = numbers.BallRect(ball).toRect().translated(numbers_rect.topLeft());
    ASSERT_TRUE(image.rect().contains(cell)) << ball;
    const bool called = std::ranges::count(view.calls, ball) > 0;
    // Only the inner part of the cell is measured, a tenth of its height in from each side; a
    // 50-pixel cell loses 5 pixels all round.
    const int inset = cell.height() / 10;
    EXPECT_GE(InkHeight(image, cell.adjusted(inset, inset, -inset, -inset), called ? lit : base),
              legible)
        << "ball " << ball;
  }

  // Beside the board, each part inside the window and over no other.
  std::vector<std::pair<QString, QRect>> parts;
  // Direct children only: a widget nested inside a part would always overlap its own parent and
  // fail the check below.
  for (QWidget* part : board.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Hidden parts take no room; the board is set aside here and added once after the loop.
    if (part->isHidden() || part == &numbers) continue;
    const QRect rect(part->mapTo(&board, QPoint(0, 0)), part->size());
    EXPECT_TRUE(image.rect().contains(rect)) << part->objectName().toStdString();
    // Areas are compared, so a part may be wider or taller than the board as long as it covers
    // fewer pixels.
    EXPECT_LT(rect.width() * rect.height(), numbers_rect.width() * numbers_rect.height())
        << part->objectName().toStdString() << " is larger than the board";
    parts.emplace_back(part->objectName(), rect);
  }
  parts.emplace_back(QStringLiteral("Board"), numbers_rect);
  // Each pair is checked once, j always after i; with the board last, it is compared against every
  // other part.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t j = i + 1; j < parts.size(); ++j) {
      EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
          << parts[i].first.toStdString() << " over " << parts[j].first.toStdString();
    }
  }
  // These labels are found by object name; more than 8 rows of ink against the base colour means
  // some text is drawn in each.
  for (const char* name : {"Last ball", "Count", "Stage", "Join address", "Commitment"}) {
    auto* label = board.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_TRUE(label->isVisible()) << name;
    EXPECT_GT(InkHeight(image, QRect(label->mapTo(&board, QPoint(0, 0)), label->size()), base), 8)
        << name;
  }
  if (row.banner) {
    EXPECT_TRUE(board.findChild<QLabel*>(QStringLiteral("Bingo"))->isVisible());
  }

  // The join code, a phone's camera reads it off the pixels.
  auto* code = board.findChild<JoinCode*>(QStringLiteral("Join code"));
  ASSERT_TRUE(code != nullptr && code->isVisible());
  // Only from 1080 lines up must the code's shorter side reach a quarter of the height: 270 pixels
  // at 1080, 540 at 2160.
  if (row.size.height() >= 1080) {
    EXPECT_GE(std::min(code->width(), code->height()), row.size.height() / 4);
  }
  TempDir dir;
  const std::string picture = dir.File("board.png");
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  // -Sdisable turns every symbology off and -Sqrcode.enable turns QR back on, so only a QR code
  // can give the text; --raw prints the data alone.
  EXPECT_EQ(testing::Output("zbarimg -q --raw -Sdisable -Sqrcode.enable " + picture),
            kJoin.toStdString() + "\n");
  // Written only when the variable names a folder and the row is marked picture, under names such
  // as board-960x540.png.
  if (const char* folder = std::getenv("TALLUMO_BOARD_PICTURES");
      folder != nullptr && row.picture) {
    const QString name = QStringLiteral("%1/board-%2x%3.png")
                             .arg(QString::fromLocal8Bit(folder))
                             .arg(row.size.width())
                             .arg(row.size.height());
    EXPECT_TRUE(image.save(name)) << name.toStdString();
  }
}

// Three 16:9 sizes go to the README; 1024x768 is the 4:3 row where the width sets the legible
// height, and the banner rows check that the banner fits among the other parts.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardSizeTest,
    ::testing::Values(SizeCase{"75_at_960x540", {960, 540}, BingoKind::k75, false, true},
                      SizeCase{"75_at_1280x720", {1280, 720}, BingoKind::k75, false, true},
                      SizeCase{"75_at_1920x1080", {1920, 1080}, BingoKind::k75, false, true},
                      SizeCase{"75_at_3840x2160", {3840, 2160}, BingoKind::k75, false},
                      SizeCase{"75_at_1024x768", {1024, 768}, BingoKind::k75, false},
                      SizeCase{"75_at_960x540_with_bingo", {960, 540}, BingoKind::k75, true},
                      SizeCase{"80_at_960x540", {960, 540}, BingoKind::k80, false},
                      SizeCase{"80_at_1280x720", {1280, 720}, BingoKind::k80, false},
                      SizeCase{"80_at_1920x1080", {1920, 1080}, BingoKind::k80, false},
                      SizeCase{"90_at_960x540", {960, 540}, BingoKind::k90, false},
                      SizeCase{"90_at_1280x720_with_bingo", {1280, 720}, BingoKind::k90, true},
                      SizeCase{"90_at_1920x1080", {1920, 1080}, BingoKind::k90, false}),
    ::testing::PrintToStringParamName());

// One pattern as given, and what ShowPattern must give back: the pictures in MaskDrawing's form,
// in order, and the words said under them.
struct ShownCase {
  const char* name;
  std::vector<const char*> given;  // the pattern, -p once for each
  std::int32_t size;
  std::vector<const char*> pictures;
  const char* said;
};

void PrintTo(const ShownCase& row, std::ostream* out) { *out << row.name; }

class PatternShownTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(PatternShownTest, ShowsTheWaysToWinApartAndSaysThem) {
  const ShownCase& row = GetParam();
  // The first word read makes the pattern and each later one is added to it; ReadPattern's result
  // is used unchecked, so only readable words belong in the table.
  Pattern pattern = *ReadPattern(row.given.front()).pattern;
  for (std::size_t i = 1; i < row.given.size(); ++i)
    pattern.Add(*ReadPattern(row.given[i]).pattern);
  // ShowPattern gets every mask at the size and chooses the pictures; the whole list is compared,
  // so order counts as well as content.
  const PatternShown shown = ShowPattern(row.size, pattern.Masks(row.size));
  std::vector<std::string> drawn;
  for (const Mask& mask : shown.pictures) drawn.push_back(MaskDrawing(mask, row.size));
  EXPECT_EQ(drawn, std::vector<std::string>(row.pictures.begin(), row.pictures.end()));
  EXPECT_EQ(shown.words, row.said);
}

// Line at 3 has 8 ways, three rows, three columns and two diagonals, shown as one of each; adding
// corners makes 9 ways with 4 shown; a 2 by 2 stamp anywhere on 4 by 4 has 3 times 3 = 9 places, 4
// of them shown spread apart.
INSTANTIATE_TEST_SUITE_P(
    Table, PatternShownTest,
    ::testing::Values(ShownCase{"line",
                                {"line"},
                                3,
                                {"###/.../...", "#../#../#..", "#../.#./..#"},
                                "any row, column or diagonal"},
                      ShownCase{"corners", {"corners"}, 3, {"#.#/.../#.#"}, "the 4 cells shown"},
                      ShownCase{"blackout", {"blackout"}, 2, {"##/##"}, "every cell"},
                      ShownCase{"stamp_every_corner",
                                {"stamp"},
                                3,
                                {"##./##./...", ".../##./##.", ".##/.##/...", ".../.##/.##"},
                                "any of 4 ways"},
                      ShownCase{"line_or_corners",
                                {"line", "corners"},
                                3,
                                {"###/.../...", "#../#../#..", "#../.#./..#", "#.#/.../#.#"},
                                "any of 9 ways, 4 shown"},
                      ShownCase{"stamp_anywhere_spread_over_its_places",
                                {"anywhere:stamp"},
                                4,
                                {"##../##../..../....", "..../..../##../##..",
                                 "..../.##./.##./....", "..##/..##/..../...."},
                                "any of 9 ways, 4 shown"}),
    ::testing::PrintToStringParamName());

// Which cells of picture `index` are drawn lit, as MaskDrawing draws a mask.
std::string LitDrawing(const QImage& image, const PatternPicture& picture, QPoint at,
                       std::size_t index, std::int32_t size) {
  // The lit colour comes from the picture's own palette, the one it fills a winning cell with.
  const QRgb lit = picture.palette().color(QPalette::Highlight).rgb();
  Mask mask;
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      // Only the pixel at each cell's centre is read, shifted from the picture's coordinates into
      // the window's, and it must match the lit colour exactly.
      const QPoint centre = picture.CellRect(index, col, row).center().toPoint() + at;
      if (image.pixel(centre) == lit) mask.push_back({col, row});
    }
  }
  // Sorted so the drawing does not rest on the order the cells were scanned in.
  std::ranges::sort(mask);
  return MaskDrawing(mask, size);
}

// A kind and a window size to draw the "line" pattern at; ViewOf gives every kind card size 5, so
// the pictures are read at 5.
struct PictureCase {
  const char* name;
  BingoKind kind;
  QSize size;
};

void PrintTo(const PictureCase& row, std::ostream* out) { *out << row.name; }

class BoardPatternTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(BoardPatternTest, LineShowsARowAColumnAndADiagonalAndADrawnShapeItself) {
  BoardWindow board;
  board.resize(GetParam().size);
  board.show();
  GameView view = ViewOf(GetParam().kind);
  board.Show(view);
  board.ShowJoin(kJoin);
  auto* picture = board.findChild<PatternPicture*>(QStringLiteral("Pattern"));
  ASSERT_NE(picture, nullptr);
  QImage image = Grabbed(board);
  const QPoint at = picture->mapTo(&board, QPoint(0, 0));
  std::vector<std::string> lit;
  // The first three pictures of "line" at 5: the top row, the left column and the falling
  // diagonal.
  for (std::size_t i = 0; i < 3; ++i) lit.push_back(LitDrawing(image, *picture, at, i, 5));
  EXPECT_EQ(lit, (std::vector<std::string>{"#####/...../...../...../.....",
                                           "#..../#..../#..../#..../#....",
                                           "#..../.#.../..#../...#./....#"}));
  // An empty cell rect past the last picture is how the picture count is read here.
  EXPECT_TRUE(picture->CellRect(3, 0, 0).isEmpty()) << "three pictures, no more";
  EXPECT_EQ(picture->accessibleName(), QStringLiteral("Pattern"));
  EXPECT_EQ(picture->accessibleDescription(), QStringLiteral("any row, column or diagonal"));
  const QRgb base = picture->palette().color(QPalette::Base).rgb();
  const QRect words = picture->WordsRect().toRect().translated(at);
  // The words are drawn in the picture itself, under the cells, and must show at least 8 rows of
  // ink.
  EXPECT_GE(InkHeight(image, words, base), 8) << "the words drawn under the pictures";
  for (std::size_t i = 0; i < 3; ++i) {
    // Eight pixels is the least a cell may be, at each window size in the table down to 960x540.
    EXPECT_GE(picture->CellRect(i, 0, 0).width(), 8.0) << "a cell of picture " << i;
  }

  // A drawn T: that one shape, and nothing beside it.
  const Mask t = DrawnMask("#####/..#../..#../...../.....");
  // The same window is shown a second view; the picture widget stays, so `at` still places it, but
  // the image must be grabbed again.
  view.pattern = {t};
  board.Show(view);
  image = Grabbed(board);
  EXPECT_EQ(LitDrawing(image, *picture, at, 0, 5), MaskDrawing(t, 5));
  EXPECT_TRUE(picture->CellRect(1, 0, 0).isEmpty());
  // The T has five cells across the top and two under its middle, 7 in all, and the words count
  // them.
  EXPECT_EQ(picture->accessibleDescription(), QStringLiteral("the 7 cells shown"));
}

// Both 75 and 90 at the smallest size, and 75 at 1920x1080.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardPatternTest,
    ::testing::Values(PictureCase{"75_at_960x540", BingoKind::k75, {960, 540}},
                      PictureCase{"75_at_1920x1080", BingoKind::k75, {1920, 1080}},
                      PictureCase{"90_at_960x540", BingoKind::k90, {960, 540}}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace tallumo::caller
