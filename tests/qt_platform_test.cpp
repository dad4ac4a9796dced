// The Qt platform layer on its own: byte texts, the error box, the form's
// outer size, the drawing surface, the draw grid, the status bar and the
// file dialogs.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/application.h"
#include "platform/qt/draw_grid.h"
#include "platform/qt/drawing_surface.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/form.h"
#include "platform/qt/status_bar.h"
#include "platform/qt/text_bytes.h"
#include "platform/runtime/io_error.h"
#include "tests/qt_test_support.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::BoxAnswerer;
using testing::kBlackPixel;
using testing::kGreyPixel;
using testing::kRedPixel;
using testing::kWhitePixel;
using testing::PixelAt;
using testing::TempDir;

// ---- Byte texts ----

struct DecodeCase {
  std::string_view bytes;
  QString text;
};

TEST(TextBytesTest, DecodesBytesAndReplacesWhatDoesNotDecode) {
  const DecodeCase cases[] = {
      {"", QString()},
      {"checked  7 12", QStringLiteral("checked  7 12")},
      {"I/O エラー (103)", QString::fromUtf8("I/O エラー (103)")},
      {"\xff" "5", QString(QChar(0xFFFD)) + u'5'},
      {std::string_view("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},  // nothing dropped
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(BytesToQString(bytes), text) << "bytes: " << bytes;
  }
}

TEST(TextBytesTest, ACharacterCutShortIsReplacedNotDropped) {
  const QString text = BytesToQString("a\xe3\x81");  // two bytes of three
  ASSERT_GE(text.size(), 2);
  EXPECT_EQ(text.front(), u'a');
  for (qsizetype i = 1; i < text.size(); ++i) EXPECT_EQ(text[i], QChar(0xFFFD));
}

TEST(TextBytesTest, ValidTextRoundTrips) {
  for (std::string_view bytes : {"", " ** ", "FREE", "ファイルが見つかりません"}) {
    EXPECT_EQ(QStringToBytes(BytesToQString(bytes)), bytes);
  }
}

// ---- The error box ----

struct BoxCase {
  std::function<void()> failing_command;
  QString shown;
};

TEST(ApplicationTest, AnEscapedErrorIsShownInTheErrorBoxAndTheProgramGoesOn) {
  const BoxCase cases[] = {
      {[] { throw IoError(kIoFileNotOpen); }, QString::fromUtf8("I/O エラー (103)")},
      {[] { throw IoError(2); }, QString::fromUtf8("ファイルが見つかりません.")},
      {[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full.")},
  };
  for (const auto& [failing_command, shown] : cases) {
    BoxAnswerer answerer;
    Application::Guard(failing_command);  // returns: the program goes on
    ASSERT_TRUE(answerer.Seen().seen);
    EXPECT_EQ(answerer.Seen().text, shown);
    EXPECT_EQ(answerer.Seen().title, QStringLiteral("Tallumo"));
    EXPECT_EQ(answerer.Seen().icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Seen().button_count, 1);
  }
}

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
  Form form;
  form.SetOuterSize(44, 110);
  EXPECT_EQ(form.size(), QSize(38, 86));
  EXPECT_EQ(form.Width(), 44);
  EXPECT_EQ(form.Height(), 110);
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // the user cannot resize it
}

TEST(FormTest, OuterSizeIsClampedToTheScreensAvailableArea) {
  Form form;
  form.SetOuterPosition(277, 137);
  form.SetOuterSize(34 * 1000 + 10, 34 * 1000 + 76);
  const QRect available = form.screen()->availableGeometry();
  EXPECT_EQ(form.Width(), available.width());
  EXPECT_EQ(form.Height(), available.height());
  // Moved back so that the whole window is on the screen.
  EXPECT_EQ(form.pos(), available.topLeft());
}

// ---- The drawing surface ----

class DrawingSurfaceTest : public ::testing::Test {
 protected:
  DrawingSurfaceTest() : surface_([this](const QRect& rect) { changed_.push_back(rect); }) {
    surface_.Fit(QSize(32, 32), Qt::white);
  }
  QString Pixel(int x, int y) const { return PixelAt(surface_.Image(), x, y); }

  std::vector<QRect> changed_;
  DrawingSurface surface_;
};

TEST_F(DrawingSurfaceTest, EllipseFillsItsBoxWithoutTheRightAndBottomEdge) {
  surface_.SetPenColor(Qt::black);
  surface_.SetBrushColor(Qt::red);
  surface_.Ellipse(2, 2, 30, 30);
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

TEST_F(DrawingSurfaceTest, FontHeightIsTheFontsCellHeight) {
  surface_.SetFontHeight(16);
  const QFontMetrics metrics(surface_.Font());
  EXPECT_LE(metrics.height(), 16);
  QFont one_larger = surface_.Font();
  one_larger.setPixelSize(surface_.Font().pixelSize() + 1);
  EXPECT_GT(QFontMetrics(one_larger).height(), 16);
  EXPECT_EQ(surface_.Font().family(), QFont().family());  // the default face
}

TEST_F(DrawingSurfaceTest, TextIsOpaqueOnTheBrushColourFromItsTopLeftCorner) {
  surface_.SetBrushColor(Qt::red);
  surface_.SetFontHeight(16);
  surface_.TextOut(8, 8, " ");
  EXPECT_EQ(Pixel(9, 9), kRedPixel);
  EXPECT_EQ(Pixel(7, 9), kWhitePixel);
  EXPECT_EQ(Pixel(9, 7), kWhitePixel);
}

TEST_F(DrawingSurfaceTest, DrawingOutsideAPaintReportsWhatChanged) {
  surface_.SetBrushColor(Qt::red);
  surface_.FillRect(QRect(4, 4, 8, 8));
  ASSERT_EQ(changed_.size(), 1u);
  EXPECT_EQ(changed_[0], QRect(4, 4, 8, 8));
  surface_.SetPaintClip(QRegion(0, 0, 6, 6));
  surface_.FillRect(QRect(0, 0, 32, 32));
  EXPECT_EQ(changed_.size(), 1u);  // a paint shows it anyway
  EXPECT_EQ(Pixel(5, 5), kRedPixel);
  EXPECT_EQ(Pixel(20, 20), kWhitePixel);  // clipped
}

// ---- The draw grid ----

// A 2 x 2 grid with room for three columns and three rows.
class DrawGridTest : public ::testing::Test {
 protected:
  static constexpr int kBorder = DrawGrid::kBorderWidth;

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
    return grid_.grab().toImage().copy(kBorder, kBorder, grid_.width() - 2 * kBorder,
                                       grid_.height() - 2 * kBorder);
  }

  DrawGrid grid_;
  QStringList events_;
  std::vector<QRect> rects_;
};

TEST_F(DrawGridTest, PaintRaisesTheCellDrawEventRowByRowAfterTellingThePictureIsNew) {
  Shown();
  EXPECT_EQ(events_, QStringList({"lost", "cell 0,0", "cell 1,0", "cell 0,1", "cell 1,1"}));
  EXPECT_EQ(rects_[3], QRect(34, 34, 32, 32));
  events_.clear();
  Shown();
  EXPECT_EQ(events_.first(), QStringLiteral("cell 0,0"));  // the picture was kept
}

TEST_F(DrawGridTest, OnlyCellsMeetingTheDamagedAreaAreRaised) {
  grid_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  events_.clear();
  grid_.repaint(QRect(kBorder + 40, kBorder + 40, 4, 4));
  EXPECT_EQ(events_, QStringList({"cell 1,1"}));
}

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

TEST_F(DrawGridTest, TheGridDrawsNothingInsideACell) {
  Shown();
  DrawingSurface& canvas = grid_.Canvas();
  canvas.SetBrushColor(Qt::red);
  canvas.FillRect(*grid_.CellRect(1, 0));
  EXPECT_EQ(PixelAt(grid_.Picture(), 40, 5), kRedPixel);  // at once
  EXPECT_EQ(PixelAt(Shown(), 40, 5), kRedPixel);          // and kept by a paint
}

TEST_F(DrawGridTest, CellsOutOfViewHaveNoRectangle) {
  grid_.SetColCount(10);
  grid_.SetRowCount(10);
  grid_.resize(3 * 34 + 10 + 2 * kBorder, 2 * 34 + 2 * kBorder);
  EXPECT_EQ(grid_.VisibleColCount(), 4);  // the fourth partly
  EXPECT_EQ(grid_.VisibleRowCount(), 2);
  EXPECT_EQ(grid_.CellRect(3, 1), QRect(102, 34, 32, 32));
  EXPECT_FALSE(grid_.CellRect(4, 0).has_value());
  EXPECT_FALSE(grid_.CellRect(0, 2).has_value());
}

TEST_F(DrawGridTest, CountsStayAtLeastOne) {
  grid_.SetColCount(0);
  grid_.SetRowCount(-3);
  EXPECT_EQ(grid_.ColCount(), 1);
  EXPECT_EQ(grid_.RowCount(), 1);
}

TEST_F(DrawGridTest, ResizeMakesThePictureAnew) {
  Shown();
  events_.clear();
  grid_.resize(grid_.width() + 10, grid_.height());
  Shown();
  EXPECT_EQ(events_.first(), QStringLiteral("lost"));
  EXPECT_EQ(grid_.Picture().size(), QSize(3 * 34 + 10, 3 * 34));
}

// ---- The status bar ----

TEST(StatusBarTest, TheLastPanelReachesTheRightEnd) {
  StatusBar bar;
  bar.resize(174, 19);
  bar.SetPanelWidth(0, 87);
  bar.SetPanelWidth(1, 87);
  EXPECT_EQ(bar.PanelRect(0), QRect(0, 0, 87, 19));
  EXPECT_EQ(bar.PanelRect(1), QRect(87, 0, 87, 19));
  bar.resize(300, 19);
  EXPECT_EQ(bar.PanelRect(1), QRect(87, 0, 213, 19));
}

TEST(StatusBarTest, AHugeTextIsKeptWholeButOnlyItsBeginningIsShown) {
  StatusBar bar;
  bar.resize(800, 19);
  std::string text = "hit     ";
  while (text.size() < 8'000'000) text += "    ";
  bar.SetPanelText(1, text);
  EXPECT_EQ(bar.PanelText(1), text);
  const qsizetype screen_width = bar.screen()->geometry().width();
  EXPECT_GE(bar.ShownText(1).size(), screen_width);
  EXPECT_LE(bar.ShownText(1).size(), 4 * screen_width);
  EXPECT_TRUE(bar.ShownText(1).startsWith(QStringLiteral("hit      ")));
  EXPECT_FALSE(bar.grab().isNull());
}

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

class FileDialogTest : public ::testing::Test {
 protected:
  ~FileDialogTest() override { FileDialog::SetChooser(nullptr); }

  // The next dialog is answered with `name` typed (or cancelled when empty);
  // what it opened with is noted.
  void Answer(const QString& name) {
    FileDialog::SetChooser([this, name](QFileDialog& dialog) {
      opened_with_ = dialog.selectedFiles().value(0);
      mode_ok_ = dialog.fileMode() == QFileDialog::AnyFile &&
                 dialog.testOption(QFileDialog::DontUseNativeDialog) &&
                 dialog.defaultSuffix() == QStringLiteral("txt") &&
                 dialog.nameFilters() == QStringList({QStringLiteral("TXT (*.txt)")});
      accept_mode_ = dialog.acceptMode();
      asks_before_replacing_ = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
      if (name.isEmpty()) return false;
      dialog.selectFile(name);
      return true;
    });
  }

  static std::unique_ptr<FileDialog> Make(FileDialog::Kind kind) {
    auto dialog = std::make_unique<FileDialog>(kind, nullptr);
    dialog->SetDefaultExt(QStringLiteral("txt"));
    dialog->SetFilter(QStringLiteral("TXT (*.txt)"));
    return dialog;
  }

  TempDir dir_;
  QString opened_with_;
  bool mode_ok_ = false;
  QFileDialog::AcceptMode accept_mode_ = QFileDialog::AcceptOpen;
  bool asks_before_replacing_ = true;
};

TEST_F(FileDialogTest, OpenTakesAMissingNameAddsTheExtensionAndGivesTheFullPath) {
  const auto dialog = Make(FileDialog::Kind::kOpen);
  Answer(QString::fromStdString(dir_.File("missing")));
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), dir_.File("missing.txt"));
  EXPECT_TRUE(mode_ok_);
  EXPECT_EQ(accept_mode_, QFileDialog::AcceptOpen);
}

TEST_F(FileDialogTest, SaveNeverAsksBeforeReplacing) {
  const auto dialog = Make(FileDialog::Kind::kSave);
  Answer(QString::fromStdString(dir_.File("card.txt")));
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), dir_.File("card.txt"));
  EXPECT_TRUE(mode_ok_);
  EXPECT_EQ(accept_mode_, QFileDialog::AcceptSave);
  EXPECT_FALSE(asks_before_replacing_);
}

TEST_F(FileDialogTest, OpensWithTheNameChosenLastTimeAndCancelKeepsIt) {
  const auto dialog = Make(FileDialog::Kind::kOpen);
  Answer(QString::fromStdString(dir_.File("first.txt")));
  ASSERT_TRUE(dialog->Execute());
  Answer(QString());
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(opened_with_, QString::fromStdString(dir_.File("first.txt")));
  EXPECT_EQ(dialog->FileName(), dir_.File("first.txt"));
}

}  // namespace
}  // namespace tallumo
