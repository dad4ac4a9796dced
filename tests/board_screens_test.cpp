// Where the board goes among several screens, and where it goes when its
// screen is unplugged: on Qt's offscreen platform, given two screens by
// tests/two_screens.json.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QScreen>

#include <optional>
#include <ostream>
#include <vector>

#include "caller/window/board_window.h"
#include "tests/table_rows.h"

namespace tallumo::caller {
namespace {

struct ScreenCase {
  const char* name;
  std::vector<QRect> screens;
  QPoint control_centre;
  std::optional<std::size_t> board;
};

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

class BoardScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(BoardScreenTest, IsTheFirstScreenWithoutTheControlWindow) {
  EXPECT_EQ(BoardScreenIndex(GetParam().screens, GetParam().control_centre), GetParam().board);
}

const QRect kLaptop(0, 0, 1280, 800);
const QRect kProjector(1280, 0, 1920, 1080);
const QRect kTv(3200, 0, 1920, 1080);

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

TEST_P(BoardUnplugTest, BoardGoesFullScreenOnTheOtherAndComesBackWhenItsScreenIsUnplugged) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2) << "the platform was not given tests/two_screens.json";
  QScreen* home = screens[GetParam().control_screen];
  QScreen* other = screens[1 - GetParam().control_screen];
  QWidget control;
  control.setScreen(home);
  control.setGeometry(home->geometry().adjusted(40, 40, -700, -300));
  control.show();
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
  emit qApp->screenRemoved(other);
  QApplication::processEvents();
  EXPECT_EQ(board.geometry(), beside);
}

INSTANTIATE_TEST_SUITE_P(Table, BoardUnplugTest,
                         ::testing::Values(UnplugCase{"control_on_the_first", 0},
                                           UnplugCase{"control_on_the_second", 1}),
                         testing::RowName());

}  // namespace
}  // namespace tallumo::caller

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TALLUMO_TWO_SCREENS);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
