// The caller's hall on the game core: cards kept out of play with their
// reason, the winners' and one-to-go lines, and the verdict of each claim.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "caller/core/game_file.h"
#include "caller/core/hall.h"
#include "card/card_file.h"
#include "game/pattern.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// A card file as tallumo-make writes it: the title, then the table.
std::string CardText(const std::string& serial, const std::vector<std::vector<std::string>>& rows) {
  // The table's width is taken from the number of rows, so each card is written as a square; a
  // wider row is still written cell by cell.
  const auto size = static_cast<std::int32_t>(rows.size());
  std::string text = "card " + serial + "\r\n" + BorderLine(size) + "\r\n";
  for (const auto& row : rows) {
    text += "|";
    for (const std::string& cell : row) {
      // Each cell is right-aligned in four characters, so "1" becomes "|   1|" and "FREE" fills
      // its cell with no padding.
      text += std::string(4 - cell.size(), ' ') + cell + "|";
    }
    text += "\r\n" + BorderLine(size) + "\r\n";
  }
  return text;
}

// Each test starts from a fresh temporary folder holding cards 0001 and 0002, and a 75-ball record
// with typed calls, a line stage and then a blackout stage.
class HallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Card("a.txt", "0001", {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    // Card 0002 shares 1 and 2 with 0001 and has FREE in its corner, so it can finish its top row
    // or its diagonal 1, 12, FREE.
    Card("b.txt", "0002", {{"1", "2", "10"}, {"11", "12", "13"}, {"14", "15", "FREE"}});
    record_.kind = BingoKind::k75;
    record_.draw = Draw::kTyped;
    record_.cards = dir_.Path().string();
    record_.stages = {"line", "blackout"};
  }

  void Card(const std::string& file, const std::string& serial,
            const std::vector<std::vector<std::string>>& rows) {
    WriteBytes(dir_.File(file), CardText(serial, rows));
  }

  TempDir dir_;
  GameRecord record_;
};

// The lines of the winners and of the cards one to go.
std::vector<std::string> WinnerLines(const Hall& hall) {
  std::vector<std::string> lines;
  for (const Winner& winner : hall.Winners()) lines.push_back(hall.WinnerLine(winner));
  return lines;
}

// Only cards for which IsOneToGo holds give a line, in card order.
std::vector<std::string> OneToGoLines(const Hall& hall) {
  std::vector<std::string> lines;
  for (std::int32_t card = 0; card < hall.CardCount(); ++card) {
    if (hall.IsOneToGo(card)) lines.push_back(hall.OneToGoLine(card));
  }
  return lines;
}

// A stage that cannot be read is told once, by the pattern reader's words.
TEST_F(HallTest, AStageThatCannotBeReadIsToldOnce) {
  const std::string gone = dir_.File("gone");
  const std::string folder = dir_.Path().string();
  // The system's words for a folder read as a card follow the second.
  for (const auto& [stage, told] :
       {std::pair{gone, UnknownPattern(gone)},
        std::pair{"crazy:" + folder, "crazy:" + folder + ": cannot read pattern: "}}) {
    record_.stages = {"line", stage};
    try {
      Hall hall(record_);
      ADD_FAILURE() << stage;
    } catch (const std::runtime_error& error) {
      const std::string what = error.what();
      EXPECT_TRUE(what.starts_with(told)) << what;
      // The search for a second copy of the stage starts just past the first one, so a stage
      // repeated in the message fails here.
      EXPECT_EQ(what.find(stage, what.find(stage) + 1), std::string::npos) << what;
    }
  }
}

// Each ball named wins by itself: the last is told as the choice it is.
TEST_F(HallTest, OneToGoNamesTheBallsThatWouldWinAsAChoice) {
  // The card sits in a folder of its own, so the two cards from SetUp take no part in this test.
  std::filesystem::create_directory(dir_.File("one"));
  Card("one/c.txt", "0003", {{"1", "16", "31"}, {"2", "FREE", "32"}, {"3", "18", "33"}});
  record_.cards = dir_.File("one");
  Hall hall(record_);
  // After 2, the middle row 2, FREE, 32 is the only line one ball short.
  hall.Call(2);
  EXPECT_EQ(OneToGoLines(hall), (std::vector<std::string>{"0003  needs N 32"}));
  hall.Call(16);
  EXPECT_EQ(OneToGoLines(hall), (std::vector<std::string>{"0003  needs I 18 or N 32"}));
  // After 1, 2 and 16, column 1, 2, 3 needs 3, row 1, 16, 31 needs 31, and the diagonal 1, FREE,
  // 33 needs 33. The other diagonal, 31, FREE, 3, still needs two balls and is not listed. The
  // balls are listed in ascending order with their letters.
  hall.Call(1);
  EXPECT_EQ(OneToGoLines(hall),
            (std::vector<std::string>{"0003  needs B 3, I 18, N 31, N 32 or N 33"}));
}

TEST_F(HallTest, WinnersOneToGoAndEachVerdictAsTheCallsComeIn) {
  Hall hall(record_);
  EXPECT_EQ(hall.CardsInPlay(), 2);
  EXPECT_TRUE(hall.Problems().empty());
  hall.Call(1);
  hall.Call(2);
  // Card 0001 needs 3 for its top row; card 0002 can finish its top row with 10 or its diagonal
  // with 12.
  EXPECT_EQ(OneToGoLines(hall),
            (std::vector<std::string>{"0001  needs B 3", "0002  needs B 10 or B 12"}));
  // A claim by "2" finds serial 0002, and the verdict names 10 as the missing ball.
  EXPECT_EQ(hall.CheckClaim("2").Line(), "0002: not yet \u2014 needs 10");
  EXPECT_TRUE(WinnerLines(hall).empty());
  EXPECT_EQ(hall.Call(3).new_winners, (std::vector<Winner>{{0, 3}}));
  EXPECT_EQ(WinnerLines(hall), (std::vector<std::string>{"0001  ball 3 (B 3)"}));
  // Spaces around the claimed serial and its missing leading zeros do not stop the match.
  EXPECT_EQ(hall.CheckClaim(" 1 ").Line(), "0001: bingo at ball 3 (B 3)");
  EXPECT_EQ(OneToGoLines(hall), (std::vector<std::string>{"0002  needs B 10 or B 12"}));
  hall.Call(10);
  EXPECT_EQ(WinnerLines(hall),
            (std::vector<std::string>{"0001  ball 3 (B 3)", "0002  ball 4 (B 10)"}));
  // A claim that comes after a card has won still says bingo, and names the ball at which the card
  // first won.
  EXPECT_EQ(hall.CheckClaim("0001").Line(), "0001: bingo, but it had won at ball 3");
  EXPECT_EQ(hall.CheckClaim("99").Line(), "99: not in play");

  const ClaimCheck claim = hall.CheckClaim("2");
  EXPECT_EQ(claim.Line(), "0002: bingo at ball 4 (B 10)");
  ASSERT_TRUE(claim.claim);
  EXPECT_EQ(claim.claim->winning_mask, (Mask{{0, 0}, {1, 0}, {2, 0}}));

  // Undo takes back the call of 10, so only 0001 remains a winner.
  hall.Undo();
  EXPECT_EQ(WinnerLines(hall), (std::vector<std::string>{"0001  ball 3 (B 3)"}));
  // In the blackout stage the mask covers all 9 cells, the line stage's winners no longer count,
  // and 0001 needs every ball not yet called.
  hall.NextStage();
  EXPECT_EQ(hall.StageMask().size(), 9u);  // blackout
  EXPECT_TRUE(WinnerLines(hall).empty());
  EXPECT_EQ(hall.CheckClaim("1").Line(), "0001: not yet \u2014 needs 4, 5, 6, 7, 8, 9");
}

TEST_F(HallTest, RecordsCallsAndStageAreReplayed) {
  record_.events = {{GameEvent::Type::kCall, 1},
                    {GameEvent::Type::kCall, 2},
                    {GameEvent::Type::kCall, 3},
                    {GameEvent::Type::kNextStage, 0}};
  // The Hall is const: the three calls and the stage change come only from the record's events,
  // which are replayed when it is built.
  const Hall hall(record_);
  EXPECT_EQ(hall.StageMask().size(), 9u);
  // The line of 1, 2, 3 was won at the third call; blackout not yet.
  EXPECT_EQ(hall.CheckClaim("1").Line(), "0001: not yet \u2014 needs 4, 5, 6, 7, 8, 9");
  EXPECT_TRUE(hall.Winners().empty());
}

TEST_F(HallTest, CardsThatCannotPlayAreListedWithTheirReasonAndKeptOut) {
  // Four faults are tested here: a ball outside 1 to 75, a 2 x 2 card among 3 x 3 ones, the serial
  // 002, which is read as the same serial as 0002, and an empty file.
  Card("c.txt", "0003", {{"1", "2", "76"}, {"4", "5", "6"}, {"7", "8", "9"}});
  Card("d.txt", "0004", {{"1", "2"}, {"4", "5"}});
  Card("e.txt", "002", {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
  WriteBytes(dir_.File("f.txt"), "");
  Hall hall(record_);
  // Both cards that share a serial are kept out, so only 0001 plays.
  EXPECT_EQ(hall.CardsInPlay(), 1);
  const std::string folder = dir_.Path().string();
  std::string problems;
  for (const std::string& problem : hall.Problems()) problems += problem + "\n";
  EXPECT_NE(problems.find(folder + "/c.txt: \"76\" is not a ball of 75-ball bingo"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems.find(folder + "/d.txt: a card of 2 x 2, the others are 3 x 3"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems.find(folder + "/b.txt: the serial 0002 is given twice"), std::string::npos)
      << problems;
  EXPECT_NE(problems.find(folder + "/e.txt: the serial 002 is given twice"), std::string::npos)
      << problems;
  EXPECT_NE(problems.find(folder + "/f.txt: a card of 0 x 0"), std::string::npos) << problems;
  // Calling 76 matches no card in play, so 0001 still needs only 3.
  hall.Call(76);
  hall.Call(1);
  hall.Call(2);
  EXPECT_EQ(hall.CheckClaim("3").Line(), "0003: not in play");
  EXPECT_EQ(OneToGoLines(hall), (std::vector<std::string>{"0001  needs B 3"}));
}

// A serial that could not go to a phone, a page or the room's link keeps
// its card out of play, named with its file; the rest play, and a card put
// in play during the game keeps to the same rule.
TEST_F(HallTest, CardsWhoseSerialIsNotPlainAreKeptOutNamingTheirFile) {
  const std::vector<std::vector<std::string>> rows{
      {"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}};
  // The serial is 33 characters long, one more than the 32-character serial of y.txt, which is
  // accepted.
  const std::string too_long(33, '7');
  // The literal is split so that the hex escape stops at 9c; written as one literal, "\x9c104"
  // would run on into the digits.
  Card("u.txt",
       "\xc3\x9c"
       "104",
       rows);
  Card("v.txt", "01<b>3", rows);
  Card("w.txt", too_long, rows);
  Card("x.txt", "A-1_b.2", rows);
  Card("y.txt", std::string(32, '8'), rows);
  Hall hall(record_);
  // Cards 0001, 0002, A-1_b.2 and the 32-character serial play; three are kept out.
  EXPECT_EQ(hall.CardsInPlay(), 4);
  const std::string folder = dir_.Path().string();
  std::string problems;
  for (const std::string& problem : hall.Problems()) problems += problem + "\n";
  EXPECT_EQ(hall.Problems().size(), 3U) << problems;
  for (const auto& [file, serial] :
       std::vector<std::pair<std::string, std::string>>{{"u.txt",
                                                         "\xc3\x9c"
                                                         "104"},
                                                        {"v.txt", "01<b>3"},
                                                        {"w.txt", too_long}}) {
    EXPECT_NE(problems.find(folder + "/" + file + ": the serial \"" + serial + "\" is not 1 to 32"),
              std::string::npos)
        << problems;
    // A serial that was kept out is reported "not in play" in its own words, not as a card that
    // was never given.
    EXPECT_EQ(hall.CheckClaim(serial).Line(), serial + ": not in play");
  }
  for (const char* serial : {"A-1_b.2", "0001"}) {
    EXPECT_NE(hall.CheckClaim(serial).verdict, Verdict::kNotInPlay) << serial;
  }
  // AddCard returns a string when it refuses the card, and the count of cards in play stays the
  // same.
  const auto added = hall.AddCard({"P<1>", "added", ::tallumo::Card(3)});
  ASSERT_TRUE(std::holds_alternative<std::string>(added));
  EXPECT_NE(std::get<std::string>(added).find("the serial \"P<1>\" is not"), std::string::npos);
  EXPECT_EQ(hall.CardsInPlay(), 4);
}

TEST(HallWithoutCardsTest, CallsOnly) {
  GameRecord record;
  // A 90-ball record with no cards folder still accepts calls; every claim is then "not in play".
  record.kind = BingoKind::k90;
  record.stages = {"line"};
  Hall hall(record);
  hall.Call(90);
  EXPECT_EQ(hall.CardsInPlay(), 0);
  EXPECT_EQ(hall.CardCount(), 0);
  EXPECT_EQ(hall.CheckClaim("7").Line(), "7: not in play");
}

TEST(HallWithoutCardsTest, PatternThatCannotBeReadIsRefused) {
  GameRecord record;
  // The stage is a path that does not exist, so building the Hall throws before any call.
  record.stages = {"/no/such/pattern.txt"};
  EXPECT_THROW(Hall{record}, std::runtime_error);
}

}  // namespace
}  // namespace tallumo::caller
