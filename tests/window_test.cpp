// The main window as a user meets it, on Qt's offscreen platform: its sizes,
// the drawn card, Read, Save, Check, the error box, the dialogs, the
// desktop's colours, Shift-JIS cells and the program's icon.
#include "window/main.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/application.h"
#include "platform/qt/painting.h"
#include "tests/qt_test_support.h"
#include "tests/saved_card.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::BoxAnswerer;
using testing::CardOfRows;
using testing::ContrastRatio;
using testing::DarkDesktop;
using testing::FileDialogAnswerer;
using testing::kBlackPixel;
using testing::kGreyPixel;
using testing::kRedPixel;
using testing::kWhitePixel;
using testing::PastOneRead;
using testing::PixelAt;
using testing::ReadBytes;
using testing::ShowedErrorBox;
using testing::TempDir;
using testing::TextContrast;
using testing::WriteBytes;
using testing::WriteCardFile;

// Blank, FREE, a hit and one-byte numbers among two-byte ones.
const std::vector<std::vector<std::string>> kFiveByFive = {
    {"  1 ", "  2 ", "  3 ", "  4 ", "  5 "}, {"  6 ", "  7 ", " 12 ", " 77 ", " 10 "},
    {" 11 ", " 13 ", "FREE", " 14 ", " 15 "}, {" 16 ", " 17 ", " 18 ", " 19 ", "    "},
    {" 21 ", " 22 ", " 23 ", " 24 ", " ** "},
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : form_(static_cast<Application*>(QCoreApplication::instance())->CreateForm(Form1)) {
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // The next file dialogs are answered with `path`, or cancelled when empty.
  void Choose(const std::string& path) { dialogs_.SetAnswer(QString::fromStdString(path)); }
  // The files the dialogs named when they opened, in order.
  std::vector<std::string> OpenedWith() const {
    std::vector<std::string> names;
    for (const auto& seen : dialogs_.Seen()) names.push_back(seen.opened_with.toStdString());
    return names;
  }

  std::string WriteCard(const std::string& name,
                        const std::vector<std::vector<std::string>>& rows) {
    std::string path = dir_.File(name);
    WriteCardFile(path, CardOfRows(rows));
    return path;
  }
  void Read(const std::string& path) {
    Choose(path);
    form_->SpeedButton1->click();
  }
  void Save(const std::string& path) {
    Choose(path);
    form_->SpeedButton2->click();
  }
  void Check(const QString& called) {
    form_->Edit1->setText(called);
    form_->SpeedButton3->click();
  }

  // The grid as the user sees it now, in drawing-area coordinates, in the
  // screen's own pixels.
  QImage Shown() const {
    const QImage all = form_->DrawGrid1->grab().toImage();
    const int border = static_cast<int>(DrawGrid::kBorderWidth * all.devicePixelRatio());
    return all.copy(border, border, all.width() - 2 * border, all.height() - 2 * border);
  }

  std::unique_ptr<TForm1> form_;
  TempDir dir_;
  FileDialogAnswerer dialogs_;
};

// Where a cell's parts are, relative to its top-left corner.
constexpr int kCorner = 1;
constexpr int kDiscCentre = 16;
constexpr int kBelowText = 27;  // inside the disc, under the text

QString CornerOf(const QImage& image, int col, int row) {
  return PixelAt(image, 34 * col + kCorner, 34 * row + kCorner);
}
QString CentreOf(const QImage& image, int col, int row) {
  return PixelAt(image, 34 * col + kDiscCentre, 34 * row + kDiscCentre);
}
QString BelowTextOf(const QImage& image, int col, int row) {
  return PixelAt(image, 34 * col + kDiscCentre, 34 * row + kBelowText);
}

bool IsInk(QRgb pixel) { return qRed(pixel) < 128 && qGreen(pixel) < 128; }

// The leftmost column of the cell's text area with dark text in it, or -1.
int LeftmostInk(const QImage& image, int col, int row) {
  for (int x = 8; x < 30; ++x) {
    for (int y = 8; y < 26; ++y) {
      if (IsInk(image.pixel(34 * col + x, 34 * row + y))) return x;
    }
  }
  return -1;
}

// The window asks for 44 x 110 but, never narrower than its tool bar, gets
// 180 x 110.
TEST_F(WindowTest, StartsWithAnEmptyCardInTheSmallestWindow) {
  EXPECT_EQ(form_->AskedOuterSize(), QSize(44, 110));
  EXPECT_EQ(form_->OuterWidth(), 180);
  EXPECT_EQ(form_->OuterHeight(), 110);
  EXPECT_EQ(form_->StatusBar1->PanelWidth(0), 90);
  EXPECT_EQ(form_->StatusBar1->PanelRect(1).right(), form_->StatusBar1->width() - 1);
  EXPECT_EQ(form_->Edit1->text(), QString());
  EXPECT_EQ(form_->StatusBar1->PanelText(0), "");
  EXPECT_EQ(form_->StatusBar1->PanelText(1), "");
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tallumo"));
  EXPECT_EQ(form_->DrawGrid1->geometry(), QRect(0, 29, 174, 38));
  EXPECT_EQ(form_->StatusBar1->geometry(), QRect(0, 67, 174, 19));

  // One blank cell with the grey lines right of it and below it.
  const QImage shown = Shown();
  EXPECT_EQ(CentreOf(shown, 0, 0), kWhitePixel);
  EXPECT_EQ(CornerOf(shown, 0, 0), kWhitePixel);
  EXPECT_EQ(PixelAt(shown, 32, 10), kGreyPixel);
  EXPECT_EQ(PixelAt(shown, 10, 33), kGreyPixel);
}

TEST_F(WindowTest, HasTheToolBarControlsWhereTheFormPutsThem) {
  struct Control {
    const char* name;
    QRect geometry;
    const char* caption;
  };
  const Control controls[] = {
      {"SpeedButton1", QRect(0, 2, 33, 20), "Read"},
      {"SpeedButton2", QRect(33, 2, 33, 20), "Save"},
      {"ToolButton1", QRect(66, 2, 8, 20), nullptr},
      {"Edit1", QRect(74, 2, 60, 20), nullptr},
      {"SpeedButton3", QRect(134, 2, 40, 20), "Check"},
  };
  for (const auto& [name, geometry, caption] : controls) {
    const auto* control = form_->ToolBar1->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(control->geometry(), geometry) << name;
    if (caption != nullptr) {
      EXPECT_EQ(qobject_cast<const QToolButton*>(control)->text(), QString::fromLatin1(caption));
    }
  }
  EXPECT_EQ(form_->ToolBar1->height(), 29);
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(WindowTest, WindowFontIsAJapaneseFaceTwelvePixelsHigh) {
  EXPECT_EQ(form_->font().pixelSize(), 12);
  const QString face = QFontInfo(form_->Edit1->font()).family();
  EXPECT_TRUE(face == QStringLiteral("IPAPGothic") || face == QStringLiteral("Noto Sans CJK JP"))
      << face.toStdString();
}

TEST_F(WindowTest, ReadFitsTheWindowToTheCardAndDrawsEveryCell) {
  Read(WriteCard("five.txt", kFiveByFive));
  EXPECT_EQ(form_->AskedOuterSize(), QSize(180, 246));
  EXPECT_EQ(form_->OuterWidth(), 180);
  EXPECT_EQ(form_->OuterHeight(), 246);
  EXPECT_EQ(form_->StatusBar1->PanelWidth(0), 90);
  EXPECT_EQ(the_card.CardCols(), 5);

  const QImage shown = Shown();
  for (int col = 0; col < 5; ++col) {
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(CornerOf(shown, col, row), kRedPixel) << col << "," << row;
    }
  }
  struct Disc {
    int col, row;
    bool black;
    bool has_text;
  };
  const Disc discs[] = {
      {0, 0, false, true},  {1, 1, false, true}, {2, 1, false, true}, {2, 2, true, false},  // FREE
      {4, 4, true, false},   // a hit read from the file
      {4, 3, false, false},  // a blank cell: white, no text
  };
  for (const auto& [col, row, black, has_text] : discs) {
    if (black) {
      EXPECT_EQ(CentreOf(shown, col, row), kBlackPixel) << col << "," << row;
      EXPECT_EQ(BelowTextOf(shown, col, row), kBlackPixel) << col << "," << row;
    } else {
      EXPECT_EQ(BelowTextOf(shown, col, row), kWhitePixel) << col << "," << row;
      EXPECT_EQ(LeftmostInk(shown, col, row) >= 0, has_text) << col << "," << row;
    }
  }
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(PixelAt(shown, 34 * c + 32, 20), kGreyPixel) << "column " << c;
    EXPECT_EQ(PixelAt(shown, 34 * c + 33, 20), kGreyPixel) << "column " << c;
    EXPECT_EQ(PixelAt(shown, 20, 34 * c + 32), kGreyPixel) << "row " << c;
    EXPECT_EQ(PixelAt(shown, 20, 34 * c + 33), kGreyPixel) << "row " << c;
  }
}

// As a Linux editor writes it: lines that end in LF alone, no CR at all.
TEST_F(WindowTest, ACardWithLfLineEndsIsReadAsWritten) {
  const std::string crlf = WriteCard("crlf.txt", kFiveByFive);
  std::string lf_only = ReadBytes(crlf);
  std::erase(lf_only, '\r');
  const std::string lf = dir_.File("lf.txt");
  WriteBytes(lf, lf_only);
  Read(crlf);
  const QImage from_crlf = Shown();
  // An empty card between, so that a failed read cannot pass for this one.
  WriteBytes(dir_.File("empty.txt"), "");
  Read(dir_.File("empty.txt"));
  ASSERT_EQ(form_->DrawGrid1->ColCount(), 1);
  Read(lf);
  EXPECT_EQ(form_->DrawGrid1->ColCount(), 5);
  EXPECT_EQ(form_->DrawGrid1->RowCount(), 5);
  EXPECT_EQ(Shown(), from_crlf);
}

// A card file from tallumo-make: its title and claim code lines before the
// table leave the card as it is.
TEST_F(WindowTest, TheTitleAndCodeLinesOfAMadeCardLeaveItAsItIs) {
  const std::string plain = WriteCard("plain.txt", kFiveByFive);
  const std::string made = dir_.File("made.txt");
  WriteBytes(made, "card 0017\r\n# code K7Q2PX\r\n" + ReadBytes(plain));
  Read(plain);
  const QImage from_plain = Shown();
  const Card card = the_card;
  // An empty card between, so that a failed read cannot pass for this one.
  WriteBytes(dir_.File("empty.txt"), "");
  Read(dir_.File("empty.txt"));
  ASSERT_EQ(form_->DrawGrid1->ColCount(), 1);
  Read(made);
  EXPECT_EQ(the_card, card);
  EXPECT_EQ(Shown(), from_plain);
}

TEST_F(WindowTest, AOneByteNumberIsDrawnWithABlankInFront) {
  Read(WriteCard("five.txt", kFiveByFive));
  const QImage shown = Shown();
  // Cell (1, 1) reads "7", cell (3, 1) "77": the lone 7 starts one blank on.
  const int blank = QFontMetrics(DefaultFontOfCellHeight(16)).horizontalAdvance(' ');
  const int shift = LeftmostInk(shown, 1, 1) - LeftmostInk(shown, 3, 1);
  EXPECT_NEAR(shift, blank, 1);
  EXPECT_GT(shift, 0);
}

TEST_F(WindowTest, CheckBeforeAnyReadSetsTheStatusTextsAndHitsNothing) {
  Check(QStringLiteral("5, 7"));
  EXPECT_EQ(form_->StatusBar1->PanelText(0), "checked  5  7");
  EXPECT_EQ(form_->StatusBar1->PanelText(1), "hit     ");
  EXPECT_EQ(form_->StatusBar1->ShownText(0), QStringLiteral("checked  5  7"));
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("5, 7"));  // kept
}

TEST_F(WindowTest, HitsTurnBlackAtOnceDuringTheCheck) {
  Read(WriteCard("five.txt", kFiveByFive));
  Check(QStringLiteral("7,12,99"));
  // No event has been processed since the click: this is what Check drew.
  const QImage& picture = form_->DrawGrid1->Picture();
  EXPECT_EQ(CentreOf(picture, 1, 1), kBlackPixel);
  EXPECT_EQ(CentreOf(picture, 2, 1), kBlackPixel);
  EXPECT_EQ(BelowTextOf(picture, 3, 1), kWhitePixel);  // 77 is not 7
  EXPECT_EQ(CornerOf(picture, 1, 1), kRedPixel);
  EXPECT_EQ(form_->StatusBar1->PanelText(0), "checked  7 12 99");
  EXPECT_EQ(form_->StatusBar1->PanelText(1), "hit      7 12");
  EXPECT_TRUE(RedrawPending);

  // The next paint redraws the card from its texts: still black.
  const QImage shown = Shown();
  EXPECT_EQ(CentreOf(shown, 1, 1), kBlackPixel);
  EXPECT_EQ(CentreOf(shown, 2, 1), kBlackPixel);
  EXPECT_FALSE(RedrawPending);
}

TEST_F(WindowTest, AMissingFileShowsError103AndLeavesTheCardAsItWas) {
  Read(WriteCard("five.txt", kFiveByFive));
  Check(QStringLiteral("7"));
  const Card before = the_card;
  const QImage shown_before = Shown();

  BoxAnswerer answerer;
  Read(dir_.File("missing.txt"));
  EXPECT_TRUE(ShowedErrorBox(answerer, QString::fromUtf8("I/O エラー (103)")));

  EXPECT_EQ(the_card, before);
  EXPECT_EQ(form_->OuterWidth(), 180);
  EXPECT_EQ(Shown(), shown_before);
}

// The file is read once, into memory: taken away while the window fits
// itself to its size, it still gives the card it held.
TEST_F(WindowTest, AFileRemovedWhileTheWindowFitsItselfGivesTheCardItHeld) {
  const std::string path = WriteCard("five.txt", kFiveByFive);
  // Larger than a single read brings in.
  WriteBytes(path, PastOneRead(ReadBytes(path)));
  struct RemoveOnResize : QObject {
    std::string path;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) std::filesystem::remove(path);
      return false;
    }
  } remover;
  remover.path = path;
  form_->installEventFilter(&remover);

  BoxAnswerer answerer;
  Read(path);
  form_->removeEventFilter(&remover);
  EXPECT_FALSE(answerer.Seen().seen);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(the_card.CardCols(), 5);
  EXPECT_EQ(the_card.CardCells(1, 1), "  7 ");
  EXPECT_EQ(form_->AskedOuterSize(), QSize(180, 246));
  EXPECT_EQ(form_->DrawGrid1->ColCount(), 5);
}

TEST_F(WindowTest, SaveThenReadGivesBackTheSameCardWithItsHits) {
  Read(WriteCard("five.txt", kFiveByFive));
  Check(QStringLiteral("7,FREE, 24"));
  const Card marked = the_card;
  const QImage shown_marked = Shown();

  const std::string saved = dir_.File("saved.txt");
  Save(saved);
  const std::string expected = dir_.File("expected.txt");
  WriteCardFile(expected, CardOfRows({
                              {"  1 ", "  2 ", "  3 ", "  4 ", "  5 "},
                              {"  6 ", " ** ", " 12 ", " 77 ", " 10 "},
                              {" 11 ", " 13 ", " ** ", " 14 ", " 15 "},
                              {" 16 ", " 17 ", " 18 ", " 19 ", "    "},
                              {" 21 ", " 22 ", " 23 ", " ** ", " ** "},
                          }));
  EXPECT_EQ(ReadBytes(saved), ReadBytes(expected));

  Read(WriteCard("other.txt", {{"  9 "}}));
  Read(saved);
  EXPECT_EQ(the_card, marked);
  EXPECT_EQ(Shown(), shown_marked);
}

TEST_F(WindowTest, CancelledDialogsChangeNothing) {
  Read(WriteCard("five.txt", kFiveByFive));
  const Card before = the_card;
  const std::string saved_never = dir_.File("never.txt");
  Choose("");
  form_->SpeedButton1->click();
  form_->SpeedButton2->click();
  EXPECT_EQ(the_card, before);
  EXPECT_FALSE(std::filesystem::exists(saved_never));
}

TEST_F(WindowTest, EachDialogOpensWithTheNameChosenThereLastTime) {
  const std::string first = WriteCard("first.txt", kFiveByFive);
  const std::string saved = dir_.File("saved.txt");
  Read(first);
  Save(saved);
  Read(first);
  Save(saved);
  const std::vector<std::string> opened_with = OpenedWith();
  ASSERT_EQ(opened_with.size(), 4u);
  EXPECT_EQ(opened_with[2], first);
  EXPECT_EQ(opened_with[3], saved);
}

TEST_F(WindowTest, AFileWithoutCardLinesShowsOneWhiteCellAgain) {
  Read(WriteCard("one.txt", {{"  5 "}}));
  EXPECT_EQ(CornerOf(Shown(), 0, 0), kRedPixel);
  const std::string none = dir_.File("none.txt");
  WriteBytes(none, "no card here\r\n");
  Read(none);
  EXPECT_EQ(form_->AskedOuterSize(), QSize(44, 110));
  EXPECT_EQ(form_->OuterWidth(), 180);
  EXPECT_EQ(form_->OuterHeight(), 110);
  const QImage shown = Shown();
  for (int x = 0; x < 32; x += 3) {
    for (int y = 0; y < 32; y += 3) {
      ASSERT_EQ(PixelAt(shown, x, y), kWhitePixel) << x << "," << y;
    }
  }
  EXPECT_EQ(PixelAt(shown, 32, 10), kGreyPixel);
}

TEST_F(WindowTest, ClosingTheWindowFreesTheCard) {
  Read(WriteCard("five.txt", kFiveByFive));
  ASSERT_EQ(the_card.CardCols(), 5);
  EXPECT_TRUE(form_->close());
  EXPECT_EQ(the_card.CardCols(), 0);
  EXPECT_EQ(the_card.CardRows(), 0);
}

TEST_F(WindowTest, ACardLargerThanTheScreenFillsItAndDrawsOnlyCellsInView) {
  // Cell (0, 0) is a number; every other cell is FREE, so anything of a
  // cell out of view drawn onto cell (0, 0) would show black there.
  const int size = 40;
  std::vector<std::vector<std::string>> rows(size, std::vector<std::string>(size, "FREE"));
  rows[0][0] = "  1 ";
  Read(WriteCard("large.txt", rows));
  const QRect available = form_->screen()->availableGeometry();
  EXPECT_EQ(form_->OuterWidth(), available.width());
  EXPECT_EQ(form_->OuterHeight(), available.height());
  EXPECT_LT(form_->DrawGrid1->VisibleColCount(), size);

  const QImage shown = Shown();
  EXPECT_EQ(BelowTextOf(shown, 0, 0), kWhitePixel);
  const int last_col = form_->DrawGrid1->VisibleColCount() - 1;
  EXPECT_EQ(CornerOf(shown, last_col, 0), kRedPixel);  // partly in view: drawn

  Check(QStringLiteral("FREE"));
  EXPECT_EQ(CentreOf(form_->DrawGrid1->Picture(), 1, 0), kBlackPixel);
  EXPECT_EQ(BelowTextOf(form_->DrawGrid1->Picture(), 0, 0), kWhitePixel);
}

// Cells of one text are drawn alike wherever they are in the card. A text
// wider than its cell runs onto the grid line right of every such cell,
// until the next paint draws the lines again.
struct SameTextCase {
  const char* name;
  const char* text;
  bool runs_onto_line;
};

class SameTextCellsTest : public WindowTest, public ::testing::WithParamInterface<SameTextCase> {};

TEST_P(SameTextCellsTest, AreDrawnAlikeEverywhere) {
  const SameTextCase& row = GetParam();
  const int size = 4;
  Read(WriteCard("same.txt", std::vector<std::vector<std::string>>(
                                 size, std::vector<std::string>(size, row.text))));
  const QImage drawn = form_->DrawGrid1->Picture();  // as Read's repaint left it
  const QImage first = drawn.copy(0, 0, 32, 32);
  for (int col = 0; col < size; ++col) {
    for (int row_index = 0; row_index < size; ++row_index) {
      EXPECT_EQ(drawn.copy(34 * col, 34 * row_index, 32, 32), first) << col << "," << row_index;
      const bool on_line = PixelAt(drawn, 34 * col + 32, 34 * row_index + 16) != kGreyPixel;
      EXPECT_EQ(on_line, row.runs_onto_line) << col << "," << row_index;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SameTextCellsTest,
                         ::testing::Values(SameTextCase{"OneByteNumber", "  7 ", false},
                                           SameTextCase{"TwoByteNumber", " 42 ", false},
                                           SameTextCase{"Blank", "    ", false},
                                           SameTextCase{"Free", "FREE", false},
                                           SameTextCase{"FourDigits", "1234", true}),
                         testing::RowName());

// ---- Small cards, the desktop's colours, 2x screens, Shift-JIS, the icon ----

const std::vector<std::vector<std::string>> kThreeByThree = {
    {"  1 ", "  2 ", "  3 "},
    {"  4 ", "FREE", "  6 "},
    {"  7 ", "  8 ", "  9 "},
};

// A window system would keep a window this narrow anyway; here the window
// itself keeps Check within reach.
TEST_F(WindowTest, ACardOfThreeColumnsIsCheckedByClickingCheck) {
  Read(WriteCard("three.txt", kThreeByThree));
  EXPECT_EQ(form_->AskedOuterSize(), QSize(112, 178));
  EXPECT_EQ(form_->OuterWidth(), 180);
  EXPECT_EQ(form_->OuterHeight(), 178);
  EXPECT_EQ(form_->StatusBar1->PanelWidth(0), 90);
  EXPECT_EQ(form_->DrawGrid1->ColCount(), 3);

  form_->Edit1->setText(QStringLiteral("2,9"));
  QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, QPoint(150, 12));  // Check
  EXPECT_EQ(form_->StatusBar1->PanelText(1), "hit      2 9");
  const QImage shown = Shown();
  EXPECT_EQ(CentreOf(shown, 1, 0), kBlackPixel);
  EXPECT_EQ(CentreOf(shown, 2, 2), kBlackPixel);
  EXPECT_EQ(BelowTextOf(shown, 0, 0), kWhitePixel);
  // Three columns, then the grid's background.
  EXPECT_EQ(PixelAt(shown, 2 * 34 + 33, 10), kGreyPixel);
  EXPECT_EQ(PixelAt(shown, 3 * 34 + 10, 10), kWhitePixel);
  EXPECT_EQ(PixelAt(shown, 160, 50), kWhitePixel);
}

// The colour most pixels of `image` have: the background of a text.
QRgb MostCommonColour(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  }
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

double ContrastOfTextIn(const QImage& image) {
  return TextContrast(image, MostCommonColour(image));
}

// The window started on a dark desktop.
class DarkDesktopHolder {
  DarkDesktop dark_;
};
class DarkWindowTest : private DarkDesktopHolder, public WindowTest {};

TEST_F(DarkWindowTest, TextsStayLegibleAndTheCardKeepsItsColours) {
  const QString base = DarkDesktop::Palette().color(QPalette::Base).name();
  EXPECT_EQ(CornerOf(Shown(), 0, 0), base);  // the empty card's one cell

  Read(WriteCard("three.txt", kThreeByThree));
  Check(QStringLiteral("2, 9"));
  const QImage bar = form_->StatusBar1->grab().toImage();
  for (int panel = 0; panel < 2; ++panel) {
    const QRect inside = form_->StatusBar1->PanelRect(panel).adjusted(4, 4, -4, -2);
    EXPECT_GE(ContrastOfTextIn(bar.copy(inside)), 4.5) << "status panel " << panel;
  }
  for (QToolButton* button : {form_->SpeedButton1, form_->SpeedButton2, form_->SpeedButton3}) {
    EXPECT_GE(ContrastOfTextIn(button->grab().toImage()), 4.5) << button->text().toStdString();
  }

  const QImage shown = Shown();
  EXPECT_EQ(PixelAt(shown, 3 * 34 + 10, 10), base);  // the grid's background
  EXPECT_EQ(PixelAt(shown, 2 * 34 + 33, 10), kGreyPixel);
  EXPECT_EQ(CornerOf(shown, 0, 0), kRedPixel);
  EXPECT_EQ(BelowTextOf(shown, 0, 0), kWhitePixel);
  EXPECT_GE(LeftmostInk(shown, 0, 0), 0);  // the number, black on white
  EXPECT_EQ(CentreOf(shown, 1, 0), kBlackPixel);
  EXPECT_EQ(CentreOf(shown, 1, 1), kBlackPixel);  // FREE
}

// Run with QT_SCALE_FACTOR=2; skipped at any other scale.
class WindowAtTwiceTheScaleTest : public WindowTest {
 protected:
  void SetUp() override {
    if (form_->devicePixelRatioF() != 2.0) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
  }
};

TEST_F(WindowAtTwiceTheScaleTest, DiscsAreDrawnAtFullResolutionInTheSameLogicalSizes) {
  Read(WriteCard("five.txt", kFiveByFive));
  EXPECT_EQ(form_->OuterWidth(), 180);
  EXPECT_EQ(form_->OuterHeight(), 246);
  const QImage shown = Shown();
  ASSERT_EQ(shown.size(), QSize(2 * 170, 2 * 170));
  EXPECT_EQ(PixelAt(shown, 2 * 32, 20), kGreyPixel);
  EXPECT_EQ(PixelAt(shown, 2 * 33 + 1, 20), kGreyPixel);

  // Left of the text, cell (0, 0) holds only red and white pixels, and the
  // disc's edge moves by single screen pixels from one row to the next: no
  // picture drawn at 1x and enlarged does that.
  bool edge_steps_by_one_pixel = false;
  int previous_edge = -1;
  for (int y = 2 * 4; y < 2 * 28; ++y) {
    int edge = -1;
    for (int x = 0; x < 2 * 8; ++x) {
      const QString pixel = PixelAt(shown, x, y);
      ASSERT_TRUE(pixel == kRedPixel || pixel == kWhitePixel)
          << x << "," << y << " " << pixel.toStdString();
      if (edge < 0 && pixel == kWhitePixel) edge = x;
    }
    if (y % 2 == 1 && edge != previous_edge) edge_steps_by_one_pixel = true;
    previous_edge = edge;
  }
  EXPECT_TRUE(edge_steps_by_one_pixel);
}

// A cell from a Japanese system, and the same character typed in UTF-8.
struct ShiftJisCase {
  const char* name;
  std::string shift_jis_cell;
  std::string utf8_cell;
};

class ShiftJisCellTest : public WindowTest, public ::testing::WithParamInterface<ShiftJisCase> {};

TEST_P(ShiftJisCellTest, IsDrawnLikeTheSameCharacterFromUtf8AndKeepsItsBytes) {
  Read(WriteCard("shift-jis.txt", {{GetParam().shift_jis_cell}}));
  EXPECT_EQ(the_card.CardCells(0, 0), GetParam().shift_jis_cell);
  const QImage from_shift_jis = Shown().copy(0, 0, 32, 32);
  EXPECT_GE(LeftmostInk(from_shift_jis, 0, 0), 0);

  // The check still compares bytes: the character typed does not hit it.
  Check(QString::fromStdString(GetParam().utf8_cell));
  EXPECT_EQ(the_card.CardCells(0, 0), GetParam().shift_jis_cell);

  Read(WriteCard("utf-8.txt", {{GetParam().utf8_cell}}));
  EXPECT_EQ(Shown().copy(0, 0, 32, 32), from_shift_jis);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ShiftJisCellTest,
    ::testing::Values(ShiftJisCase{"Kanji", " \x8e\xa9 ", " \xe8\x87\xaa"},            // 自
                      ShiftJisCase{"FullWidthDigit", " \x82\x50 ", " \xef\xbc\x91"}),  // １
    testing::RowName());

TEST_F(WindowTest, ShowsTheProgramsOwnIconAndNamesItsDesktopEntry) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.tallumo.Tallumo"));
  // WM_CLASS's class, which the entry names as its StartupWMClass.
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tallumo"));
  const QImage icon = form_->windowIcon().pixmap(QSize(64, 64), 1.0).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(PixelAt(icon, 4, 4), kRedPixel);
  EXPECT_EQ(PixelAt(icon, 32, 32), kWhitePixel);
}

// ---- What a screen reader finds.

// The names of the grid's accessible table, one string per row, each cell's
// name in brackets.
std::vector<std::string> CellNamesOf(QWidget* grid) {
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  std::vector<std::string> rows;
  if (table == nullptr || table->tableInterface() == nullptr) return {"no table"};
  QAccessibleTableInterface* cells = table->tableInterface();
  for (int row = 0; row < cells->rowCount(); ++row) {
    std::string names;
    for (int col = 0; col < cells->columnCount(); ++col) {
      QAccessibleInterface* cell = cells->cellAt(row, col);
      names += "[" + (cell ? cell->text(QAccessible::Name).toStdString() : "none") + "]";
    }
    rows.push_back(names);
  }
  return rows;
}

// The accessible events sent while it lives.
class SentEvents {
 public:
  struct Event {
    QAccessible::Event type;
    QAccessible::Role role;
    int model_change = -1;  // for a table's change
  };
  // Events go out only while accessibility is active, as with a screen
  // reader listening.
  SentEvents() : earlier_(QAccessible::installUpdateHandler(&SentEvents::Note)) {
    QAccessible::setActive(true);
    Sent().clear();
  }
  ~SentEvents() {
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(earlier_);
  }
  SentEvents(const SentEvents&) = delete;
  SentEvents& operator=(const SentEvents&) = delete;

  static std::vector<Event>& Sent() {
    static std::vector<Event> sent;
    return sent;
  }
  static int Count(QAccessible::Event type, QAccessible::Role role, int model_change = -1) {
    return static_cast<int>(std::count_if(Sent().begin(), Sent().end(), [&](const Event& event) {
      return event.type == type && event.role == role && event.model_change == model_change;
    }));
  }

 private:
  static void Note(QAccessibleEvent* event) {
    QAccessibleInterface* about = event->accessibleInterface();
    Event noted{event->type(), about ? about->role() : QAccessible::NoRole};
    if (event->type() == QAccessible::TableModelChanged) {
      noted.model_change = static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType();
    }
    Sent().push_back(noted);
  }

  QAccessible::UpdateHandler earlier_;
};

TEST_F(WindowTest, TheCardIsATableOfCellsNamedByWhatTheyShow) {
  EXPECT_EQ(CellNamesOf(form_->DrawGrid1), (std::vector<std::string>{"[]"}));
  Read(WriteCard("card.txt", kFiveByFive));
  Check(QStringLiteral("7,12,99"));
  EXPECT_EQ(CellNamesOf(form_->DrawGrid1), (std::vector<std::string>{
                                               "[1][2][3][4][5]",
                                               "[6][hit][hit][77][10]",
                                               "[11][13][free][14][15]",
                                               "[16][17][18][19][]",
                                               "[21][22][23][24][hit]",
                                           }));
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(form_->DrawGrid1);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Card"));
  ASSERT_EQ(table->childCount(), 25);
  // Cell (col 3, row 1), as a child and as a table cell, where it is drawn.
  QAccessibleInterface* cell = table->child(1 * 5 + 3);
  EXPECT_EQ(cell, table->tableInterface()->cellAt(1, 3));
  EXPECT_EQ(table->indexOfChild(cell), 1 * 5 + 3);
  EXPECT_EQ(cell->role(), QAccessible::Cell);
  EXPECT_EQ(cell->parent(), table);
  EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
  EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 3);
  const QPoint corner = form_->DrawGrid1->mapToGlobal(QPoint(2 + 3 * 34, 2 + 1 * 34));
  EXPECT_EQ(cell->rect(), QRect(corner, QSize(32, 32)));
  EXPECT_EQ(table->childAt(corner.x() + 16, corner.y() + 16), cell);
}

TEST_F(WindowTest, TheStatusPanelsAreTextsNamedCheckedAndHit) {
  Read(WriteCard("card.txt", kFiveByFive));
  Check(QStringLiteral("7,12,99"));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form_->StatusBar1);
  ASSERT_EQ(bar->childCount(), 2);
  const QString names[] = {QStringLiteral("Checked"), QStringLiteral("Hit")};
  for (int panel = 0; panel < 2; ++panel) {
    QAccessibleInterface* text = bar->child(panel);
    EXPECT_EQ(text->text(QAccessible::Name), names[panel]);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    EXPECT_EQ(bar->indexOfChild(text), panel);
    ASSERT_NE(text->textInterface(), nullptr);
    const QString shown = form_->StatusBar1->ShownText(panel);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), shown);
    EXPECT_EQ(text->text(QAccessible::Description), shown);
  }
}

TEST_F(WindowTest, TheCalledNumbersBoxIsNamed) {
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form_->Edit1)->text(QAccessible::Name),
            QStringLiteral("Called numbers"));
}

TEST_F(WindowTest, CheckAndReadAreAnnouncedThroughTheTable) {
  Read(WriteCard("card.txt", kFiveByFive));
  CellNamesOf(form_->DrawGrid1);  // as a screen reader that has read every cell
  {
    SentEvents events;
    if (!QAccessible::isActive()) {
      // Qt sends no event on a platform without an accessibility bridge,
      // such as offscreen; the end-to-end test hears them through AT-SPI.
      GTEST_SKIP() << "no accessibility bridge on this platform";
    }
    Check(QStringLiteral("7"));
    EXPECT_EQ(events.Count(QAccessible::TableModelChanged, QAccessible::Table,
                           QAccessibleTableModelChangeEvent::DataChanged),
              1);
    EXPECT_EQ(events.Count(QAccessible::NameChanged, QAccessible::Cell), 25);
    EXPECT_EQ(events.Count(QAccessible::TextUpdated, QAccessible::StaticText), 2);
  }
  {
    SentEvents events;
    Read(WriteCard("three.txt", kThreeByThree));
    EXPECT_EQ(events.Count(QAccessible::TableModelChanged, QAccessible::Table,
                           QAccessibleTableModelChangeEvent::ModelReset),
              1);
  }
}

TEST_F(WindowTest, ACardOfAnotherSizeIsATableOfItsSize) {
  Read(WriteCard("card.txt", kFiveByFive));
  CellNamesOf(form_->DrawGrid1);  // every cell of the old card asked for
  Read(WriteCard("three.txt", kThreeByThree));
  EXPECT_EQ(CellNamesOf(form_->DrawGrid1),
            (std::vector<std::string>{"[1][2][3]", "[4][free][6]", "[7][8][9]"}));
}

TEST(WindowStateTest, Form1IsClearedWhenItsWindowGoes) {
  auto form = static_cast<Application*>(QCoreApplication::instance())->CreateForm(Form1);
  EXPECT_EQ(Form1, form.get());
  form.reset();
  EXPECT_EQ(Form1, nullptr);
}

}  // namespace
}  // namespace tallumo
