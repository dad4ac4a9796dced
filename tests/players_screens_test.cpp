// The players' screens' panels on Qt's offscreen platform: the join
// address as text and as a QR code that zbarimg reads off the board's
// pixels at 1920 x 1080, a quarter of its height at least; and "Claims",
// every claim newest first, a selected one drawn in the claim view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>

#include "caller/window/board_window.h"
#include "caller/window/caller_window.h"
#include "caller/window/join_code.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::TempDir;

// Runs `command` through the shell and returns everything it wrote on standard output, read in
// 4096-byte pieces until fread gives 0. The exit status from pclose is dropped, and a popen
// failure returns an empty string, so a missing tool only shows up as a failed comparison in the
// caller.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  ::pclose(pipe);
  return out;
}

TEST(JoinUrlTest, NamesTheAddressPlayersOpen) {
  EXPECT_EQ(JoinUrl(QStringLiteral("127.0.0.1:8080"), 8080),
            QStringLiteral("http://127.0.0.1:8080/"));
  // Every interface: the machine's own address, never the wildcard.
  const QString wildcard = QHostAddress(QHostAddress::AnyIPv4).toString();
  for (const QString& listen : {QStringLiteral("8080"), wildcard + QStringLiteral(":8080")}) {
    const QString url = JoinUrl(listen, 8123);
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://"))) << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral(":8123/"))) << url.toStdString();
    EXPECT_FALSE(url.contains(wildcard)) << url.toStdString();
  }
  QString address;
  int port = 0;
  EXPECT_TRUE(SplitListen(QStringLiteral("127.0.0.1:0"), address, port));
  EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
  // Rejected: empty text, a word, a bare number past 65535, and an address with nothing after its
  // colon. `address` and `port` are reused between calls, so only the return value is checked.
  for (const char* bad : {"", "x", "70000", "127.0.0.1:"}) {
    EXPECT_FALSE(SplitListen(QString::fromLatin1(bad), address, port)) << bad;
  }
}

// The window has the size of a 1920 x 1080 screen, so the code must be at least 1080 / 4 = 270
// pixels on its shorter side.
TEST(BoardJoinTest, TheBoardsCodeReadsAsTheJoinAddressFromAfar) {
  TempDir dir;
  BoardWindow board;
  board.resize(1920, 1080);
  board.show();
  const QString url = QStringLiteral("http://127.0.0.1:8080/");
  board.ShowJoin(url);
  // Lets the posted show and layout events run, so the code's size has settled before it is read.
  QApplication::processEvents();
  auto* code = board.findChild<JoinCode*>(QStringLiteral("Join code"));
  ASSERT_NE(code, nullptr);
  EXPECT_GE(std::min(code->width(), code->height()), 1080 / 4);
  auto* text = board.findChild<QLabel*>(QStringLiteral("Join address"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), url);
  const std::string picture = dir.File("board.png");
  // The window's own pixels go to a PNG in the temporary folder. -Sdisable then -Sqrcode.enable
  // makes zbarimg look for QR codes only, and --raw prints just the data and a newline.
  ASSERT_TRUE(board.grab().toImage().save(QString::fromStdString(picture)));
  EXPECT_EQ(Output("zbarimg -q --raw -Sdisable -Sqrcode.enable " + picture + " 2>/dev/null"),
            url.toStdString() + "\n");
}

// Cards 0001 (1 16 across the top) and 0002 in dir/cards.
void WriteTwoCards(const TempDir& dir) {
  std::filesystem::create_directory(dir.File("cards"));
  for (const char* serial : {"0001", "0002"}) {
    std::string text = std::string("card ") + serial + "\r\n+----+----+\r\n";
    // The serial's last digit picks the numbers: card 0001 gets 1 and 16 on top and 2 and 17
    // below, card 0002 gets 3, 18, 4 and 19. Every line ends in CR LF.
    text += serial[3] == '1' ? "|  1 | 16 |\r\n+----+----+\r\n| 2  | 17 |\r\n"
                             : "|  3 | 18 |\r\n+----+----+\r\n| 4  | 19 |\r\n";
    text += "+----+----+\r\n";
    testing::WriteBytes(dir.File(std::string("cards/") + serial + ".txt"), text);
  }
}

// Balls 1 then 16 complete card 0001's top row at the second ball, while card 0002 holds neither
// number. Claims "2" then "1" follow, so the later claim, 0001, must be row 0, and "2" must find
// 0002 without its zeros.
TEST(ClaimsListTest, ListsEveryClaimNewestFirstAndShowsTheSelectedCard) {
  TempDir dir;
  WriteTwoCards(dir);
  GameSetup setup;
  setup.draw = Draw::kTyped;
  setup.cards = dir.File("cards");
  CallerWindow window(dir.File("game.txt"), dir.File("seeds"),
                      Game::Start(dir.File("game.txt"), setup, dir.File("seeds")), setup);
  window.resize(1200, 860);
  window.show();
  QApplication::processEvents();
  auto* ball = window.findChild<QLineEdit*>(QStringLiteral("Ball"));
  auto* claim = window.findChild<QLineEdit*>(QStringLiteral("Claim"));
  auto* claims = window.findChild<QListView*>(QStringLiteral("Claims"));
  ASSERT_TRUE(ball && claim && claims);
  EXPECT_EQ(claims->accessibleName(), QStringLiteral("Claims"));
  for (const char* typed : {"1", "16"}) {
    ball->setText(QString::fromLatin1(typed));
    window.BallEntered();
  }
  for (const char* serial : {"2", "1"}) {
    claim->setText(QString::fromLatin1(serial));
    window.ClaimEntered();
  }
  // Gives the index of a row's single column, whose display text is the claim's line.
  const auto row = [claims](int row) { return claims->model()->index(row, 0); };
  ASSERT_EQ(claims->model()->rowCount(), 2);
  EXPECT_EQ(row(0).data().toString(), QStringLiteral("0001: bingo at ball 2 (I 16)"));
  EXPECT_TRUE(row(1).data().toString().startsWith(QStringLiteral("0002: not yet")));
  // Selecting the older claim must put that same line into the Verdict label.
  claims->setCurrentIndex(row(1));
  auto* verdict = window.findChild<QLabel*>(QStringLiteral("Verdict"));
  ASSERT_NE(verdict, nullptr);
  EXPECT_EQ(verdict->text(), row(1).data().toString());
}

// A printed card's QR code holds a link to its page: scanned into Claim,
// the link's serial is claimed, and anything else is taken as typed.
TEST(ClaimsListTest, AScannedLinkClaimsTheCardOfItsSerial) {
  TempDir dir;
  WriteTwoCards(dir);
  GameSetup setup;
  setup.draw = Draw::kTyped;
  setup.cards = dir.File("cards");
  CallerWindow window(dir.File("game.txt"), dir.File("seeds"),
                      Game::Start(dir.File("game.txt"), setup, dir.File("seeds")), setup);
  auto* ball = window.findChild<QLineEdit*>(QStringLiteral("Ball"));
  auto* claim = window.findChild<QLineEdit*>(QStringLiteral("Claim"));
  auto* verdict = window.findChild<QLabel*>(QStringLiteral("Verdict"));
  ASSERT_TRUE(ball && claim && verdict);
  for (const char* typed : {"1", "16"}) {
    ball->setText(QString::fromLatin1(typed));
    window.BallEntered();
  }
  // Each scanned text pairs with the verdict it must start with. The serial item is found among
  // other items and with spaces around the text. "%30001" is percent-decoded to 0001. A link with
  // no serial item is claimed as its whole text, and a bare serial is claimed as typed.
  const struct {
    const char* scanned;
    const char* verdict;
  } kScans[] = {
      {"https://hall.example/?serial=0001", "0001: bingo at ball 2 (I 16)"},
      {" https://hall.example/play?night=3&serial=2&x=y ", "0002: not yet"},
      {"https://hall.example/?serial=%30001", "0001: bingo at ball 2 (I 16)"},
      {"https://hall.example/?card=0001", "https://hall.example/?card=0001: not in play"},
      {"https://hall.example/0001", "https://hall.example/0001: not in play"},
      {"0001", "0001: bingo at ball 2 (I 16)"},
  };
  for (const auto& scan : kScans) {
    claim->setText(QString::fromLatin1(scan.scanned));
    window.ClaimEntered();
    EXPECT_TRUE(verdict->text().startsWith(QString::fromLatin1(scan.verdict)))
        << scan.scanned << ": " << verdict->text().toStdString();
  }
  window.Board().close();
}

}  // namespace
}  // namespace tallumo::caller
