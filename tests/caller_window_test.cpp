// The caller's windows on Qt's offscreen platform, judged by the pixels
// they draw: the board with its lit balls, the big screen at 1920 x 1080 in
// light and dark palettes, the last ball, and the claimed card; and the
// control window driven by its keys.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QHostAddress>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "caller/core/game.h"
#include "caller/window/board_view.h"
#include "caller/window/board_window.h"
#include "caller/window/caller_window.h"
#include "caller/window/card_views.h"
#include "card/card_file.h"
#include "game/pattern.h"
#include "tests/modal_answerers.h"
#include "tests/qt_test_support.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::DarkDesktop;
using testing::Grabbed;
using testing::InkHeight;
using testing::TempDir;

// A point of a board cell's disc that its number leaves alone: above the
// digits, inside the disc.
QPoint DiscPoint(const QRectF& cell) {
  // Takes the cell's horizontal centre, 8% of its height below its top. For a cell 50 high with
  // its top at 100, that is y = 104, inside the disc but clear of the digits.
  return QPointF(cell.center().x(), cell.top() + cell.height() * 0.08).toPoint();
}

TEST(BoardViewTest, CalledBallsAreLitAndTheOthersAreNot) {
  // A 75-ball board at 800 x 300, with balls 7, 75 and 31 called in no particular order.
  BoardView board(nullptr, BingoKind::k75);
  board.resize(800, 300);
  board.SetCalled({7, 75, 31});
  const QImage image = Grabbed(board);
  // A called disc is filled with the palette's Highlight colour and an uncalled one with Base, so
  // the test compares exact pixels against both.
  const QRgb lit = board.palette().color(QPalette::Highlight).rgb();
  const QRgb base = board.palette().color(QPalette::Base).rgb();
  const auto disc = [&](int ball) { return image.pixel(DiscPoint(board.BallRect(ball))); };
  for (const int ball : {7, 31, 75}) EXPECT_EQ(disc(ball), lit) << ball;
  // Ball 1, the balls next to 7, 31 and 75, and 74 must stay unlit, showing that only the called
  // balls are lit.
  for (const int ball : {1, 8, 30, 74}) EXPECT_EQ(disc(ball), base) << ball;
  // 75-ball: five rows B I N G O of 15, a letter column first.
  EXPECT_EQ(board.Rows(), 5);
  // Ball 16 starts the second row, right under ball 1.
  EXPECT_EQ(board.BallRect(16).left(), board.BallRect(1).left());
  EXPECT_GT(board.BallRect(16).top(), board.BallRect(15).top());
  // The fifteenth ball's cell reaches the widget's right edge, and ball 1 starts to the right of x
  // = 0, where the letter column is.
  EXPECT_EQ(board.BallRect(15).right(), board.width());
  EXPECT_GT(board.BallRect(1).left(), 0);
}

// name becomes the test's suffix; kind is the ball game; dark asks for a dark desktop palette.
struct BigScreenCase {
  const char* name;
  BingoKind kind;
  bool dark;
};

class BigScreenTest : public ::testing::TestWithParam<BigScreenCase> {};

TEST_P(BigScreenTest, IsLegibleAcrossTheHall) {
  // Held for the whole test in dark rows only, so the window and its grab both happen under the
  // dark palette.
  std::optional<DarkDesktop> dark;
  if (GetParam().dark) dark.emplace();
  BoardWindow board;
  board.resize(1920, 1080);
  board.show();
  GameView view;
  view.kind = GetParam().kind;
  // The highest ball of the kind, which is lit together with 3. Ball 1 stays uncalled, so the test
  // measures both a lit cell and a plain one.
  const int last = BallCount(view.kind);
  view.calls = {3, last};
  view.last_ball = QString::fromStdString(BallName(view.kind, last));
  view.count = QStringLiteral("ball 2 of %1").arg(last);
  view.stage = QStringLiteral("Stage 1 of 1: line");
  view.card_size = 5;
  // A diagonal of five cells on a 5-wide card, the stage's pattern as shown.
  view.pattern = {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}};
  board.Show(view);
  QApplication::processEvents();  // the layout the Show() asked for
  const QImage image = Grabbed(board);
  ASSERT_EQ(image.size(), QSize(1920, 1080));
  const QRgb base = board.palette().color(QPalette::Base).rgb();

  QLabel& ball = board.LastBall();
  const QRect ball_rect(ball.mapTo(&board, QPoint(0, 0)), ball.size());
  // The last ball's digits must stand at least 300 pixels high on the 1080-high screen, measured
  // as ink against the Base colour.
  EXPECT_GE(InkHeight(image, ball_rect, base), 300) << "the last ball";
  // The contrast of the last ball's text against Base must exceed 7.0.
  EXPECT_GT(testing::TextContrast(image.copy(ball_rect), base), 7.0);

  BoardView& numbers = board.Board();
  const QPoint at = numbers.mapTo(&board, QPoint(0, 0));
  for (const int number : {1, 3, last}) {
    const QRect cell = numbers.BallRect(number).toRect().translated(at);
    // Ball 1 is uncalled and sits on Base; balls 3 and the last are called and sit on Highlight,
    // so each is measured against its own background.
    const QRgb behind = number == 1 ? base : numbers.palette().color(QPalette::Highlight).rgb();
    // The cell is inset 8 pixels at the sides and 2 at top and bottom for the height of the ink,
    // and 8 on every side for its contrast.
    EXPECT_GE(InkHeight(image, cell.adjusted(8, 2, -8, -2), behind), 48) << number;
    EXPECT_GT(testing::TextContrast(image.copy(cell.adjusted(8, 8, -8, -8)), behind), 4.5)
        << number;
  }
}

// Covers 75, 80 and 90 balls, with light and dark palettes both tried on the 75-ball board.
INSTANTIATE_TEST_SUITE_P(Table, BigScreenTest,
                         ::testing::Values(BigScreenCase{"light_75", BingoKind::k75, false},
                                           BigScreenCase{"dark_75", BingoKind::k75, true},
                                           BigScreenCase{"light_80", BingoKind::k80, false},
                                           BigScreenCase{"dark_90", BingoKind::k90, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class ControlWindowTest : public ::testing::Test {
 protected:
  // Builds a window over a freshly started game at game.txt. It makes the window active and runs
  // pending events, so QTest key clicks reach the focused widget.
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
  // Grabbed before any call, so the empty label can be shown to carry no ink at all.
  const QImage before = Grabbed(*last);
  // Typed in lower case and without a space, "b7" is still taken and shown as "B 7".
  QTest::keyClicks(field, QStringLiteral("b7"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(last->text(), QStringLiteral("B 7"));
  EXPECT_EQ(last->accessibleDescription(), QStringLiteral("B 7"));
  EXPECT_EQ(Named<QLabel>(*window, "Count")->text(), QStringLiteral("ball 1 of 75"));
  const QImage after = Grabbed(*last);
  // The corner pixel is taken as the label's background, and ink is measured against it.
  const QRgb behind = after.pixel(1, 1);
  // The ball's text must stand more than a third of the label's height.
  EXPECT_GT(InkHeight(after, after.rect(), behind), last->height() / 3);
  EXPECT_EQ(InkHeight(before, before.rect(), before.pixel(1, 1)), 0);

  // 7 belongs to column B, so "N7" is refused with a message naming column B, and the list of
  // calls stays "7".
  QTest::keyClicks(field, QStringLiteral("N7"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(Named<QLabel>(*window, "Message")->text().contains(QStringLiteral("column B")));
  EXPECT_EQ(Named<QLabel>(*window, "Calls")->text(), QStringLiteral("7"));

  // The field is emptied, and Ctrl+Z pressed in it then takes back the last call.
  field->clear();
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Named<QLabel>(*window, "Calls")->text(), QString());
  EXPECT_EQ(Named<QLabel>(*window, "Count")->text(), QStringLiteral("No ball yet"));
  // The board window's own Count label follows the undo as well as the control window's.
  EXPECT_EQ(Named<QLabel>(window->Board(), "Count")->text(), QStringLiteral("No ball yet"));
  BoardView& board = window->Board().Board();
  // Ball 7's disc is back to the Base colour on the big board.
  EXPECT_EQ(Grabbed(board).pixel(DiscPoint(board.BallRect(7))),
            board.palette().color(QPalette::Base).rgb());
}

// A screen added later (a phone's page) is told what this window is told:
// each outcome, refusals too, with the game as it stands after it.
TEST_F(ControlWindowTest, ASubscriberIsGivenEveryOutcomeWithTheGameAfterIt) {
  const auto window = Window(Draw::kTyped);
  std::vector<std::pair<Outcome::Action, std::size_t>> seen;
  std::vector<bool> refused;
  // The subscriber gets the game as it stands after each outcome, and records the action, the call
  // count and whether it was refused.
  window->Subscribe([&](const Game& game, const Outcome& outcome) {
    seen.emplace_back(outcome.action, game.Calls().size());
    refused.push_back(outcome.refusal.has_value());
  });
  auto* field = Named<QLineEdit>(*window, "Ball");
  // The second "7" repeats a call and is refused, and the count stays at 1.
  for (const char* typed : {"7", "7", "23"}) {
    field->setText(QString::fromLatin1(typed));
    window->BallEntered();
  }
  window->UndoClicked();
  {
    // The answerer clicks "End game" in the confirmation box that EndClicked opens; its scope ends
    // before the checks.
    const auto host = testing::ButtonAnswerer::Clicking(QStringLiteral("End game"));
    window->EndClicked();
  }
  using Action = Outcome::Action;
  EXPECT_EQ(seen, (std::vector<std::pair<Action, std::size_t>>{{Action::kCall, 1},
                                                               {Action::kCall, 1},
                                                               {Action::kCall, 2},
                                                               {Action::kUndo, 1},
                                                               {Action::kEnd, 1}}));
  EXPECT_EQ(refused, (std::vector<bool>{false, true, false, false, false}));
}

// Space on the focused Call button calls a ball; space in the Claim field is typed as text and
// calls nothing.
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
  // A game that has not ended shows its commitment, not its seed.
  EXPECT_TRUE(
      Named<QLabel>(*window, "Commitment")->text().startsWith(QStringLiteral("commitment ")));
}

// End game, Next game and closing the window during a game ask first:
// only the action's own button does it; "Keep the game" is the default,
// and Escape and Enter keep it too.
enum class Asked { kEnd, kClose, kNextGame };
struct ConfirmCase {
  const char* name;
  Asked asked;
  // The name of the button the answerer clicks; when it is null, the answerer presses key instead.
  const char* button;  // clicked; none: `key` pressed
  Qt::Key key;
  // Whether the answer should carry out the action rather than keep the game.
  bool acts;
};

class ConfirmTest : public ControlWindowTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmTest, TheGameGoesOnUnlessTheHostChoseTheAction) {
  const ConfirmCase& c = GetParam();
  const auto window = Window(Draw::kRandom);
  // One call first, so there is a game in progress for the confirmation to protect.
  window->CallClicked();
  std::vector<testing::ButtonAnswerer::Seen> seen;
  {
    const auto host = c.button != nullptr
                          ? testing::ButtonAnswerer::Clicking(QString::fromLatin1(c.button))
                          : testing::ButtonAnswerer::Pressing(c.key);
    switch (c.asked) {
      case Asked::kEnd:
        window->EndClicked();
        break;
      case Asked::kClose:
        window->close();
        break;
      case Asked::kNextGame:
        window->NextGameClicked();
        break;
    }
    // The boxes are read while the answerer is still in scope.
    seen = host.SeenBoxes();
  }
  // Exactly one box was shown for the action.
  ASSERT_EQ(seen.size(), 1u);
  const QString action = c.asked == Asked::kClose ? QStringLiteral("Close")
                         : c.asked == Asked::kEnd ? QStringLiteral("End game")
                                                  : QStringLiteral("Next game");
  // Both lists are sorted, so the check is on which buttons there are, not their order.
  QStringList buttons = seen[0].buttons;
  buttons.sort();
  QStringList expected{action, QStringLiteral("Keep the game")};
  expected.sort();
  EXPECT_EQ(buttons, expected);
  EXPECT_EQ(seen[0].default_button, QStringLiteral("Keep the game"));
  const ReadGame read = ReadGameFile(dir_.File("game.txt"));
  // The file keeps its one call whatever the answer.
  EXPECT_EQ(read.record.Calls().size(), 1u);
  // Closing hides the window only when accepted, and it never writes an end into the file.
  if (c.asked == Asked::kClose) {
    EXPECT_EQ(window->isVisible(), !c.acts);
    EXPECT_FALSE(read.record.ended);
    return;
  }
  // End game and Next game end the game in its file exactly when the host accepted.
  EXPECT_EQ(read.record.ended, c.acts);
  if (c.asked == Asked::kNextGame) {
    // Taken, the next game is on in a file of its own; kept, there is none.
    EXPECT_EQ(std::filesystem::exists(dir_.File("game.2.txt")), c.acts);
    EXPECT_EQ(Named<QLabel>(*window, "Count")->text(),
              c.acts ? QStringLiteral("No ball yet") : QStringLiteral("ball 1 of 75"));
    return;
  }
  auto* proof = Named<QLabel>(*window, "Commitment");
  // Once the game has ended, the label shows the seed in place of the commitment, and Call is
  // turned off.
  EXPECT_EQ(proof->text().startsWith(QStringLiteral("seed ")), c.acts)
      << proof->text().toStdString();
  EXPECT_EQ(Named<QPushButton>(*window, "Call")->isEnabled(), !c.acts);
  if (!c.acts) return;
  // Once ended, closing asks nothing.
  const auto host = testing::ButtonAnswerer::Pressing(Qt::Key_Escape);
  window->close();
  EXPECT_TRUE(host.SeenBoxes().empty());
  EXPECT_FALSE(window->isVisible());
}

// One row for each action and answer: the action's own button, "Keep the game", Escape, and, for
// End game, Enter.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfirmTest,
    ::testing::Values(
        ConfirmCase{"end", Asked::kEnd, "End game", Qt::Key_unknown, true},
        ConfirmCase{"end_kept", Asked::kEnd, "Keep the game", Qt::Key_unknown, false},
        ConfirmCase{"end_escape", Asked::kEnd, nullptr, Qt::Key_Escape, false},
        ConfirmCase{"end_enter", Asked::kEnd, nullptr, Qt::Key_Return, false},
        ConfirmCase{"close", Asked::kClose, "Close", Qt::Key_unknown, true},
        ConfirmCase{"close_kept", Asked::kClose, "Keep the game", Qt::Key_unknown, false},
        ConfirmCase{"close_escape", Asked::kClose, nullptr, Qt::Key_Escape, false},
        ConfirmCase{"next_game", Asked::kNextGame, "Next game", Qt::Key_unknown, true},
        ConfirmCase{"next_game_kept", Asked::kNextGame, "Keep the game", Qt::Key_unknown, false},
        ConfirmCase{"next_game_escape", Asked::kNextGame, nullptr, Qt::Key_Escape, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines a list holds, as a screen reader gets them: its accessible
// children, one a row.
std::vector<QString> ReadOut(QListView* list) {
  // Reads each accessible child's Name, in child order. A list with no accessible interface gives
  // an empty list.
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
  // Writes 129 cards named by zero-padded serials, so 7 gives "0007" in cards/0007.txt. Each card
  // is a 3-by-3 grid of 1 to 9 between border lines.
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("cards"));
    for (int i = 1; i <= kCards; ++i) {
      // Eight bytes hold the four digits "%04d" gives for 1 to 129, plus the terminating null.
      char serial[8];
      std::snprintf(serial, sizeof serial, "%04d", i);
      std::string text = std::string("card ") + serial + "\r\n" + BorderLine(3) + "\r\n";
      for (const char* row : {"|   1|   2|   3|", "|   4|   5|   6|", "|   7|   8|   9|"}) {
        text += std::string(row) + "\r\n" + BorderLine(3) + "\r\n";
      }
      testing::WriteBytes(dir_.File(std::string("cards/") + serial + ".txt"), text);
    }
    // A typed draw, so each test calls the balls it needs.
    setup_.draw = Draw::kTyped;
    setup_.cards = dir_.File("cards");
  }

  // Takes over the given game, whether just started or resumed, and shows the window with its
  // layout settled.
  std::unique_ptr<CallerWindow> Window(Game game) {
    auto window = std::make_unique<CallerWindow>(dir_.File("game.txt"), dir_.File("seeds"),
                                                 std::move(game), setup_);
    window->resize(1000, 800);
    window->show();
    QApplication::processEvents();
    return window;
  }

  // "Winners: N", the heading over the list.
  static QString WinnersHeading(const CallerWindow& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (label->text().startsWith(QStringLiteral("Winners: "))) return label->text();
    }
    return {};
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
    // After 1 and 2, every card is one ball from its top row, and each row reads "<serial>  needs
    // B 3".
    for (const char* ball : {"1", "2"}) {
      field->setText(QString::fromLatin1(ball));
      window->BallEntered();
    }
    const std::vector<QString> one_to_go =
        ReadOut(window->findChild<QListView*>(QStringLiteral("One to go")));
    ASSERT_EQ(one_to_go.size(), static_cast<std::size_t>(kCards));
    EXPECT_EQ(one_to_go.front(), QStringLiteral("0001  needs B 3"));
    EXPECT_EQ(one_to_go.back(), QStringLiteral("0129  needs B 3"));
    // Ball 3 completes the line on every card, so they all move from "One to go" to "Winners".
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
    // i = 0 gives "0001  ball 3 (B 3)": the serial padded to four digits, then the winning ball as
    // number and name.
    EXPECT_EQ(rows[static_cast<std::size_t>(i)],
              QStringLiteral("%1  ball 3 (B 3)").arg(i + 1, 4, 10, QLatin1Char('0')));
  }
  const QModelIndex last = winners->model()->index(kCards - 1, 0);
  // At this window size the last row starts out of view, so scrolling down is needed to reach it.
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

// A game of two stages: after Next stage the line's winners stay under
// "Stage 1: line", the blackout's come under "Stage 2: blackout", and the
// count is of both; so again after a resume.
TEST_F(CompleteListsTest, EachStagesWinnersStayUnderItsStage) {
  // Two stages, so the Winners list gets a heading row for each stage.
  setup_.stages = {"line", "blackout"};
  std::vector<QString> rows;
  {
    const auto window = Window(Game::Start(dir_.File("game.txt"), setup_, dir_.File("seeds")));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("Ball"));
    const auto call = [&](int ball) {
      field->setText(QString::number(ball));
      window->BallEntered();
    };
    // Balls 1 to 3 win the line for all cards, and Next stage then adds the blackout's heading.
    for (const int ball : {1, 2, 3}) call(ball);
    window->NextStageClicked();
    auto* winners = window->findChild<QListView*>(QStringLiteral("Winners"));
    rows = ReadOut(winners);
    // One heading, 129 winners and the next stage's heading. rows[kCards] is therefore the last
    // winner, 0129.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCards) + 2);
    EXPECT_EQ(rows.front(), QStringLiteral("Stage 1: line"));
    EXPECT_EQ(rows[1], QStringLiteral("0001  ball 3 (B 3)"));
    EXPECT_EQ(rows[kCards], QStringLiteral("0129  ball 3 (B 3)"));
    EXPECT_EQ(rows.back(), QStringLiteral("Stage 2: blackout"));
    // The count in the heading is of winners only, not of heading rows.
    EXPECT_EQ(WinnersHeading(*window), QStringLiteral("Winners: %1").arg(kCards));
    // A stage's own row stands out from its winners.
    const auto bold = [&](int row) {
      // Boldness is read from the model's FontRole, the same data a delegate would draw with.
      return winners->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    };
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(1));
    EXPECT_TRUE(bold(kCards + 1));
    // Balls 4 to 9 fill every card, so all 129 win the blackout at ball 9.
    for (int ball = 4; ball <= 9; ++ball) call(ball);
    rows = ReadOut(winners);
    ASSERT_EQ(rows.size(), 2 * static_cast<std::size_t>(kCards) + 2);
    EXPECT_EQ(rows[kCards + 1], QStringLiteral("Stage 2: blackout"));
    EXPECT_EQ(rows[kCards + 2], QStringLiteral("0001  ball 9 (B 9)"));
    EXPECT_EQ(WinnersHeading(*window), QStringLiteral("Winners: %1").arg(2 * kCards));
    // The alert names this ball's winners, the blackout's.
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("Bingo"))
                    ->text()
                    .startsWith(QStringLiteral("BINGO \u2014 0001, 0002")));
    window->Board().close();
  }
  // The resumed window lists both stages and the total again, row for row.
  const auto window = Window(Game::Resume(dir_.File("game.txt"), dir_.File("seeds")));
  EXPECT_EQ(ReadOut(window->findChild<QListView*>(QStringLiteral("Winners"))), rows);
  EXPECT_EQ(WinnersHeading(*window), QStringLiteral("Winners: %1").arg(2 * kCards));
  window->Board().close();
}

// The text of a list's row `row`, as drawn.
QString RowText(const QListView* list, int row) {
  // Reads the model's display text, the same text the view draws.
  return list->model()->index(row, 0).data().toString();
}

// One card, 0017, of B 1-5, I 16-20, ... down its columns, FREE in the
// centre, in a typed game of lines.
class ClaimsTest : public ::testing::Test {
 protected:
  // Cell (col, row) holds 15 * col + row + 1, so column 1 runs 16 to 20 and cell (3, 0) is 46. The
  // centre is FREE, and each cell is padded to four characters.
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("cards"));
    std::string text = "card 0017\r\n" + BorderLine(5) + "\r\n";
    for (int row = 0; row < 5; ++row) {
      text += "|";
      for (int col = 0; col < 5; ++col) {
        const std::string cell = col == 2 && row == 2 ? "FREE" : std::to_string(15 * col + row + 1);
        text += std::string(4 - cell.size(), ' ') + cell + "|";
      }
      text += "\r\n" + BorderLine(5) + "\r\n";
    }
    testing::WriteBytes(dir_.File("cards/0017.txt"), text);
    setup_.draw = Draw::kTyped;
    setup_.cards = dir_.File("cards");
  }

  // Whether the claimed card's cell is dabbed: dark under its digits.
  static bool Dabbed(CardView& view, std::int32_t col, std::int32_t row) {
    const QImage image = Grabbed(view);
    const QRectF cell = view.CellRect(col, row);
    return qGray(image.pixel((cell.center() + QPointF(0, cell.width() * 0.28)).toPoint())) < 96;
  }

  TempDir dir_;
  GameSetup setup_;
};

// A phone's claim is listed and drawn the moment it comes, its row whole
// however long, and each claim's card is drawn as it stood at the claim.
TEST_F(ClaimsTest, EachClaimIsListedWholeAndDrawnAsItStoodWhenMade) {
  Game game = Game::Start(dir_.File("game.txt"), setup_, dir_.File("seeds"));
  // The phone's claim comes before any call, and the two calls follow it.
  ASSERT_FALSE(game.Claim("17", ClaimSource::kPhone).refusal);
  for (const char* ball : {"1", "16"}) ASSERT_FALSE(game.CallTyped(ball).refusal);
  CallerWindow window(dir_.File("game.txt"), dir_.File("seeds"), std::move(game), setup_);
  window.resize(1000, 800);
  window.show();
  QApplication::processEvents();
  auto* claims = window.findChild<QListView*>(QStringLiteral("Claims"));
  auto* verdict = window.findChild<QLabel*>(QStringLiteral("Verdict"));
  auto* view = window.findChild<CardView*>(QStringLiteral("Claimed card"));
  ASSERT_TRUE(claims && verdict && view);
  ASSERT_EQ(claims->model()->rowCount(), 1);
  const QString phone =
      QStringLiteral("0017: not yet \u2014 needs 1, 17, 49, 65 \u2014 from a phone");
  EXPECT_EQ(RowText(claims, 0), phone);
  EXPECT_EQ(verdict->text(), phone);
  ASSERT_FALSE(view->CellRect(0, 0).isEmpty());
  // The card is drawn as it stood at the claim, so ball 1, called afterwards, is not dabbed.
  EXPECT_FALSE(Dabbed(*view, 0, 0)) << "1 was called after the claim";

  // The row wraps inside the list: two lines of ink, none cut at its edge.
  const QRect row = claims->visualRect(claims->model()->index(0, 0));
  EXPECT_LE(row.right(), claims->viewport()->width());
  const int line = claims->fontMetrics().height();
  EXPECT_GE(row.height(), 2 * line);
  const QImage rows = claims->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(InkHeight(rows, row, claims->palette().color(QPalette::Base).rgb()), line * 3 / 2);

  // A claim by the host after 1 and 16 goes to the top. It needs 31, 46 and 61, the top row's
  // rest.
  window.findChild<QLineEdit*>(QStringLiteral("Claim"))->setText(QStringLiteral("17"));
  window.ClaimEntered();
  ASSERT_EQ(claims->model()->rowCount(), 2);
  EXPECT_EQ(RowText(claims, 0), QStringLiteral("0017: not yet \u2014 needs 31, 46, 61"));
  EXPECT_EQ(verdict->text(), RowText(claims, 0));
  EXPECT_TRUE(Dabbed(*view, 0, 0));
  // Selecting the older phone claim shows its verdict again and its card with 1 undabbed.
  claims->setCurrentIndex(claims->model()->index(1, 0));
  EXPECT_EQ(verdict->text(), phone);
  EXPECT_FALSE(Dabbed(*view, 0, 0));
  window.Board().close();
}

// Claims of the card between calls, one of a serial not in play among them:
// newest first on the screen and to a screen reader, so again after a
// resume, and a row selected shows the card as it stood at that claim.
TEST_F(ClaimsTest, SeveralClaimsAreListedNewestFirstAndASelectedOneShowsItsCard) {
  std::vector<QString> rows;
  {
    CallerWindow window(dir_.File("game.txt"), dir_.File("seeds"),
                        Game::Start(dir_.File("game.txt"), setup_, dir_.File("seeds")), setup_);
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents();
    auto* ball = window.findChild<QLineEdit*>(QStringLiteral("Ball"));
    auto* claim = window.findChild<QLineEdit*>(QStringLiteral("Claim"));
    auto* claims = window.findChild<QListView*>(QStringLiteral("Claims"));
    auto* verdict = window.findChild<QLabel*>(QStringLiteral("Verdict"));
    auto* view = window.findChild<CardView*>(QStringLiteral("Claimed card"));
    ASSERT_TRUE(ball && claim && claims && verdict && view);
    // Fills the given field and calls the window's handler for it through the member pointer.
    const auto act = [&window](QLineEdit* field, const char* typed, void (CallerWindow::*enter)()) {
      field->setText(QString::fromLatin1(typed));
      (window.*enter)();
    };
    // Claim, ball 1, claim, a claim of 99, ball 16, claim. Each claim is judged against the balls
    // called so far, and 99 is not in play.
    act(claim, "17", &CallerWindow::ClaimEntered);
    act(ball, "1", &CallerWindow::BallEntered);
    act(claim, "17", &CallerWindow::ClaimEntered);
    act(claim, "99", &CallerWindow::ClaimEntered);
    act(ball, "16", &CallerWindow::BallEntered);
    act(claim, "17", &CallerWindow::ClaimEntered);

    rows = ReadOut(claims);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0], QStringLiteral("0017: not yet \u2014 needs 31, 46, 61"));
    EXPECT_EQ(rows[1], QStringLiteral("99: not in play"));
    EXPECT_EQ(rows[2], QStringLiteral("0017: not yet \u2014 needs 17, 49, 65"));
    EXPECT_EQ(rows[3], QStringLiteral("0017: not yet \u2014 needs 1, 17, 49, 65"));
    for (int row = 0; row < 4; ++row) EXPECT_EQ(RowText(claims, row), rows[row]);
    // The newest is selected, shown, and drawn at the top of the list.
    EXPECT_EQ(claims->currentIndex().row(), 0);
    EXPECT_EQ(verdict->text(), rows[0]);
    // Cell (1, 0) is 16, called just before the newest claim.
    EXPECT_TRUE(Dabbed(*view, 1, 0));
    const QRect top = claims->visualRect(claims->model()->index(0, 0));
    // The newest row sits within one line height of the list's top.
    EXPECT_LE(top.top(), claims->fontMetrics().height());
    const QImage drawn = Grabbed(*claims->viewport());
    EXPECT_GT(InkHeight(drawn, top, claims->palette().color(QPalette::Base).rgb()),
              claims->fontMetrics().height() / 2);

    // In a larger font each row is measured again, still whole.
    QFont larger = claims->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    claims->setFont(larger);
    QApplication::processEvents();
    EXPECT_GE(claims->visualRect(claims->model()->index(3, 0)).height(),
              2 * QFontMetrics(larger).height());

    // Row 2 is the claim after 1 and before 16, so 1 is dabbed and 16 is not.
    claims->setCurrentIndex(claims->model()->index(2, 0));
    EXPECT_EQ(verdict->text(), rows[2]);
    EXPECT_TRUE(Dabbed(*view, 0, 0));
    EXPECT_FALSE(Dabbed(*view, 1, 0)) << "16 was called after this claim";
    claims->setCurrentIndex(claims->model()->index(1, 0));
    EXPECT_EQ(verdict->text(), rows[1]);
    // A claim that follows the selection leaves it for the newest.
    act(claim, "17", &CallerWindow::ClaimEntered);
    EXPECT_EQ(claims->currentIndex().row(), 0);
    EXPECT_EQ(verdict->text(), RowText(claims, 0));
    // Read off the model: offscreen, no screen reader is told of the rows
    // put at the top, and one asked before holds its rows as they were.
    rows.clear();
    for (int row = 0; row < claims->model()->rowCount(); ++row)
      rows.push_back(RowText(claims, row));
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[1], QStringLiteral("0017: not yet \u2014 needs 31, 46, 61"));
    window.Board().close();
  }
  // The resumed window reads the same five rows out and shows the newest claim's verdict.
  CallerWindow window(dir_.File("game.txt"), dir_.File("seeds"),
                      Game::Resume(dir_.File("game.txt"), dir_.File("seeds")), setup_);
  window.show();
  QApplication::processEvents();
  auto* claims = window.findChild<QListView*>(QStringLiteral("Claims"));
  EXPECT_EQ(ReadOut(claims), rows);
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Verdict"))->text(), rows[0]);
  window.Board().close();
}

// A game served to the players' screens by the room beside the tests, on a
// port of its own at 127.0.0.1.
class ServedGameTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port. The test waits up to 20 seconds for the join
  // address and takes the port from that URL.
  void SetUp() override {
    setup_.draw = Draw::kTyped;
    ServeSetup serve;
    serve.on = true;
    serve.listen = QStringLiteral("127.0.0.1:0");
    window_ = std::make_unique<CallerWindow>(
        dir_.File("game.txt"), dir_.File("seeds"),
        Game::Start(dir_.File("game.txt"), setup_, dir_.File("seeds")), setup_, serve);
    window_->resize(1200, 860);
    window_->show();
    ASSERT_NE(window_->Screens(), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !window_->Screens()->JoinAddress().isEmpty(); }, 20000))
        << window_->Screens()->Status().toStdString();
    port_ = static_cast<quint16>(QUrl(window_->Screens()->JoinAddress()).port());
  }
  void TearDown() override {
    // Closes the board window only if the window was built.
    if (window_) window_->Board().close();
  }

  // A phone's POST /cards, answered by the room after the window dealt or
  // refused: the whole answer, head and body.
  QString Deal() const {
    // Sends a raw HTTP/1.1 POST with the two-byte body "{}" and "Connection: close", then reads
    // until the room closes the socket.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(10000)) return {};
    socket.write(QStringLiteral("POST /cards HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n"
                                "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                "Connection: close\r\n\r\n{}")
                     .arg(port_)
                     .toLatin1());
    QByteArray answer;
    const bool whole = QTest::qWaitFor(
        [&] {
          answer += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        20000);
    // Returns empty if the connection fails within 10 seconds. An answer still open after 20
    // seconds is prefixed "(cut short) ".
    return (whole ? QString() : QStringLiteral("(cut short) ")) + QString::fromUtf8(answer);
  }

  QLabel* Label(const char* name) const {
    return window_->findChild<QLabel*>(QString::fromLatin1(name));
  }

  TempDir dir_;
  GameSetup setup_;
  std::unique_ptr<CallerWindow> window_;
  quint16 port_ = 0;
};

// The host sees how many cards went to phones, and closes dealing: a phone
// asking then is told why, and opened again it is dealt to.
TEST_F(ServedGameTest, TheDealtCountIsShownAndDealingClosesWithItsBox) {
  QLabel* dealt = Label("Dealt");
  auto* open = window_->findChild<QCheckBox*>(QStringLiteral("Dealing open"));
  ASSERT_TRUE(dealt && open);
  EXPECT_TRUE(dealt->isVisible());
  // Dealing starts open, and the count starts at 0 of 2000.
  EXPECT_EQ(dealt->text(), QStringLiteral("Dealt: 0 of 2000"));
  EXPECT_TRUE(open->isVisible());
  EXPECT_EQ(open->accessibleName(), QStringLiteral("Dealing open"));
  EXPECT_TRUE(open->isChecked());

  const QString first = Deal();
  // A dealt card is answered with 201, and the count goes up by one.
  EXPECT_TRUE(first.startsWith(QStringLiteral("HTTP/1.1 201"))) << first.toStdString();
  EXPECT_EQ(dealt->text(), QStringLiteral("Dealt: 1 of 2000"));
  EXPECT_EQ(dealt->accessibleDescription(), dealt->text());

  // The click lands 8 pixels in from the left, at mid-height, on the box's indicator.
  QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(8, open->height() / 2));
  EXPECT_FALSE(open->isChecked());
  const QString refused = Deal();
  // With dealing closed, the answer is not a 2xx, and its body gives the reason.
  EXPECT_FALSE(refused.startsWith(QStringLiteral("HTTP/1.1 2"))) << refused.toStdString();
  EXPECT_TRUE(refused.contains(QStringLiteral("The host has closed dealing.")))
      << refused.toStdString();
  EXPECT_EQ(dealt->text(), QStringLiteral("Dealt: 1 of 2000"));
  // No card file was written for the refused deal.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("game.txt.dealt")),
                          std::filesystem::directory_iterator()),
            1);

  open->click();
  EXPECT_TRUE(open->isChecked());
  EXPECT_TRUE(Deal().startsWith(QStringLiteral("HTTP/1.1 201")));
  EXPECT_EQ(dealt->text(), QStringLiteral("Dealt: 2 of 2000"));
}

// The count of claims the room refused itself shows beside "Claims" once
// there is one, as the room last counted.
TEST_F(ServedGameTest, TheRoomsRefusedClaimsAreCountedBesideTheClaims) {
  QLabel* refused = Label("Refused claims");
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->isVisible());
  // Line hands the window a message as if it came from the room; a count above 0 shows the label.
  window_->Screens()->Line(R"({"type":"refused-claims","count":37})");
  EXPECT_TRUE(refused->isVisible());
  EXPECT_EQ(refused->text(), QStringLiteral("Refused claims: 37"));
  EXPECT_EQ(refused->accessibleDescription(), refused->text());
  EXPECT_GT(InkHeight(Grabbed(*refused), refused->rect(),
                      refused->palette().color(QPalette::Window).rgb()),
            refused->fontMetrics().height() / 2);
  // A count of 0 hides the label again.
  window_->Screens()->Line(R"({"type":"refused-claims","count":0})");
  EXPECT_FALSE(refused->isVisible());
}

TEST(SetUpPaneTest, StartsTheGameItSetsUp) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  // With no game given, the window opens on its set-up pane and Call is hidden.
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
  // Index 1 is the 80-ball kind, as the stored kind confirms.
  kind->setCurrentIndex(1);  // 80
  // Writes game.txt from the pane's fields, the stages split at commas, and the draw left at its
  // default, random.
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
  // An unreadable stage leaves no game file behind and puts a message on the pane.
  window.findChild<QLineEdit*>(QStringLiteral("Stages"))->setText(QStringLiteral("no-such"));
  window.StartFromSetUp();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("Set-up message"))->text().isEmpty());
}

}  // namespace
}  // namespace tallumo::caller

namespace tallumo::caller {
namespace {

// The set-up pane as the host meets it, each field found by its name.
class SetUpTest : public ::testing::Test {
 protected:
  // dir_ is declared before window_, so it is built first and its paths exist when the window is
  // constructed.
  SetUpTest() : window_(dir_.File("game.txt"), dir_.File("seeds"), std::nullopt, GameSetup{}) {
    window_.resize(1000, 800);
    window_.show();
    QApplication::setActiveWindow(&window_);
    QApplication::processEvents();
  }
  // Closes the board window the CallerWindow opened alongside it.
  ~SetUpTest() override { window_.Board().close(); }

  template <typename T>
  T* Named(const char* name) {
    // Records a failure without stopping the test when no widget has the name, and returns null.
    auto* widget = window_.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* Field(const char* name) { return Named<QLineEdit>(name); }
  // The text the label `name` shows, when it is on the screen; else "".
  QString Shown(const char* name) {
    auto* label = Named<QLabel>(name);
    // Empty when the label is missing or hidden, so a hidden stale message reads the same as none.
    return label != nullptr && label->isVisible() ? label->text() : QString();
  }
  // The game file existing is the sign that a game was started.
  bool Started() const { return std::filesystem::exists(dir_.File("game.txt")); }

  TempDir dir_;
  CallerWindow window_;
};

struct MistakeCase {
  const char* name;
  int kind;           // the index in Kind
  const char* cards;  // "" none; else a name in the test's folder
  const char* stages;
  const char* port;  // "" with the players' screens off
  const char* field;
  const char* mistake;  // some of what is shown beside it
};

void PrintTo(const MistakeCase& row, std::ostream* out) { *out << row.name; }

class SetUpMistakeTest : public SetUpTest, public ::testing::WithParamInterface<MistakeCase> {};

// Shown beside its field when the host leaves it, and again when Start
// game is pressed, which starts nothing and says why in the message.
TEST_P(SetUpMistakeTest, IsShownBesideItsFieldAndRefusesTheStart) {
  const MistakeCase& row = GetParam();
  std::filesystem::create_directory(dir_.File("cards"));
  Named<QComboBox>("Kind")->setCurrentIndex(row.kind);
  // An empty cards entry leaves the field as it was; otherwise the folder is named inside the
  // test's folder.
  if (*row.cards != '\0') Field("Cards folder")->setText(QString::fromUtf8(dir_.File(row.cards)));
  Field("Stages")->setText(QString::fromUtf8(row.stages));
  if (*row.port != '\0') {
    Named<QCheckBox>("Players' screens")->setChecked(true);
    Field("Port")->setText(QString::fromUtf8(row.port));
  }
  QLineEdit* field = Field(row.field);
  // Each field's mistake label is named "<field> mistake".
  const std::string beside = std::string(row.field) + " mistake";
  // Emitting editingFinished stands in for the host leaving the field.
  emit field->editingFinished();
  const QString mistake = Shown(beside.c_str());
  EXPECT_TRUE(mistake.contains(QString::fromUtf8(row.mistake))) << mistake.toStdString();
  EXPECT_EQ(field->accessibleDescription(), mistake);
  // Beside it: right under the field, across the same column, drawn.
  auto* label = Named<QLabel>(beside.c_str());
  const QRect at(label->mapTo(&window_, QPoint()), label->size());
  const QRect of(field->mapTo(&window_, QPoint()), field->size());
  // The mistake sits at most 16 pixels under the field and lines up with its left edge.
  EXPECT_GE(at.top(), of.bottom());
  EXPECT_LE(at.top() - of.bottom(), 16);
  EXPECT_EQ(at.left(), of.left());
  const QImage drawn = Grabbed(*label);
  EXPECT_GT(InkHeight(drawn, drawn.rect(), label->palette().color(QPalette::Window).rgb()), 5);
  // Every other field is right.
  for (const char* other : {"Cards folder mistake", "Stages mistake", "Port mistake"}) {
    if (other != beside) {
      EXPECT_EQ(Shown(other), QString()) << other;
    }
  }

  // Start game refuses, repeats the mistake in the set-up message, returns focus to the field and
  // keeps Call hidden.
  window_.StartFromSetUp();
  EXPECT_FALSE(Started());
  EXPECT_EQ(Shown("Set-up message"), mistake);
  EXPECT_EQ(Named<QLabel>("Set-up message")->accessibleDescription(), mistake);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_FALSE(Named<QPushButton>("Call")->isVisible());
}

const MistakeCase kMistakes[] = {
    {"an unknown pattern", 0, "", "line, fullhouse", "", "Stages",
     "unknown pattern \"fullhouse\"; patterns are: line (one line), two lines, corners (four "
     "corners), x, plus, frame, blackout (full house), stamp, or a pattern file"},
    {"an unknown pattern under a prefix", 0, "", "crazy:lines", "", "Stages",
     "unknown pattern \"lines\""},
    {"cards for 90 balls", 2, "cards", "line", "", "Cards folder",
     "90-ball games are called without cards"},
    {"no such folder", 0, "gone", "line", "", "Cards folder", "gone: No such file or directory"},
    {"a port that is none", 0, "", "line", "80a", "Port", "The port is a number from 0 to 65535"},
};

INSTANTIATE_TEST_SUITE_P(Table, SetUpMistakeTest, ::testing::ValuesIn(kMistakes),
                         testing::RowName());

// "full house" is known, "fullhouse" is not. The message names only the unknown one and does not
// treat it as a missing pattern file.
TEST_F(SetUpTest, APatternNameIsToldOnceAndNeverAsAMissingFile) {
  Field("Stages")->setText(QStringLiteral("full house, fullhouse"));
  window_.StartFromSetUp();
  const QString message = Shown("Set-up message");
  EXPECT_TRUE(message.startsWith(QStringLiteral("unknown pattern \"fullhouse\";")))
      << message.toStdString();
  EXPECT_FALSE(message.contains(QStringLiteral("No such file")));
  // Put right, it starts, by the name the host gave.
  Field("Stages")->setText(QStringLiteral("full house"));
  window_.StartFromSetUp();
  EXPECT_TRUE(Started());
  EXPECT_EQ(Shown("Stage"), QStringLiteral("Stage 1 of 1: full house"));
}

TEST_F(SetUpTest, AFolderChosenIsCheckedAtOnce) {
  std::filesystem::create_directory(dir_.File("cards"));
  Named<QComboBox>("Kind")->setCurrentIndex(2);  // 90
  // The answerer returns the cards folder to the dialog, and choosing it shows the 90-ball mistake
  // at once.
  testing::FileDialogAnswerer answerer(QString::fromUtf8(dir_.File("cards")));
  Named<QPushButton>("Choose...")->click();
  EXPECT_EQ(Field("Cards folder")->text(), QString::fromUtf8(dir_.File("cards")));
  EXPECT_EQ(Shown("Cards folder mistake"),
            QStringLiteral("90-ball games are called without cards"));
}

TEST_F(SetUpTest, TheStagesFieldOffersThePatternsByTheirNames) {
  QLineEdit* stages = Field("Stages");
  stages->clear();
  stages->setFocus();
  // Completion works on the text after the last comma and ignores case, so "Fu" offers one entry,
  // "line, full house".
  QTest::keyClicks(stages, QStringLiteral("line, Fu"));
  QCompleter* completer = stages->completer();
  ASSERT_NE(completer, nullptr);
  QAbstractItemView* offered = completer->popup();
  ASSERT_TRUE(offered->isVisible());
  ASSERT_EQ(completer->completionCount(), 1);
  EXPECT_EQ(completer->currentCompletion(), QStringLiteral("line, full house"));
  QTest::keyClick(offered, Qt::Key_Down);
  QTest::keyClick(offered, Qt::Key_Return);
  EXPECT_EQ(stages->text(), QStringLiteral("line, full house"));
  // After a comma, every name is offered.
  QTest::keyClicks(stages, QStringLiteral(", "));
  EXPECT_TRUE(offered->isVisible());
  EXPECT_EQ(completer->completionCount(), static_cast<int>(Pattern::Names().size()));
  // The first stage too, and every name once typed "f".
  stages->clear();
  QTest::keyClicks(stages, QStringLiteral("f"));
  std::vector<QString> names;
  // setCurrentRow returns false past the last completion, and that ends the loop.
  for (int row = 0; completer->setCurrentRow(row); ++row)
    names.push_back(completer->currentCompletion());
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("four corners"), QStringLiteral("frame"),
                                         QStringLiteral("full house")}));
}

TEST_F(SetUpTest, PlayersScreensIsSaidOnceAndEveryFieldHasItsLabel) {
  int said = 0;
  // Counts the visible labels and check boxes whose text mentions "Players' screens"; exactly one
  // may.
  for (QWidget* widget : window_.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const auto* label = qobject_cast<QLabel*>(widget);
    const auto* box = qobject_cast<QCheckBox*>(widget);
    const QString text = label != nullptr ? label->text()
                         : box != nullptr ? box->text()
                                          : QString();
    if (text.contains(QStringLiteral("Players' screens"))) ++said;
  }
  EXPECT_EQ(said, 1);
  for (const char* name : {"Cards folder", "Stages", "Port"}) {
    bool labelled = false;
    for (QLabel* label : window_.findChildren<QLabel*>()) {
      // A field counts as labelled only when a visible label carries exactly its name and has the
      // field as its buddy.
      labelled |= label->buddy() == Field(name) && label->isVisible() &&
                  label->text() == QString::fromUtf8(name);
    }
    EXPECT_TRUE(labelled) << name;
  }
}

// A port taken by another program on this machine, for the players' screens.
class PortInUseTest : public SetUpTest {
 protected:
  void SetUp() override {
    // Port 0 takes a free port from the system, and taken_ keeps it busy for the test.
    ASSERT_TRUE(taken_.listen(QHostAddress::LocalHost, 0)) << taken_.errorString().toStdString();
    listen_ = QStringLiteral("127.0.0.1:%1").arg(taken_.serverPort());
    // Index 1 of Draw is typed; the players' screens are switched on and pointed at the taken
    // port.
    Named<QComboBox>("Draw")->setCurrentIndex(1);  // typed
    Named<QCheckBox>("Players' screens")->setChecked(true);
    Field("Port")->setText(listen_);
  }

  // Starts the game from the pane, the dialog answered by `answer`; what
  // the dialog said.
  template <typename Answer>
  QString StartAnswering(Answer answer) {
    QString said;
    // Acts only on the "Port in use" dialog. It keeps the problem text, then lets the caller's
    // answer press a button.
    testing::ModalWatcher watcher([&](QWidget* modal) {
      if (modal->objectName() != QStringLiteral("Port in use")) return;
      said = modal->findChild<QLabel*>(QStringLiteral("Port problem"))->text();
      answer(modal);
    });
    ::testing::internal::CaptureStderr();
    window_.StartFromSetUp();
    told_ = ::testing::internal::GetCapturedStderr();
    return said;
  }

  static void Press(QWidget* dialog, const char* button) {
    dialog->findChild<QPushButton*>(QString::fromUtf8(button))->click();
  }

  QTcpServer taken_;
  QString listen_;
  std::string told_;
};

TEST_F(PortInUseTest, IsAskedAboutBeforeTheGameAndThenPlayedWithoutScreens) {
  bool started_before = true;
  const QString said = StartAnswering([&](QWidget* dialog) {
    // Checked while the dialog is open: no game file exists yet, so the question comes before the
    // game.
    started_before = Started();
    Press(dialog, "Play without players' screens");
  });
  const QString in_use = QStringLiteral("port %1 is in use").arg(taken_.serverPort());
  EXPECT_TRUE(said.contains(in_use)) << said.toStdString();
  // The in-use message appears both in the dialog and on standard error.
  EXPECT_NE(told_.find(in_use.toStdString()), std::string::npos) << told_;
  EXPECT_FALSE(started_before);
  EXPECT_TRUE(Started());
  // Playing on without screens leaves no room, keeps the Ball field, and hides the join address.
  EXPECT_EQ(window_.Screens(), nullptr);
  EXPECT_TRUE(Named<QLineEdit>("Ball")->isVisible());
  EXPECT_FALSE(Named<QLabel>("Join address")->isVisible());
}

TEST_F(PortInUseTest, IsAskedAgainUntilThePortChosenIsFree) {
  int asked = 0;
  StartAnswering([&](QWidget* dialog) {
    auto* other = dialog->findChild<QLineEdit*>(QStringLiteral("Other port"));
    // First the same port again, then one that is free.
    if (++asked == 2) other->setText(QStringLiteral("127.0.0.1:0"));
    Press(dialog, "Use this port");
  });
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(Started());
  EXPECT_NE(window_.Screens(), nullptr);
  // The Port field keeps the address that worked.
  EXPECT_EQ(Field("Port")->text(), QStringLiteral("127.0.0.1:0"));
}

// A game from the command line is asked about before its first call.
TEST(PortInUseAtTheStartTest, IsAskedAboutBeforeTheWindowShows) {
  TempDir dir;
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  GameSetup setup;
  setup.draw = Draw::kTyped;
  ServeSetup serve;
  serve.on = true;
  serve.listen = QStringLiteral("127.0.0.1:%1").arg(taken.serverPort());
  bool asked = false;
  // The dialog comes up inside the constructor, so the watcher is set up before the window is
  // built.
  testing::ModalWatcher watcher([&](QWidget* modal) {
    if (modal->objectName() != QStringLiteral("Port in use")) return;
    asked = true;
    modal->findChild<QPushButton*>(QStringLiteral("Play without players' screens"))->click();
  });
  CallerWindow window(dir.File("game.txt"), dir.File("seeds"),
                      Game::Start(dir.File("game.txt"), setup, dir.File("seeds")), setup, serve);
  EXPECT_TRUE(asked);
  EXPECT_EQ(window.Screens(), nullptr);
}

TEST(BallFieldTest, IsLabelledBallOnTheScreen) {
  TempDir dir;
  GameSetup setup;
  setup.draw = Draw::kTyped;
  CallerWindow window(dir.File("game.txt"), dir.File("seeds"),
                      Game::Start(dir.File("game.txt"), setup, dir.File("seeds")), setup);
  window.show();
  QApplication::processEvents();
  auto* field = window.findChild<QLineEdit*>(QStringLiteral("Ball"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->accessibleName(), QStringLiteral("Ball"));
  QLabel* label = nullptr;
  // Looks for the label whose buddy is the Ball field, among all of the window's labels.
  for (QLabel* each : window.findChildren<QLabel*>()) {
    if (each->buddy() == field) label = each;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), QStringLiteral("Ball"));
  const QImage drawn = Grabbed(*label);
  EXPECT_GT(InkHeight(drawn, drawn.rect(), label->palette().color(QPalette::Window).rgb()), 5);
  window.Board().close();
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
  // Four random calls, so "Last five" shows four balls with three commas between them.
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
  {
    const auto host = testing::ButtonAnswerer::Clicking(QStringLiteral("Next game"));
    // Ctrl+G pressed with the focus on Call runs Next game, and the answerer accepts the box it
    // opens.
    QTest::keyClick(call, Qt::Key_G, Qt::ControlModifier);
    QApplication::processEvents();
  }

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
            QStringLiteral("No ball yet"));
  EXPECT_TRUE(last_five->text().isEmpty());
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Commitment"))->text(),
            QStringLiteral("commitment ") + QString::fromStdString(second.commitment));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Game"))->text(),
            QStringLiteral("Game 2 of the night"));
  auto* night = window.findChild<QListWidget*>(QStringLiteral("Night"));
  ASSERT_NE(night, nullptr);
  ASSERT_EQ(night->count(), 1);
  // The night list holds one summary of the first game, with its 4 calls.
  EXPECT_EQ(night->item(0)->text(),
            QStringLiteral("Game 1: line, blackout; winners none; 4 calls"));
  EXPECT_TRUE(call->isEnabled());
  // The next call goes into friday.2.txt, the game that is now current.
  window.CallClicked();
  EXPECT_EQ(ReadGameFile(dir.File("friday.2.txt")).record.Calls().size(), 1U);
  // The next game's pane now holds this game's set-up.
  EXPECT_EQ(stages->text(), QStringLiteral("corners"));
  {
    const auto host = testing::ButtonAnswerer::Clicking(QStringLiteral("Next game"));
    // Accepting once more makes friday.3.txt and adds game 2 to the night list.
    window.NextGameClicked();
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("friday.3.txt")));
  EXPECT_EQ(night->count(), 2);
  window.Board().close();
}

}  // namespace
}  // namespace tallumo::caller
