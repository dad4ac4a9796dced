// The caller's windows on Qt's offscreen platform, judged by the pixels
// they draw: the board with its lit balls, the big screen at 1920 x 1080 in
// light and dark palettes, the last ball, and the claimed card; and the
// control window driven by its keys.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "caller/core/game.h"
#include "caller/window/board_view.h"
#include "caller/window/board_window.h"
#include "caller/window/caller_window.h"
#include "caller/window/card_views.h"
#include "card/card_file.h"
#include "tests/qt_test_support.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::ContrastRatio;
using testing::DarkDesktop;
using testing::TempDir;

QImage Grabbed(QWidget& widget) {
  QApplication::processEvents();
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The height of what is drawn in `rect` that stands out from `background`:
// from the first to the last row with a pixel of contrast above 3.
int InkHeight(const QImage& image, const QRect& rect, QRgb background) {
  int top = -1;
  int bottom = -1;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (ContrastRatio(image.pixel(x, y), background) > 3.0) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

// A point of a board cell's disc that its number leaves alone: above the
// digits, inside the disc.
QPoint DiscPoint(const QRectF& cell) {
  return QPointF(cell.center().x(), cell.top() + cell.height() * 0.08).toPoint();
}

TEST(BoardViewTest, CalledBallsAreLitAndTheOthersAreNot) {
  BoardView board(nullptr, BingoKind::k75);
  board.resize(800, 300);
  board.SetCalled({7, 75, 31});
  const QImage image = Grabbed(board);
  const QRgb lit = board.palette().color(QPalette::Highlight).rgb();
  const QRgb base = board.palette().color(QPalette::Base).rgb();
  const auto disc = [&](int ball) { return image.pixel(DiscPoint(board.BallRect(ball))); };
  for (const int ball : {7, 31, 75}) EXPECT_EQ(disc(ball), lit) << ball;
  for (const int ball : {1, 8, 30, 74}) EXPECT_EQ(disc(ball), base) << ball;
  // 75-ball: five rows B I N G O of 15, a letter column first.
  EXPECT_EQ(board.Rows(), 5);
  EXPECT_EQ(board.BallRect(16).left(), board.BallRect(1).left());
  EXPECT_GT(board.BallRect(16).top(), board.BallRect(15).top());
  EXPECT_EQ(board.BallRect(15).right(), board.width());
  EXPECT_GT(board.BallRect(1).left(), 0);
}

struct BigScreenCase {
  const char* name;
  BingoKind kind;
  bool dark;
};

class BigScreenTest : public ::testing::TestWithParam<BigScreenCase> {};

TEST_P(BigScreenTest, IsLegibleAcrossTheHall) {
  std::optional<DarkDesktop> dark;
  if (GetParam().dark) dark.emplace();
  BoardWindow board;
  board.resize(1920, 1080);
  board.show();
  GameView view;
  view.kind = GetParam().kind;
  const int last = BallCount(view.kind);
  view.calls = {3, last};
  view.last_ball = QString::fromStdString(BallName(view.kind, last));
  view.count = QStringLiteral("ball 2 of %1").arg(last);
  view.stage = QStringLiteral("Stage 1 of 1: line");
  view.pattern = PatternCard(5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  board.Show(view);
  QApplication::processEvents();  // the layout the Show() asked for
  const QImage image = Grabbed(board);
  ASSERT_EQ(image.size(), QSize(1920, 1080));
  const QRgb base = board.palette().color(QPalette::Base).rgb();

  QLabel& ball = board.LastBall();
  const QRect ball_rect(ball.mapTo(&board, QPoint(0, 0)), ball.size());
  EXPECT_GE(InkHeight(image, ball_rect, base), 300) << "the last ball";
  EXPECT_GT(testing::TextContrast(image.copy(ball_rect), base), 7.0);

  BoardView& numbers = board.Board();
  const QPoint at = numbers.mapTo(&board, QPoint(0, 0));
  for (const int number : {1, 3, last}) {
    const QRect cell = numbers.BallRect(number).toRect().translated(at);
    const QRgb behind = number == 1 ? base : numbers.palette().color(QPalette::Highlight).rgb();
    EXPECT_GE(InkHeight(image, cell.adjusted(8, 2, -8, -2), behind), 48) << number;
    EXPECT_GT(testing::TextContrast(image.copy(cell.adjusted(8, 8, -8, -8)), behind), 4.5)
        << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BigScreenTest,
                         ::testing::Values(BigScreenCase{"light_75", BingoKind::k75, false},
                                           BigScreenCase{"dark_75", BingoKind::k75, true},
                                           BigScreenCase{"light_80", BingoKind::k80, false},
                                           BigScreenCase{"dark_90", BingoKind::k90, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class ControlWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<CallerWindow> Window(Draw draw) {
    GameSetup setup;
    setup.draw = draw;
    auto window = std::make_unique<CallerWindow>(
        dir_.File("game.txt"), dir_.File("seeds"),
        Game::Start(dir_.File("game.txt"), setup, dir_.File("seeds")), setup);
    window->resize(1000, 800);
    window->show();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    return window;
  }

  template <typename T>
  static T* Named(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
  }

  TempDir dir_;
};

TEST_F(ControlWindowTest, TypedBallShowsLargeAndCtrlZInTheFieldTakesItBack) {
  const auto window = Window(Draw::kTyped);
  auto* field = Named<QLineEdit>(*window, "Ball");
  ASSERT_NE(field, nullptr);
  field->setFocus();
  auto* last = Named<QLabel>(*window, "Last ball");
  const QImage before = Grabbed(*last);
  QTest::keyClicks(field, QStringLiteral("b7"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(last->text(), QStringLiteral("B 7"));
  EXPECT_EQ(last->accessibleDescription(), QStringLiteral("B 7"));
  EXPECT_EQ(Named<QLabel>(*window, "Count")->text(), QStringLiteral("ball 1 of 75"));
  const QImage after = Grabbed(*last);
  const QRgb behind = after.pixel(1, 1);
  EXPECT_GT(InkHeight(after, after.rect(), behind), last->height() / 3);
  EXPECT_EQ(InkHeight(before, before.rect(), before.pixel(1, 1)), 0);

  QTest::keyClicks(field, QStringLiteral("N7"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(Named<QLabel>(*window, "Message")->text().contains(QStringLiteral("column B")));
  EXPECT_EQ(Named<QLabel>(*window, "Calls")->text(), QStringLiteral("7"));

  field->clear();
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Named<QLabel>(*window, "Calls")->text(), QString());
  EXPECT_EQ(Named<QLabel>(*window, "Count")->text(), QStringLiteral("ball 0 of 75"));
  BoardView& board = window->Board().Board();
  EXPECT_EQ(Grabbed(board).pixel(DiscPoint(board.BallRect(7))),
            board.palette().color(QPalette::Base).rgb());
}

// A screen added later (a phone's page) is told what this window is told:
// each outcome, refusals too, with the game as it stands after it.
TEST_F(ControlWindowTest, ASubscriberIsGivenEveryOutcomeWithTheGameAfterIt) {
  const auto window = Window(Draw::kTyped);
  std::vector<std::pair<Outcome::Action, std::size_t>> seen;
  std::vector<bool> refused;
  window->Subscribe([&](const Game& game, const Outcome& outcome) {
    seen.emplace_back(outcome.action, game.Calls().size());
    refused.push_back(outcome.refusal.has_value());
  });
  auto* field = Named<QLineEdit>(*window, "Ball");
  for (const char* typed : {"7", "7", "23"}) {
    field->setText(QString::fromLatin1(typed));
    window->BallEntered();
  }
  window->UndoClicked();
  window->EndClicked();
  using Action = Outcome::Action;
  EXPECT_EQ(seen, (std::vector<std::pair<Action, std::size_t>>{{Action::kCall, 1},
                                                               {Action::kCall, 1},
                                                               {Action::kCall, 2},
                                                               {Action::kUndo, 1},
                                                               {Action::kEnd, 1}}));
  EXPECT_EQ(refused, (std::vector<bool>{false, true, false, false, false}));
}

TEST_F(ControlWindowTest, SpaceCallsTheNextBallUnlessTheFocusIsInAField) {
  const auto window = Window(Draw::kRandom);
  auto* call = Named<QPushButton>(*window, "Call");
  ASSERT_NE(call, nullptr);
  call->setFocus();
  QTest::keyClick(call, Qt::Key_Space);
  EXPECT_EQ(Named<QLabel>(*window, "Count")->text(), QStringLiteral("ball 1 of 75"));
  auto* claim = Named<QLineEdit>(*window, "Claim");
  claim->setFocus();
  QTest::keyClick(claim, Qt::Key_Space);
  EXPECT_EQ(Named<QLabel>(*window, "Count")->text(), QStringLiteral("ball 1 of 75"));
  EXPECT_EQ(claim->text(), QStringLiteral(" "));
  EXPECT_TRUE(
      Named<QLabel>(*window, "Commitment")->text().startsWith(QStringLiteral("commitment ")));
}

// The lines a list holds, as a screen reader gets them: its accessible
// children, one a row.
std::vector<QString> ReadOut(QListView* list) {
  std::vector<QString> rows;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
  if (accessible == nullptr) return rows;
  for (int i = 0; i < accessible->childCount(); ++i) {
    rows.push_back(accessible->child(i)->text(QAccessible::Name));
  }
  return rows;
}

// A hall of 129 cards alike but for their serials: 1 and 2 make every one
// of them one ball from its line, 3 makes every one a winner.
class CompleteListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("cards"));
    for (int i = 1; i <= kCards; ++i) {
      char serial[8];
      std::snprintf(serial, sizeof serial, "%04d", i);
      std::string text = std::string("card ") + serial + "\r\n" + BorderLine(3) + "\r\n";
      for (const char* row : {"|   1|   2|   3|", "|   4|   5|   6|", "|   7|   8|   9|"}) {
        text += std::string(row) + "\r\n" + BorderLine(3) + "\r\n";
      }
      testing::WriteBytes(dir_.File(std::string("cards/") + serial + ".txt"), text);
    }
    setup_.draw = Draw::kTyped;
    setup_.cards = dir_.File("cards");
  }

  std::unique_ptr<CallerWindow> Window(Game game) {
    auto window = std::make_unique<CallerWindow>(dir_.File("game.txt"), dir_.File("seeds"),
                                                 std::move(game), setup_);
    window->resize(1000, 800);
    window->show();
    QApplication::processEvents();
    return window;
  }

  static constexpr int kCards = 129;
  TempDir dir_;
  GameSetup setup_;
};

TEST_F(CompleteListsTest, EveryWinnerAndCardOneToGoIsListedAndReadOutAfterAResume) {
  {
    Game game = Game::Start(dir_.File("game.txt"), setup_, dir_.File("seeds"));
    const auto window = Window(std::move(game));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("Ball"));
    for (const char* ball : {"1", "2"}) {
      field->setText(QString::fromLatin1(ball));
      window->BallEntered();
    }
    const std::vector<QString> one_to_go =
        ReadOut(window->findChild<QListView*>(QStringLiteral("One to go")));
    ASSERT_EQ(one_to_go.size(), static_cast<std::size_t>(kCards));
    EXPECT_EQ(one_to_go.front(), QStringLiteral("0001  needs B 3"));
    EXPECT_EQ(one_to_go.back(), QStringLiteral("0129  needs B 3"));
    field->setText(QStringLiteral("3"));
    window->BallEntered();
    EXPECT_TRUE(ReadOut(window->findChild<QListView*>(QStringLiteral("One to go"))).empty());
    EXPECT_EQ(ReadOut(window->findChild<QListView*>(QStringLiteral("Winners"))).size(),
              static_cast<std::size_t>(kCards));
  }
  // Started again: the whole list, in winning order, and the last row can
  // be scrolled to and drawn.
  const auto window = Window(Game::Resume(dir_.File("game.txt"), dir_.File("seeds")));
  auto* winners = window->findChild<QListView*>(QStringLiteral("Winners"));
  ASSERT_NE(winners, nullptr);
  EXPECT_EQ(winners->accessibleName(), QStringLiteral("Winners"));
  const std::vector<QString> rows = ReadOut(winners);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCards));
  for (int i = 0; i < kCards; ++i) {
    EXPECT_EQ(rows[static_cast<std::size_t>(i)],
              QStringLiteral("%1  ball 3 (B 3)").arg(i + 1, 4, 10, QLatin1Char('0')));
  }
  const QModelIndex last = winners->model()->index(kCards - 1, 0);
  EXPECT_FALSE(winners->viewport()->rect().contains(winners->visualRect(last)));
  winners->scrollToBottom();
  QApplication::processEvents();
  const QRect drawn = winners->visualRect(last);
  EXPECT_TRUE(winners->viewport()->rect().contains(drawn));
  // The row's text is drawn there: ink on the list's base.
  const QImage image = winners->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb base = winners->palette().color(QPalette::Base).rgb();
  EXPECT_GT(InkHeight(image, drawn, base), drawn.height() / 3);

  // An undo takes the call's winners off the list; the cards are one to go
  // again.
  window->UndoClicked();
  EXPECT_TRUE(ReadOut(winners).empty());
  EXPECT_EQ(ReadOut(window->findChild<QListView*>(QStringLiteral("One to go"))).size(),
            static_cast<std::size_t>(kCards));
  window->Board().close();
}

TEST(SetUpPaneTest, StartsTheGameItSetsUp) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  CallerWindow window(path, dir.File("seeds"), std::nullopt, GameSetup{});
  window.show();
  QApplication::processEvents();
  auto* call = window.findChild<QPushButton*>(QStringLiteral("Call"));
  EXPECT_FALSE(call->isVisible());
  auto* stages = window.findChild<QLineEdit*>(QStringLiteral("Stages"));
  EXPECT_EQ(stages->text(), QStringLiteral("line"));
  stages->setText(QStringLiteral("two-lines, blackout"));
  auto* kind = window.findChild<QComboBox*>();
  ASSERT_NE(kind, nullptr);
  kind->setCurrentIndex(1);  // 80
  window.StartFromSetUp();
  const ReadGame read = ReadGameFile(path);
  EXPECT_EQ(read.record.kind, BingoKind::k80);
  EXPECT_EQ(read.record.stages, (std::vector<std::string>{"two-lines", "blackout"}));
  EXPECT_EQ(read.record.draw, Draw::kRandom);
  EXPECT_TRUE(call->isVisible());
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Stage"))->text(),
            QStringLiteral("Stage 1 of 2: two-lines"));
  window.Board().close();
}

TEST(SetUpPaneTest, APatternThatCannotBeReadMakesNoGameFile) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  CallerWindow window(path, dir.File("seeds"), std::nullopt, GameSetup{});
  window.findChild<QLineEdit*>(QStringLiteral("Stages"))->setText(QStringLiteral("no-such"));
  window.StartFromSetUp();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("Message"))->text().isEmpty());
}

TEST(NextGameTest, EndsTheGameAndStartsTheNextAsThePaneSetsItUp) {
  TempDir dir;
  const std::string path = dir.File("friday.txt");
  GameSetup setup;
  setup.stages = {"line", "blackout"};
  CallerWindow window(path, dir.File("seeds"), Game::Start(path, setup, dir.File("seeds")), setup);
  window.show();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  for (int i = 0; i < 4; ++i) window.CallClicked();
  auto* last_five = window.findChild<QLabel*>(QStringLiteral("Last five"));
  EXPECT_EQ(last_five->text().count(QLatin1Char(',')), 3);
  // The pane holds the game's own set-up; the host changes the stages.
  auto* stages = window.findChild<QLineEdit*>(QStringLiteral("Next stages"));
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->text(), QStringLiteral("line, blackout"));
  EXPECT_EQ(stages->accessibleName(), QStringLiteral("Next stages"));
  stages->setText(QStringLiteral("corners"));
  auto* next = window.findChild<QPushButton*>(QStringLiteral("Next game"));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->accessibleName(), QStringLiteral("Next game"));
  // Ctrl+G is the button's key.
  auto* call = window.findChild<QPushButton*>(QStringLiteral("Call"));
  call->setFocus();
  QTest::keyClick(call, Qt::Key_G, Qt::ControlModifier);
  QApplication::processEvents();

  // The first game ended with its seed shown, the second is on.
  const GameRecord first = ReadGameFile(path).record;
  EXPECT_TRUE(first.ended);
  EXPECT_FALSE(first.seed.empty());
  const GameRecord second = ReadGameFile(dir.File("friday.2.txt")).record;
  EXPECT_EQ(second.stages, std::vector<std::string>{"corners"});
  EXPECT_TRUE(second.Calls().empty());
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Stage"))->text(),
            QStringLiteral("Stage 1 of 1: corners"));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Count"))->text(),
            QStringLiteral("ball 0 of 75"));
  EXPECT_TRUE(last_five->text().isEmpty());
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Commitment"))->text(),
            QStringLiteral("commitment ") + QString::fromStdString(second.commitment));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Game"))->text(),
            QStringLiteral("Game 2 of the night"));
  auto* night = window.findChild<QListWidget*>(QStringLiteral("Night"));
  ASSERT_NE(night, nullptr);
  ASSERT_EQ(night->count(), 1);
  EXPECT_EQ(night->item(0)->text(),
            QStringLiteral("Game 1: line, blackout; winners none; 4 calls"));
  EXPECT_TRUE(call->isEnabled());
  window.CallClicked();
  EXPECT_EQ(ReadGameFile(dir.File("friday.2.txt")).record.Calls().size(), 1U);
  // The next game's pane now holds this game's set-up.
  EXPECT_EQ(stages->text(), QStringLiteral("corners"));
  window.NextGameClicked();
  EXPECT_TRUE(std::filesystem::exists(dir.File("friday.3.txt")));
  EXPECT_EQ(night->count(), 2);
  window.Board().close();
}

}  // namespace
}  // namespace tallumo::caller
