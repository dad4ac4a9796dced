// The Qt platform layer on its own: byte texts, the error box, the form's
// outer size, the painting helpers, the draw grid, the status bar and the
// file dialogs.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/application.h"
#include "platform/qt/draw_grid.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/form.h"
#include "platform/qt/painting.h"
#include "platform/qt/status_bar.h"
#include "platform/qt/text_bytes.h"
#include "platform/runtime/io_error.h"
#include "tests/qt_test_support.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::BoxAnswerer;
using testing::DarkDesktop;
using testing::FileDialogAnswerer;
using testing::kBlackPixel;
using testing::kGreyPixel;
using testing::kRedPixel;
using testing::kWhitePixel;
using testing::PixelAt;
using testing::ShowedErrorBox;
using testing::TempDir;
using testing::WriteBytes;

// ---- Byte texts ----

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  QString text;
};

class DecodeBytesTest : public ::testing::TestWithParam<DecodeCase> {};

// Empty bytes give an empty text. A byte that is not UTF-8 becomes U+FFFD, and the bytes after it
// still decode.
TEST_P(DecodeBytesTest, DecodesBytesAndReplacesWhatDoesNotDecode) {
  EXPECT_EQ(BytesToQString(GetParam().bytes), GetParam().text);
}

// The NUL row gives its string_view an explicit length of 3, since a plain literal would end the
// view at the NUL. The expected text keeps the NUL as a character of its own.
INSTANTIATE_TEST_SUITE_P(Table, DecodeBytesTest,
                         ::testing::Values(DecodeCase{"empty", "", QString()},
                                           DecodeCase{"ASCII", "checked  7 12",
                                                      QStringLiteral("checked  7 12")},
                                           DecodeCase{"UTF-8", "I/O エラー (103)",
                                                      QString::fromUtf8("I/O エラー (103)")},
                                           DecodeCase{"undecodable byte",
                                                      "\xff"
                                                      "5",
                                                      QString(QChar(0xFFFD)) + u'5'},
                                           // Nothing is dropped.
                                           DecodeCase{"NUL byte", std::string_view("a\0b", 3),
                                                      QString::fromUtf16(u"a\0b", 3)}),
                         testing::RowName());

// 0xE3 0x81 are the first two bytes of a three-byte UTF-8 sequence. One or more U+FFFD may stand
// for them, so every character after the 'a' is checked rather than a fixed count.
TEST(TextBytesTest, ACharacterCutShortIsReplacedNotDropped) {
  const QString text = BytesToQString("a\xe3\x81");  // two bytes of three
  ASSERT_GE(text.size(), 2);
  EXPECT_EQ(text.front(), u'a');
  for (qsizetype i = 1; i < text.size(); ++i) EXPECT_EQ(text[i], QChar(0xFFFD));
}

// Only valid UTF-8 is round-tripped, since undecodable bytes are replaced by U+FFFD on the way in
// and cannot come back.
TEST(TextBytesTest, ValidTextRoundTrips) {
  for (std::string_view bytes : {"", " ** ", "FREE", "ファイルが見つかりません"}) {
    EXPECT_EQ(QStringToBytes(BytesToQString(bytes)), bytes);
  }
}

struct CellTextCase {
  const char* name;
  std::string_view bytes;
  QString shown;
};

class CellTextTest : public ::testing::TestWithParam<CellTextCase> {};

// Text that decodes as UTF-8 is kept as UTF-8, and Shift-JIS is used only for bytes that do not
// decode. In the rows, one kanji arrives once as UTF-8 and once as Shift-JIS between spaces. Bytes
// 0xB1 0xB2 give half-width katakana, and a pair from the Windows-only range still decodes.
TEST_P(CellTextTest, ShowsUtf8AsItIsAndShiftJisWhereOnlyItDecodes) {
  EXPECT_EQ(CellTextToQString(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellTextTest,
    ::testing::Values(CellTextCase{"Ascii", " 12 ", QStringLiteral(" 12 ")},
                      CellTextCase{"Utf8Kanji", "\xe8\x87\xaa", QString::fromUtf8("自")},
                      CellTextCase{"ShiftJisKanji", " \x8e\xa9 ", QString::fromUtf8(" 自 ")},
                      CellTextCase{"ShiftJisHalfWidthKatakana", "\xb1\xb2",
                                   QString::fromUtf8("ｱｲ")},
                      CellTextCase{"ShiftJisWindowsOnly", "\x87\x40", QString::fromUtf8("①")},
                      // Neither UTF-8 nor Shift-JIS: replaced, as any other text.
                      CellTextCase{"Neither",
                                   "\xff"
                                   "5",
                                   QString(QChar(0xFFFD)) + u'5'}),
    testing::RowName());

// ---- The error box ----

struct BoxCase {
  // Thrown inside Application::Guard; `shown` is the text the error box must carry.
  const char* name;
  std::function<void()> failing_command;
  QString shown;
};

class EscapedErrorTest : public ::testing::TestWithParam<BoxCase> {};

// Guard must catch what the command throws, show it in the error box and return normally, so
// reaching the next line is part of the check.
TEST_P(EscapedErrorTest, IsShownInTheErrorBoxAndTheProgramGoesOn) {
  BoxAnswerer answerer;
  Application::Guard(GetParam().failing_command);  // returns: the program goes on
  EXPECT_TRUE(ShowedErrorBox(answerer, GetParam().shown));
}

// kIoFileNotOpen is shown as its code in parentheses. The system error 2 and the other exception's
// what() text are shown with a full stop added at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapedErrorTest,
    ::testing::Values(BoxCase{"file not open", [] { throw IoError(kIoFileNotOpen); },
                              QString::fromUtf8("I/O エラー (103)")},
                      BoxCase{"system error", [] { throw IoError(2); },
                              QString::fromUtf8("ファイルが見つかりません.")},
                      BoxCase{"other exception", [] { throw std::runtime_error("disk full"); },
                              QStringLiteral("disk full.")}),
    testing::RowName());

// The short wait lets queued events run, so a box opened after the call returns would still be
// seen.
TEST(ApplicationTest, ACommandThatSucceedsShowsNoBox) {
  BoxAnswerer answerer;
  bool ran = false;
  Application::Guard([&] { ran = true; });
  QTest::qWait(20);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(answerer.Seen().seen);
}

// ---- The form's outer size ----

TEST(FormTest, OuterSizeIsTheClientSizePlusTheNominalFrame) {
  // An outer size of 44 by 110 gives a 38 by 86 client area, so the nominal frame adds 6 across
  // and 24 down. Equal minimum and maximum sizes mean the size is fixed.
  Form form;
  form.SetOuterSize(44, 110);
  EXPECT_EQ(form.size(), QSize(38, 86));
  EXPECT_EQ(form.OuterWidth(), 44);
  EXPECT_EQ(form.OuterHeight(), 110);
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // the user cannot resize it
}

// An outer size of 34010 by 34076 is cut to the screen's available area. The window, placed at
// 277, 137, is moved to that area's top-left, so none of it is off the screen.
TEST(FormTest, OuterSizeIsClampedToTheScreensAvailableArea) {
  Form form;
  form.move(277, 137);
  form.SetOuterSize(34 * 1000 + 10, 34 * 1000 + 76);
  const QRect available = form.screen()->availableGeometry();
  EXPECT_EQ(form.OuterWidth(), available.width());
  EXPECT_EQ(form.OuterHeight(), available.height());
  // Moved back so that the whole window is on the screen.
  EXPECT_EQ(form.pos(), available.topLeft());
}

// ---- The painting helpers ----

class PaintingTest : public ::testing::Test {
 protected:
  // Every painting case starts from a fresh 32 x 32 image filled white.
  PaintingTest() : image_(32, 32, QImage::Format_RGB32) { image_.fill(Qt::white); }
  QString Pixel(int x, int y) const { return PixelAt(image_, x, y); }

  QImage image_;
};

// EllipseBox(2, 2, 30, 30) must give an outline from 2 to 29 on both axes. The pixels at 2 and 29
// are black and those at 1 and 30 are white, so the edges at 30 stay outside.
TEST_F(PaintingTest, EllipseFillsItsBoxWithoutTheRightAndBottomEdge) {
  QPainter painter(&image_);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::red);
  painter.drawEllipse(EllipseBox(2, 2, 30, 30));
  painter.end();
  EXPECT_EQ(Pixel(16, 16), kRedPixel);  // filled with the brush
  // Outlined with the pen, from x 2 to 29 and y 2 to 29.
  EXPECT_EQ(Pixel(2, 16), kBlackPixel);
  EXPECT_EQ(Pixel(29, 16), kBlackPixel);
  EXPECT_EQ(Pixel(16, 2), kBlackPixel);
  EXPECT_EQ(Pixel(16, 29), kBlackPixel);
  EXPECT_EQ(Pixel(1, 16), kWhitePixel);
  EXPECT_EQ(Pixel(30, 16), kWhitePixel);
  EXPECT_EQ(Pixel(16, 30), kWhitePixel);
  EXPECT_EQ(Pixel(3, 3), kWhitePixel);  // a circle leaves its box's corners
}

// The chosen pixel size must be the largest whose line height is at most 16. The next size up must
// be taller than 16, and the family must be the default font's.
TEST_F(PaintingTest, FontHeightIsTheFontsCellHeight) {
  const QFont font = DefaultFontOfCellHeight(16);
  EXPECT_LE(QFontMetrics(font).height(), 16);
  QFont one_larger = font;
  one_larger.setPixelSize(font.pixelSize() + 1);
  EXPECT_GT(QFontMetrics(one_larger).height(), 16);
  EXPECT_EQ(font.family(), QFont().family());  // the default face
}

// A single space leaves no ink, so the red at 9, 9 can only be the text's background in the brush
// colour. That background starts at the given point 8, 8, and the pixels just left of it and above
// it stay white.
TEST_F(PaintingTest, TextIsOpaqueOnTheBrushColourFromItsTopLeftCorner) {
  QPainter painter(&image_);
  painter.setBrush(Qt::red);
  painter.setFont(DefaultFontOfCellHeight(16));
  DrawTextAt(painter, QPoint(8, 8), QStringLiteral(" "));
  painter.end();
  EXPECT_EQ(Pixel(9, 9), kRedPixel);
  EXPECT_EQ(Pixel(7, 9), kWhitePixel);
  EXPECT_EQ(Pixel(9, 7), kWhitePixel);
}

// ---- The draw grid ----

// A 2 x 2 grid with room for three columns and three rows.
class DrawGridTest : public ::testing::Test {
 protected:
  // The border width is taken off wherever widget coordinates become drawing-area coordinates.
  static constexpr int kBorder = DrawGrid::kBorderWidth;

  // Each cell is 32 pixels plus a 2-pixel line, a pitch of 34. The widget has room for three
  // columns and three rows inside its border, but only two of each exist, leaving a strip of
  // background. The callbacks record "cell c,r" with its rectangle, and "lost" when the kept
  // picture is discarded.
  DrawGridTest() {
    grid_.SetDefaultColWidth(32);
    grid_.SetDefaultRowHeight(32);
    grid_.SetGridLineWidth(2);
    grid_.SetColCount(2);
    grid_.SetRowCount(2);
    grid_.resize(3 * 34 + 2 * kBorder, 3 * 34 + 2 * kBorder);
    grid_.SetOnDrawCell([this](std::int32_t col, std::int32_t row, const QRect& rect) {
      events_.push_back(QStringLiteral("cell %1,%2").arg(col).arg(row));
      rects_.push_back(rect);
    });
    grid_.SetOnPictureLost([this] { events_.push_back(QStringLiteral("lost")); });
  }

  // The grid as shown, in drawing-area coordinates.
  QImage Shown() {
    // grab paints the widget, which runs the callbacks; the copy then cuts the border away on all
    // four sides.
    return grid_.grab().toImage().copy(kBorder, kBorder, grid_.width() - 2 * kBorder,
                                       grid_.height() - 2 * kBorder);
  }

  DrawGrid grid_;
  QStringList events_;
  std::vector<QRect> rects_;
};

// The first paint reports "lost" before any cell, then the cells row by row. Cell 1,1 starts one
// pitch in, at 34, 34, and is 32 square. A second paint begins with a cell, not "lost".
TEST_F(DrawGridTest, PaintRaisesTheCellDrawEventRowByRowAfterTellingThePictureIsNew) {
  Shown();
  EXPECT_EQ(events_, QStringList({"lost", "cell 0,0", "cell 1,0", "cell 0,1", "cell 1,1"}));
  EXPECT_EQ(rects_[3], QRect(34, 34, 32, 32));
  events_.clear();
  Shown();
  EXPECT_EQ(events_.first(), QStringLiteral("cell 0,0"));  // the picture was kept
}

// The widget is shown and exposed first, so repaint paints at once. A 4 x 4 area at 40, 40 in
// drawing coordinates lies inside cell 1,1, which spans 34 to 65, so only that cell is drawn.
TEST_F(DrawGridTest, OnlyCellsMeetingTheDamagedAreaAreRaised) {
  grid_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  events_.clear();
  grid_.repaint(QRect(kBorder + 40, kBorder + 40, 4, 4));
  EXPECT_EQ(events_, QStringList({"cell 1,1"}));
}

// Two-pixel lines lie at 32-33 and 66-67, right of and below each cell. From 68 on there is
// background, and at y 80, below the last row, there is no vertical line.
TEST_F(DrawGridTest, DrawsLinesRightOfAndBelowEachCellAndBackgroundBeyond) {
  const QImage shown = Shown();
  for (int x : {32, 33, 66, 67}) {
    EXPECT_EQ(PixelAt(shown, x, 10), kGreyPixel) << "x " << x;
  }
  for (int y : {32, 33, 66, 67}) {
    EXPECT_EQ(PixelAt(shown, 10, y), kGreyPixel) << "y " << y;
  }
  EXPECT_EQ(PixelAt(shown, 31, 10), kWhitePixel);  // nothing inside a cell
  EXPECT_EQ(PixelAt(shown, 0, 0), kWhitePixel);    // no line on the left or top
  EXPECT_EQ(PixelAt(shown, 68, 10), kWhitePixel);  // beyond the last column
  EXPECT_EQ(PixelAt(shown, 10, 68), kWhitePixel);  // below the last row
  EXPECT_EQ(PixelAt(shown, 32, 80), kWhitePixel);  // lines end with the cells
}

// Cell 1,0 spans x 34 to 65. DrawOnPicture changes the kept picture at once, and the next paint
// still shows the red, since the cell callback here draws nothing over it.
TEST_F(DrawGridTest, TheGridDrawsNothingInsideACell) {
  Shown();
  const QRect cell = *grid_.CellRect(1, 0);
  grid_.DrawOnPicture(cell, [&](QPainter& painter) { painter.fillRect(cell, Qt::red); });
  EXPECT_EQ(PixelAt(grid_.Picture(), 40, 5), kRedPixel);  // at once
  EXPECT_EQ(PixelAt(Shown(), 40, 5), kRedPixel);          // and kept by a paint
}

// During a repaint of the 4 x 4 area at 40, 40, a cell callback that fills 0 to 100 may change
// only that area: 41, 41 turns red and 10, 10 stays white.
TEST_F(DrawGridTest, DrawingDuringAPaintIsClippedToTheAreaRepainted) {
  grid_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  grid_.SetOnDrawCell([this](std::int32_t, std::int32_t, const QRect&) {
    grid_.DrawOnPicture(QRect(0, 0, 100, 100),
                        [](QPainter& painter) { painter.fillRect(0, 0, 100, 100, Qt::red); });
  });
  grid_.repaint(QRect(kBorder + 40, kBorder + 40, 4, 4));
  EXPECT_EQ(PixelAt(grid_.Picture(), 41, 41), kRedPixel);
  EXPECT_EQ(PixelAt(grid_.Picture(), 10, 10), kWhitePixel);  // outside: untouched
}

// A palette change must discard the picture, so the next paint starts with "lost". The background
// beyond the cells takes the Base colour, and the lines stay grey. The border's left column takes
// Dark and its right column Light.
TEST_F(DrawGridTest, TakesItsBackgroundAndBorderFromThePalette) {
  const QPalette dark = DarkDesktop::Palette();
  Shown();
  events_.clear();
  grid_.setPalette(dark);  // as a change of the desktop's colours would
  const QImage shown = Shown();
  EXPECT_EQ(events_.first(), QStringLiteral("lost"));  // drawn anew in the new colours
  EXPECT_EQ(PixelAt(shown, 68, 10), dark.color(QPalette::Base).name());
  EXPECT_EQ(PixelAt(shown, 32, 10), kGreyPixel);  // the lines keep their grey
  const QImage whole = grid_.grab().toImage();
  EXPECT_EQ(PixelAt(whole, 0, 5), dark.color(QPalette::Dark).name());
  EXPECT_EQ(PixelAt(whole, whole.width() - 1, 5), dark.color(QPalette::Light).name());
}

// ---- The status bar ----

TEST(StatusBarTest, TheLastPanelReachesTheRightEnd) {
  // Panel 0 keeps its 87 pixels, and the last panel takes the rest. That is 174 - 87 = 87 at
  // first, and 300 - 87 = 213 once the bar is widened.
  StatusBar bar;
  bar.resize(174, 19);
  bar.SetPanelWidth(0, 87);
  bar.SetPanelWidth(1, 87);
  EXPECT_EQ(bar.PanelRect(0), QRect(0, 0, 87, 19));
  EXPECT_EQ(bar.PanelRect(1), QRect(87, 0, 87, 19));
  bar.resize(300, 19);
  EXPECT_EQ(bar.PanelRect(1), QRect(87, 0, 213, 19));
}

// The stored text stays the full eight million bytes. The drawn text is cut to as many characters
// as the screen is pixels wide; here each character is one UTF-16 unit. It must start with "hit"
// and its spaces.
TEST(StatusBarTest, AHugeTextIsKeptWholeButOnlyItsBeginningIsShown) {
  StatusBar bar;
  bar.resize(800, 19);
  std::string text = "hit     ";
  while (text.size() < 8'000'000) text += "    ";
  bar.SetPanelText(1, text);
  EXPECT_EQ(bar.PanelText(1), text);
  const qsizetype screen_width = bar.screen()->geometry().width();
  EXPECT_EQ(bar.ShownText(1).size(), screen_width);
  EXPECT_TRUE(bar.ShownText(1).startsWith(QStringLiteral("hit      ")));
  // The beginning is drawn: the bar differs from one whose panel is empty.
  StatusBar empty;
  empty.resize(800, 19);
  EXPECT_NE(bar.grab().toImage(), empty.grab().toImage());
}

// Characters of one byte and one of four bytes: as many characters as a
// screen-wide panel could show are kept either way, and a pair of
// surrogates is never split.
struct ShownCharactersCase {
  const char* name;
  const char* character;
  qsizetype units;  // UTF-16 code units a character takes
};

class StatusBarShownTest : public ::testing::TestWithParam<ShownCharactersCase> {};

// At least 100000 bytes of one character are set. For a screen 1024 pixels wide, the one-byte case
// keeps 1024 units and the four-byte case 2048, an even count that ends on a whole surrogate pair.
TEST_P(StatusBarShownTest, KeepsAScreenWideBeginningOfWholeCharacters) {
  StatusBar bar;
  std::string text;
  while (text.size() < 100'000) text += GetParam().character;
  bar.SetPanelText(0, text);
  const qsizetype screen_width = bar.screen()->geometry().width();
  EXPECT_EQ(bar.ShownText(0).size(), screen_width * GetParam().units);
  EXPECT_EQ(bar.ShownText(0), QString::fromUtf8(text).left(screen_width * GetParam().units));
}

INSTANTIATE_TEST_SUITE_P(Characters, StatusBarShownTest,
                         ::testing::Values(ShownCharactersCase{"OneByte", ".", 1},
                                           ShownCharactersCase{"FourBytes", "\xF0\x9F\x98\x80", 2}),
                         testing::RowName());

// The narrowest characters still fill a panel to its right end.
TEST(StatusBarTest, AHugeTextOfNarrowCharactersFillsItsPanel) {
  // The bar is as wide as the screen and panel 0 only 4 pixels, so panel 1 spans nearly all of it.
  // The million '|' characters must leave ink 5 to 12 pixels left of the panel's right edge,
  // judged against the colour sampled at y 1.
  StatusBar bar;
  bar.resize(bar.screen()->geometry().width(), 19);
  bar.SetPanelWidth(0, 4);
  std::string text;
  while (text.size() < 1'000'000) text += "|";
  bar.SetPanelText(1, text);
  const QImage drawn = bar.grab().toImage();
  const QRect panel = bar.PanelRect(1);
  const QRgb background = drawn.pixel(panel.left() + 10, 1);  // above the panel's frame
  bool ink_near_end = false;
  for (int x = panel.right() - 12; x < panel.right() - 4; ++x) {
    if (drawn.pixel(x, panel.center().y()) != background) ink_near_end = true;
  }
  EXPECT_TRUE(ink_near_end);
}

// Setting the first panel's text must change that panel's pixels and leave the second panel's
// pixels as they were.
TEST(StatusBarTest, ShowsItsPanelTexts) {
  StatusBar bar;
  bar.resize(174, 19);
  bar.SetPanelWidth(0, 87);
  const QImage before = bar.grab().toImage();
  bar.SetPanelText(0, "checked  7");
  const QImage after = bar.grab().toImage();
  EXPECT_NE(before.copy(bar.PanelRect(0)), after.copy(bar.PanelRect(0)));
  EXPECT_EQ(before.copy(bar.PanelRect(1)), after.copy(bar.PanelRect(1)));
}

// ---- The file dialogs ----

std::unique_ptr<FileDialog> MakeFileDialog(FileDialog::Kind kind) {
  // Both kinds of dialog are built with the txt default extension and a single TXT filter, the
  // values the kind cases check for.
  auto dialog = std::make_unique<FileDialog>(kind, nullptr);
  dialog->SetDefaultExt(QStringLiteral("txt"));
  dialog->SetFilter(QStringLiteral("TXT (*.txt)"));
  return dialog;
}

QString QStringOf(const std::string& path) { return QString::fromStdString(path); }

struct FileDialogCase {
  const char* name;
  FileDialog::Kind kind;
  bool file_exists;  // a missing file to open, an existing file to replace
  QFileDialog::AcceptMode accept_mode;
};

class FileDialogKindTest : public ::testing::TestWithParam<FileDialogCase> {
 protected:
  TempDir dir_;
};

// A name typed without its extension, for a missing file to open or an
// existing one to replace: confirmed at once, with the full path.
TEST_P(FileDialogKindTest, TakesANameTypedWithoutExtensionAndGivesTheFullPath) {
  // The answer "card" has no extension, and Execute must give the path with .txt added, with no
  // question asked. The recorded dialog must be in AnyFile mode, may be native, and must not ask
  // before replacing. It carries the suffix and the filter.
  const FileDialogCase& row = GetParam();
  if (row.file_exists) WriteBytes(dir_.File("card.txt"), "old");
  const auto dialog = MakeFileDialog(row.kind);
  FileDialogAnswerer answerer(QStringOf(dir_.File("card")));
  BoxAnswerer questions;
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), dir_.File("card.txt"));
  EXPECT_FALSE(questions.Seen().seen);  // nothing asked before replacing

  ASSERT_EQ(answerer.Seen().size(), 1u);
  const testing::SeenFileDialog& seen = answerer.Seen()[0];
  EXPECT_EQ(seen.accept_mode, row.accept_mode);
  EXPECT_EQ(seen.file_mode, QFileDialog::AnyFile);
  EXPECT_TRUE(seen.may_be_native);
  EXPECT_FALSE(seen.asks_before_replacing);
  EXPECT_EQ(seen.default_suffix, QStringLiteral("txt"));
  EXPECT_EQ(seen.name_filters, QStringList({QStringLiteral("TXT (*.txt)")}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileDialogKindTest,
    ::testing::Values(FileDialogCase{"OpenAMissingFile", FileDialog::Kind::kOpen, false,
                                     QFileDialog::AcceptOpen},
                      FileDialogCase{"SaveOverAnExistingFile", FileDialog::Kind::kSave, true,
                                     QFileDialog::AcceptSave}),
    testing::RowName());

// An empty answer cancels, so the second Execute returns false. That dialog must have opened with
// first.txt, and FileName must still give first.txt afterwards.
TEST(FileDialogTest, OpensWithTheNameChosenLastTimeAndCancelKeepsIt) {
  const TempDir dir;
  const auto dialog = MakeFileDialog(FileDialog::Kind::kOpen);
  FileDialogAnswerer answerer(QStringOf(dir.File("first.txt")));
  ASSERT_TRUE(dialog->Execute());
  answerer.SetAnswer(QString());
  EXPECT_FALSE(dialog->Execute());
  ASSERT_EQ(answerer.Seen().size(), 2u);
  EXPECT_EQ(answerer.Seen()[1].opened_with, QStringOf(dir.File("first.txt")));
  EXPECT_EQ(dialog->FileName(), dir.File("first.txt"));
}

// The dialog is kept between uses: a name typed and then cancelled must not
// come back as if it had been chosen.
TEST(FileDialogTest, ANameTypedThenCancelledIsNotOfferedNextTime) {
  const TempDir dir;
  const auto dialog = MakeFileDialog(FileDialog::Kind::kOpen);
  std::vector<QString> typed_when_opened;
  // For each modal dialog, the watcher records the text of the field named fileNameEdit, types
  // another name and rejects. A modal dialog without that field is skipped.
  const testing::ModalWatcher typist([&](QWidget* modal) {
    auto* file_dialog = qobject_cast<QFileDialog*>(modal);
    auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (file_dialog == nullptr || name == nullptr) return;
    typed_when_opened.push_back(name->text());
    name->setText(QStringOf(dir.File("typed.txt")));
    file_dialog->reject();
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_FALSE(dialog->Execute());
  ASSERT_EQ(typed_when_opened.size(), 2u);
  // The second opening must start with an empty name, not the typed.txt left in the field when the
  // first was rejected.
  EXPECT_EQ(typed_when_opened[1], QString());
}

// The open dialog chooses card.txt in the first folder, then the save dialog chooses marked.txt in
// the second. The save dialog must open in the first folder. The cancelled open dialog must open
// in the second folder, with its own last name, card.txt.
TEST(FileDialogTest, BothDialogsOpenInTheFolderOfTheFileChosenLastInEither) {
  const TempDir first_folder;
  const TempDir second_folder;
  const auto open = MakeFileDialog(FileDialog::Kind::kOpen);
  const auto save = MakeFileDialog(FileDialog::Kind::kSave);
  FileDialogAnswerer answerer(QStringOf(first_folder.File("card.txt")));
  ASSERT_TRUE(open->Execute());
  answerer.SetAnswer(QStringOf(second_folder.File("marked.txt")));
  ASSERT_TRUE(save->Execute());
  answerer.SetAnswer(QString());
  EXPECT_FALSE(open->Execute());

  ASSERT_EQ(answerer.Seen().size(), 3u);
  // Both folders pass through absoluteFilePath, so they are in the same form as the folders the
  // dialogs reported.
  const QString first = QFileInfo(QStringOf(first_folder.Path().string())).absoluteFilePath();
  const QString second = QFileInfo(QStringOf(second_folder.Path().string())).absoluteFilePath();
  EXPECT_EQ(answerer.Seen()[1].folder, first);  // where Read found its card
  EXPECT_EQ(answerer.Seen()[2].folder, second);
  // The open dialog keeps its own name, in the folder chosen last.
  EXPECT_EQ(answerer.Seen()[2].opened_with, QStringOf(second_folder.File("card.txt")));
}

}  // namespace
}  // namespace tallumo
