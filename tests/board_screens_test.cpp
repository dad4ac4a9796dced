// Where the board goes among several screens, where it goes when its
// screen is unplugged, and where on one screen, clear of the control
// window's controls: on Qt's offscreen platform, given two screens by
// tests/two_screens.json.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <vector>

#include "caller/window/board_window.h"
#include "caller/window/caller_window.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

// Lets a failing expectation print a QRect as width x height + x + y, so the first one-screen
// row's board shows as 920x517+1000+0.
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}

namespace tallumo::caller {
namespace {

// One row: the screens' rectangles, the control window's centre, and the index of the screen the
// board should take, nullopt when none may.
struct ScreenCase {
  const char* name;
  std::vector<QRect> screens;
  QPoint control_centre;
  std::optional<std::size_t> board;
};

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

class BoardScreenTest : public ::testing::TestWithParam<ScreenCase> {};

// The board takes the first screen that does not hold the control window's centre. With the
// control on the projector of three, that is the laptop (0), not the TV.
TEST_P(BoardScreenTest, IsTheFirstScreenWithoutTheControlWindow) {
  EXPECT_EQ(BoardScreenIndex(GetParam().screens, GetParam().control_centre), GetParam().board);
}

// Side by side, not overlapping: the laptop spans x 0 to 1279, the projector 1280 to 3199 and the
// TV 3200 to 5119.
const QRect kLaptop(0, 0, 1280, 800);
const QRect kProjector(1280, 0, 1920, 1080);
const QRect kTv(3200, 0, 1920, 1080);

// In the corner row the centre (1300, 400) lies just inside the projector, so the board goes to
// the laptop even though the window reaches both screens.
const ScreenCase kScreens[] = {
    {"one screen", {kLaptop}, {640, 400}, std::nullopt},
    {"control on the first", {kLaptop, kProjector}, {640, 400}, 1},
    {"control on the second", {kLaptop, kProjector}, {2000, 500}, 0},
    {"control on the middle of three", {kLaptop, kProjector, kTv}, {2000, 500}, 0},
    {"control on the last of three", {kLaptop, kProjector, kTv}, {4000, 500}, 0},
    {"the centre decides, not a corner", {kLaptop, kProjector}, {1300, 400}, 0},
    {"no screens", {}, {0, 0}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, BoardScreenTest, ::testing::ValuesIn(kScreens), testing::RowName());

struct UnplugCase {
  const char* name;
  int control_screen;  // of the two
};

void PrintTo(const UnplugCase& row, std::ostream* out) { *out << row.name; }

class BoardUnplugTest : public ::testing::TestWithParam<UnplugCase> {};

// The offscreen platform cannot unplug a screen, so the test emits Qt's signal itself and the
// screen stays in the list.
TEST_P(BoardUnplugTest, BoardGoesFullScreenOnTheOtherAndComesBackWhenItsScreenIsUnplugged) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // Without the second screen, indexing with 1 - control_screen would go out of range.
  ASSERT_EQ(screens.size(), 2) << "the platform was not given tests/two_screens.json";
  QScreen* home = screens[GetParam().control_screen];
  QScreen* other = screens[1 - GetParam().control_screen];
  QWidget control;
  control.setScreen(home);
  // Leaves 700 pixels free to the right of the control window and 300 below it, room for the board
  // beside it.
  control.setGeometry(home->geometry().adjusted(40, 40, -700, -300));
  control.show();
  // Lets the show and the screen change take effect before Place reads the control window's
  // position.
  QApplication::processEvents();

  BoardWindow board;
  board.Place(control);
  QApplication::processEvents();
  EXPECT_EQ(board.screen(), other);
  EXPECT_TRUE(board.isFullScreen());
  EXPECT_EQ(board.geometry(), other->geometry());

  // What Qt tells the application as the screen goes.
  emit qApp->screenRemoved(other);
  QApplication::processEvents();
  EXPECT_EQ(board.screen(), home);
  EXPECT_FALSE(board.isFullScreen());
  EXPECT_TRUE(board.isVisible());
  EXPECT_TRUE(home->geometry().contains(board.geometry())) << "beside the control window";
  EXPECT_EQ(board.frameGeometry().top(), control.frameGeometry().top()) << "level with it";

  // Another screen's loss leaves it where it is.
  const QRect beside = board.geometry();
  // The board now sits on home, so this removal is not of its own screen and must not move it.
  emit qApp->screenRemoved(other);
  QApplication::processEvents();
  EXPECT_EQ(board.geometry(), beside);
}

INSTANTIATE_TEST_SUITE_P(Table, BoardUnplugTest,
                         ::testing::Values(UnplugCase{"control_on_the_first", 0},
                                           UnplugCase{"control_on_the_second", 1}),
                         testing::RowName());

struct OneScreenCase {
  const char* name;
  QRect available;
  QRect control;   // its frame
  QRect repeated;  // its board and last ball
  QMargins frame;
  QRect board;  // the board window's own geometry
};

void PrintTo(const OneScreenCase& row, std::ostream* out) { *out << row.name; }

class OneScreenTest : public ::testing::TestWithParam<OneScreenCase> {};

// Beyond the exact rectangle: the framed board stays on the screen, lies wholly inside the control
// window or clear of it, and keeps 16:9 to within rounding. At 920x517, 920*9 - 517*16 = 8.
TEST_P(OneScreenTest, TheBoardGoesBesideTheControlWindowOrOverWhatItRepeats) {
  const OneScreenCase& row = GetParam();
  const QRect board = OneScreenPlace(row.available, row.control, row.repeated, row.frame);
  EXPECT_EQ(board, row.board);
  const QRect frame = board.marginsAdded(row.frame);
  EXPECT_TRUE(row.available.contains(frame));
  if (!row.control.contains(frame)) {
    EXPECT_FALSE(row.control.intersects(frame));
  }
  EXPECT_LE(std::abs(board.width() * 9 - board.height() * 16), 16) << "16:9";
}

const QRect kFullHd(0, 0, 1920, 1080);
const QMargins kNoFrame;
const QMargins kTitleBar(1, 30, 1, 1);

// Right row: 1920 - 1000 leaves 920 wide, and 920*9/16 = 517.5 gives 517. In the last row the
// frame must fit the 420-high repeated board: 420 - 31 = 389 high, 389*16/9 gives 691 wide, and
// the 693-wide frame is centred at 20 + (900 - 693)/2, so the board sits at x 124 and y 150 + 30.
const OneScreenCase kOneScreen[] = {
    {"room on the right", kFullHd, {0, 0, 1000, 800}, {}, kNoFrame, {1000, 0, 920, 517}},
    {"room on the left", kFullHd, {1100, 100, 820, 900}, {}, kNoFrame, {140, 100, 960, 540}},
    {"room below", kFullHd, {200, 0, 1500, 500}, {}, kNoFrame, {200, 500, 960, 540}},
    {"room on the right, the frame counted",
     kFullHd,
     {0, 0, 1000, 800},
     {},
     kTitleBar,
     {1001, 30, 918, 516}},
    {"a laptop's screen filled: over the control window's own board",
     {0, 0, 1280, 800},
     {0, 0, 1280, 800},
     {20, 150, 900, 420},
     kNoFrame,
     {97, 150, 746, 420}},
    {"filled, its title bar inside that board too",
     {0, 0, 1280, 800},
     {0, 0, 1280, 800},
     {20, 150, 900, 420},
     kTitleBar,
     {124, 180, 691, 389}},
};

INSTANTIATE_TEST_SUITE_P(Table, OneScreenTest, ::testing::ValuesIn(kOneScreen), testing::RowName());

// The control window filling the one screen left: the board covers none of
// its controls, and none of what the host reads of the claims and players.
TEST(OneScreenControlTest, TheBoardCoversNoControlOfTheControlWindow) {
  testing::TempDir dir;
  GameSetup setup;
  setup.draw = Draw::kTyped;
  CallerWindow window(dir.File("game.txt"), dir.File("seeds"),
                      Game::Start(dir.File("game.txt"), setup, dir.File("seeds")), setup);
  QScreen* home = QGuiApplication::screens().front();
  window.setScreen(home);
  window.setGeometry(home->availableGeometry().adjusted(10, 40, -10, -10));
  window.show();
  QApplication::processEvents();
  BoardWindow& board = window.Board();
  board.Place(window, QGuiApplication::screens().back());
  QApplication::processEvents();
  ASSERT_TRUE(board.isVisible());
  EXPECT_FALSE(board.isFullScreen());
  EXPECT_GE(board.width(), 480);
  ASSERT_NE(board.windowHandle(), nullptr);
  EXPECT_EQ(board.windowHandle()->transientParent(), window.windowHandle())
      << "kept above the control window, not under it at the host's first click";
  const QRect covered = board.frameGeometry();
  int controls = 0;
  // Counts as a control every button, line edit and item view, plus the two widgets the host reads
  // by name, and checks each visible one against the board's frame.
  for (QWidget* part : window.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(part) != nullptr ||
                         qobject_cast<QLineEdit*>(part) != nullptr ||
                         qobject_cast<QAbstractItemView*>(part) != nullptr ||
                         part->objectName() == QStringLiteral("Players") ||
                         part->objectName() == QStringLiteral("Verdict");
    if (!control || !part->isVisible()) continue;
    ++controls;
    // The board's frame is in global coordinates, so each widget's rectangle is mapped out of its
    // parent's.
    const QRect rect(part->mapToGlobal(QPoint(0, 0)), part->size());
    EXPECT_FALSE(covered.intersects(rect)) << part->objectName().toStdString();
  }
  // A floor on the count, so a search that finds no widgets cannot pass by checking nothing.
  EXPECT_GE(controls, 6) << "Call or Ball, Undo, Next stage, End game, Claim, Claims...";
  board.close();
}

}  // namespace
}  // namespace tallumo::caller

int main(int argc, char** argv) {
  // Set before QApplication is built, so Qt starts on the offscreen platform with the two screens
  // of the file the build names. InitGoogleTest runs first to take its own flags out of argv.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TALLUMO_TWO_SCREENS);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
