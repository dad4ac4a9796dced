// The caller's game alone through a whole night, each outcome held to the
// slow game (every card checked again from the start) and to the game file:
// calls, refusals, an undo, the stages, claims of every verdict, a card
// added during play, and a resume.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "caller/core/game.h"
#include "card/card_file.h"
#include "game/pattern.h"
#include "tests/slow_game.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::TempDir;

// Number of card files SetUp writes and of cards in play at the start; the first card added during
// play takes index kCards, after indices 0 to 59.
constexpr int kCards = 60;

// A card file as tallumo-make writes it: the title, then the table.
std::string CardText(const std::string& serial, const Card& card) {
  const std::int32_t size = card.CardCols();
  // Every line ends in "\r\n"; the border line goes before the first row and after each row.
  std::string text = "card " + serial + "\r\n" + BorderLine(size) + "\r\n";
  for (std::int32_t row = 0; row < size; ++row) {
    text += "|";
    for (std::int32_t col = 0; col < size; ++col) {
      const std::string cell(TrimText(card.CardCells(col, row)));
      // Each cell is right-aligned in four columns, so "7" is written as "   7|" and "46" as "
      // 46|".
      text += std::string(4 - cell.size(), ' ') + cell + "|";
    }
    text += "\r\n" + BorderLine(size) + "\r\n";
  }
  return text;
}

// Column col takes five distinct balls from 1 + 15 * col to 15 + 15 * col, so column 2 draws from
// 31 to 45. The card depends only on the state of `random`, so a fixed seed gives the same card on
// every run.
Card HallCard(std::mt19937& random) {
  Card card(5);
  for (std::int32_t col = 0; col < 5; ++col) {
    std::vector<int> column(15);
    std::iota(column.begin(), column.end(), 1 + 15 * col);
    // A shuffle followed by taking the first five entries keeps the balls within a column
    // distinct.
    std::shuffle(column.begin(), column.end(), random);
    for (std::int32_t row = 0; row < 5; ++row) {
      card.SetCardCell(col, row, BallText(column[static_cast<std::size_t>(row)]));
    }
  }
  // The centre cell is overwritten with the free text after the fill, so the ball drawn for it is
  // dropped.
  card.SetCardCell(2, 2, kFreeText);
  return card;
}

// Copies the game's winners in the game's order so they can be compared as a whole with the slow
// game's vector.
std::vector<Winner> WinnersOf(const Game& game) {
  std::vector<Winner> winners;
  for (std::size_t row = 0; row < game.WinnerCount(); ++row) winners.push_back(game.WinnerAt(row));
  return winners;
}

std::vector<std::string> OneToGoLinesOf(const Game& game) {
  std::vector<std::string> lines;
  for (std::size_t row = 0; row < game.OneToGoCount(); ++row) {
    lines.push_back(game.OneToGoLine(row));
  }
  return lines;
}

// Keeps the card indices in the order given, with nothing sorted or removed.
std::vector<std::int32_t> CardsOf(const std::vector<OneToGo>& cards) {
  std::vector<std::int32_t> indices;
  indices.reserve(cards.size());
  for (const OneToGo& one : cards) indices.push_back(one.card);
  return indices;
}

// The cards of `a` not in `b`, both by index.
std::vector<std::int32_t> Without(const std::vector<std::int32_t>& a,
                                  const std::vector<std::int32_t>& b) {
  std::vector<std::int32_t> rest;
  // set_difference works on sorted ranges, so both lists must be in ascending index order; for
  // example a = {3, 5, 9} and b = {5} give {3, 9}.
  std::ranges::set_difference(a, b, std::back_inserter(rest));
  return rest;
}

class GameNightTest : public ::testing::Test {
 protected:
  // Writes card-0001.txt to card-0060.txt and reads them back through the card folder reader, so
  // cards_ holds the same entries the game loads from setup_.cards.
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("cards"));
    // A fixed seed makes the sixty cards, and so every winner and one-to-go list, the same on
    // every run.
    std::mt19937 random(2026);
    for (int i = 1; i <= kCards; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "cards/card-%04d.txt", i);
      // "cards/card-" is eleven characters long, so the serial is the four digits, such as "0001".
      const std::string serial = std::string(name).substr(11, 4);
      testing::WriteBytes(dir_.File(name), CardText(serial, HallCard(random)));
    }
    cards_ = ReadCardFolder(dir_.File("cards")).cards;
    ASSERT_EQ(cards_.size(), static_cast<std::size_t>(kCards));
    setup_.draw = Draw::kTyped;
    setup_.cards = dir_.File("cards");
    setup_.stages = {"line", "blackout"};
    // Each stage name must parse, because the pattern is dereferenced without a check; patterns_
    // is indexed by stage number in Slowly.
    for (const std::string& stage : setup_.stages) patterns_.push_back(*ReadPattern(stage).pattern);
  }

  std::vector<std::string> CallTexts(const Game& game) const {
    std::vector<std::string> texts;
    for (const int ball : game.Calls()) texts.push_back(BallText(ball));
    return texts;
  }

  // Replays every call so far against all of cards_ under the current stage's pattern. cards_ must
  // therefore match the game's cards at all times, which is why the dealt card is pushed and later
  // popped.
  testing::SlowGame Slowly(const Game& game) const {
    return testing::PlaySlowly(cards_, patterns_[game.CurrentStage()], CallTexts(game));
  }

  // "0017  needs B 3, N 33 or G 46" for a card one to go of the slow game:
  // any of them wins.
  std::string OneToGoLine(const OneToGo& one) const {
    std::vector<int> balls;
    // The ball texts are turned back into numbers so they sort numerically; sorting the text would
    // put "33" before "4".
    for (const std::string& text : one.balls) balls.push_back(*BallOfText(BingoKind::k75, text));
    std::ranges::sort(balls);
    std::string line = cards_[static_cast<std::size_t>(one.card)].serial + "  needs ";
    for (std::size_t i = 0; i < balls.size(); ++i) {
      // With three balls the separators are ", " and then " or " before the last ball; a single
      // ball gets no separator.
      if (i > 0) line += i + 1 == balls.size() ? " or " : ", ";
      line += BallName(BingoKind::k75, balls[i]);
    }
    return line;
  }

  // The game as the slow game has it, and as its file has it.
  void ExpectGameIsTheSlowGame(const Game& game) const {
    const testing::SlowGame slow = Slowly(game);
    EXPECT_EQ(WinnersOf(game), slow.winners);
    std::vector<std::string> lines;
    for (const OneToGo& one : slow.one_to_go) lines.push_back(OneToGoLine(one));
    EXPECT_EQ(OneToGoLinesOf(game), lines);
    for (std::size_t row = 0; row < game.WinnerCount(); ++row) {
      const Winner& winner = game.WinnerAt(row);
      // winner.call counts calls from 1, so call - 1 is its index in Calls().
      const int ball = game.Calls()[static_cast<std::size_t>(winner.call - 1)];
      EXPECT_EQ(game.WinnerLine(row), game.Serial(winner.card) + "  ball " +
                                          std::to_string(winner.call) + " (" +
                                          BallName(BingoKind::k75, ball) + ")");
    }
    // The file read back must equal the record in memory, so every change has to be on disk by the
    // time the method returns.
    EXPECT_EQ(ReadGameFile(Path()).record, game.Record());
  }

  // What `outcome` tells, held to the slow games before and after it.
  void ExpectOutcomeIsTheChange(const Outcome& outcome, const testing::SlowGame& before,
                                const Game& game) const {
    // gtest only streams the message when the check fails, so refusal is dereferenced only when it
    // is present.
    EXPECT_FALSE(outcome.refusal) << outcome.refusal->message;
    const testing::SlowGame after = Slowly(game);
    std::vector<Winner> added;
    // The new winners are those after the action but not before it, kept in the order of the slow
    // game after the action.
    for (const Winner& winner : after.winners) {
      if (std::ranges::find(before.winners, winner) == before.winners.end()) {
        added.push_back(winner);
      }
    }
    // After a stage change the slow game checks every card against the new pattern, so all of its
    // winners count as new.
    if (outcome.action == Outcome::Action::kNextStage) added = after.winners;
    // new_winners is not checked for an undo.
    if (outcome.action != Outcome::Action::kUndo) {
      EXPECT_EQ(outcome.new_winners, added);
    }
    // The cards one to go now but not before, and the reverse on the next line, both by card
    // index.
    EXPECT_EQ(outcome.now_one_to_go, Without(CardsOf(after.one_to_go), CardsOf(before.one_to_go)));
    EXPECT_EQ(outcome.no_longer_one_to_go,
              Without(CardsOf(before.one_to_go), CardsOf(after.one_to_go)));
    EXPECT_EQ(outcome.stage, game.CurrentStage());
    ExpectGameIsTheSlowGame(game);
  }

  // A refused action: its message, and the game and its file as they were.
  void ExpectRefused(const Outcome& outcome, const std::string& message, const Game& game,
                     const GameRecord& before) const {
    // A failed ASSERT here returns only from this helper; the test itself goes on.
    ASSERT_TRUE(outcome.refusal);
    // The expected text only has to appear somewhere in the message.
    EXPECT_NE(outcome.refusal->message.find(message), std::string::npos)
        << outcome.refusal->message;
    EXPECT_TRUE(outcome.new_winners.empty());
    // Both the game in memory and its file must be unchanged by the refusal.
    EXPECT_EQ(game.Record(), before);
    EXPECT_EQ(ReadGameFile(Path()).record, before);
  }

  std::string Path() const { return dir_.File("game.txt"); }
  std::string Seeds() const { return dir_.File("seeds"); }

  TempDir dir_;
  GameSetup setup_;
  std::vector<CardEntry> cards_;
  std::vector<Pattern> patterns_;
};

TEST_F(GameNightTest, EveryOutcomeIsTheSlowGamesChangeAndOnTheDisk) {
  // Start writes the game file at Path() before any call is made.
  std::optional<Game> game = Game::Start(Path(), setup_, Seeds());
  EXPECT_EQ(game->Cards().CardsInPlay(), kCards);
  ExpectGameIsTheSlowGame(*game);
  std::vector<int> balls(75);
  std::iota(balls.begin(), balls.end(), 1);
  // A fixed shuffle; fifty of the 75 balls are called, so balls[50] to balls[74] are never called.
  std::shuffle(balls.begin(), balls.end(), std::mt19937(5));

  std::vector<std::string> verdicts;
  std::optional<Winner> first_winner;
  for (std::size_t i = 0; i < 50; ++i) {
    const testing::SlowGame before = Slowly(*game);
    // Every third ball typed with its letter: "g 50".
    const char letter = static_cast<char>(std::tolower(BallLetter(BingoKind::k75, balls[i])));
    const std::string typed =
        i % 3 == 1 ? std::string(1, letter) + " " + BallText(balls[i]) : BallText(balls[i]);
    const Outcome called = game->CallTyped(typed);
    ASSERT_EQ(called.action, Outcome::Action::kCall);
    EXPECT_EQ(called.ball, balls[i]);
    ExpectOutcomeIsTheChange(called, before, *game);

    // The first winner claims under its serial with the first two characters dropped and spaces
    // around it: "0017" is claimed as " 17 ". Its ball count is i + 1, because each pass adds
    // exactly one call, and the undo at i == 10 is followed by calling the same ball again.
    if (!first_winner && game->WinnerCount() > 0) {
      first_winner = game->WinnerAt(0);
      const std::string serial = game->Serial(first_winner->card);
      const Outcome claim = game->Claim(" " + serial.substr(2) + " ");
      ASSERT_TRUE(claim.claim);
      EXPECT_EQ(claim.claim->Line(), serial + ": bingo at ball " + std::to_string(i + 1) + " (" +
                                         BallName(BingoKind::k75, balls[i]) + ")");
      verdicts.emplace_back("bingo");
    } else if (first_winner && first_winner->call + 2 == static_cast<int>(i + 1) &&
               game->CurrentStage() == 0) {
      const std::string serial = game->Serial(first_winner->card);
      EXPECT_EQ(game->Claim(serial).claim->Line(),
                serial + ": bingo, but it had won at ball " + std::to_string(first_winner->call));
      const testing::SlowGame slow = Slowly(*game);
      const auto not_won = std::ranges::find_if(cards_, [&](const CardEntry& entry) {
        return std::ranges::none_of(slow.winners, [&](const Winner& winner) {
          return game->Serial(winner.card) == entry.serial;
        });
      });
      ASSERT_NE(not_won, cards_.end());
      EXPECT_EQ(game->Claim(not_won->serial)
                    .claim->Line()
                    .rfind(not_won->serial + ": not yet \u2014 needs ", 0),
                0u);
      EXPECT_EQ(game->Claim("9999").claim->Line(), "9999: not in play");
      // The check after the loop needs both branches to run exactly once, in this order, so the
      // first win must come by call 24, before the stage changes at i == 25.
      verdicts.insert(verdicts.end(), {"sleeper", "not yet", "not in play"});
    }

    // After five calls: a repeated ball, ball 76, and an untyped call in a typed game are each
    // refused.
    if (i == 4) {
      const GameRecord record = game->Record();
      ExpectRefused(game->CallTyped(BallText(balls[0])), "was called already", *game, record);
      ExpectRefused(game->CallTyped("76"), "is not a ball of 75-ball bingo", *game, record);
      ExpectRefused(game->Call(), "Type the ball", *game, record);
    }
    // The eleventh call is undone, its outcome names the ball taken back, and the same ball is
    // then typed again so the later passes still line up with balls[i].
    if (i == 10) {
      const testing::SlowGame at_ten = Slowly(*game);
      const Outcome undone = game->Undo();
      EXPECT_EQ(undone.action, Outcome::Action::kUndo);
      EXPECT_EQ(undone.ball, balls[i]);
      ExpectOutcomeIsTheChange(undone, at_ten, *game);
      const testing::SlowGame taken_back = Slowly(*game);
      ExpectOutcomeIsTheChange(game->CallTyped(BallText(balls[i])), taken_back, *game);
    }
    if (i == 15) {
      // A card dealt during play: marked by the calls so far; a second card
      // of its serial and a card of another size are refused.
      std::mt19937 random(9);
      // Its own seed keeps the dealt card separate from the sixty.
      const CardEntry dealt{"7001", "dealt", HallCard(random)};
      // The card is pushed before Slowly is called so the slow game includes it; `without` uses
      // cards_ minus its last entry under the stage 0 pattern, which is still the current stage at
      // i == 15.
      cards_.push_back(dealt);
      const testing::SlowGame without = testing::PlaySlowly(
          std::vector<CardEntry>(cards_.begin(), cards_.end() - 1), patterns_[0], CallTexts(*game));
      const Outcome added = game->AddCard(dealt);
      EXPECT_EQ(added.action, Outcome::Action::kCardAdded);
      EXPECT_EQ(added.card, kCards);
      ExpectOutcomeIsTheChange(added, without, *game);
      EXPECT_EQ(game->Cards().CardsInPlay(), kCards + 1);
      const GameRecord record = game->Record();
      // Adding the same serial again and adding a 3 x 3 card to a 5 x 5 game are both refused with
      // no change.
      ExpectRefused(game->AddCard(dealt), "the serial 7001 is given twice", *game, record);
      ExpectRefused(game->AddCard({"7002", "small", Card(3)}), "a card of 3 x 3", *game, record);
    }
    // Moves from "line" to "blackout"; with two stages, a second NextStage is refused.
    if (i == 25) {
      const testing::SlowGame line = Slowly(*game);
      const Outcome next = game->NextStage();
      EXPECT_EQ(next.stage, 1u);
      ExpectOutcomeIsTheChange(next, line, *game);
      ExpectRefused(game->NextStage(), "This is the last stage.", *game, game->Record());
    }
    if (i == 35) {
      // Started again from the file: the same game, without the dealt card,
      // which the file does not hold.
      game.reset();
      // The old game is destroyed before Resume reads its file again.
      game.emplace(Game::Resume(Path(), Seeds()));
      cards_.pop_back();
      EXPECT_EQ(game->CurrentStage(), 1u);
      ExpectGameIsTheSlowGame(*game);
    }
  }
  // Each verdict was produced exactly once, in the order the branches ran.
  EXPECT_EQ(verdicts, (std::vector<std::string>{"bingo", "sleeper", "not yet", "not in play"}));

  const Outcome ended = game->End();
  EXPECT_EQ(ended.action, Outcome::Action::kEnd);
  EXPECT_FALSE(ended.refusal);
  EXPECT_TRUE(ReadGameFile(Path()).record.ended);
  const GameRecord record = game->Record();
  // balls[60] was never called, so the call is refused only because the game has ended.
  for (const Outcome& outcome : {game->CallTyped(BallText(balls[60])), game->Undo(), game->End()}) {
    ExpectRefused(outcome, "The game has ended.", *game, record);
  }
}

// The covered cells of a claimed card, as the claim view dabs them.
std::vector<bool> Dabbed(const MadeClaim& made) {
  std::vector<bool> dabbed;
  for (const CellMark& mark : made.check.claim->marks) dabbed.push_back(mark.covered);
  return dabbed;
}

std::vector<std::string> WinnerRowsOf(const Game& game) {
  std::vector<std::string> rows;
  for (std::size_t row = 0; row < game.WinnerRowCount(); ++row) rows.push_back(game.WinnerRow(row));
  return rows;
}

// Claims are on the disk with their verdicts, and a resumed game has each
// as it was checked: its verdict, its words and its card's marks then, not
// now. A stage gone by keeps its winners under its own heading.
TEST_F(GameNightTest, ClaimsAndEachStagesWinnersStayAsTheyStoodThroughAResume) {
  // The fixed shuffle seed 8 sets how many calls the first win needs.
  std::optional<Game> game = Game::Start(Path(), setup_, Seeds());
  std::vector<int> balls(75);
  std::iota(balls.begin(), balls.end(), 1);
  std::shuffle(balls.begin(), balls.end(), std::mt19937(8));
  std::size_t next = 0;
  while (game->WinnerCount() == 0) ASSERT_FALSE(game->CallTyped(BallText(balls[next++])).refusal);
  const std::string winner = game->Serial(game->WinnerAt(0).card);
  const Outcome bingo = game->Claim(winner);
  ASSERT_TRUE(bingo.claim);
  EXPECT_EQ(bingo.claim->verdict, Verdict::kBingo);
  EXPECT_EQ(bingo.claim->serial, winner);
  // A card not won, which one of the balls still to come marks.
  const auto marked_later = [&](const Card& card) {
    for (std::size_t later = next; later < next + 6; ++later) {
      for (std::int32_t cell = 0; cell < 25; ++cell) {
        if (TrimText(card.CardCells(cell / 5, cell % 5)) == BallText(balls[later])) return true;
      }
    }
    return false;
  };
  // The chosen card must gain a mark after its claim, so the check after the resume can find the
  // stored marks different from the card's marks now.
  const auto loser = std::ranges::find_if(cards_, [&](const CardEntry& entry) {
    return game->Cards().CheckClaim(entry.serial).verdict == Verdict::kNotYet &&
           marked_later(entry.card);
  });
  ASSERT_NE(loser, cards_.end());
  const Outcome phone = game->Claim(" " + loser->serial + " ", ClaimSource::kPhone);
  ASSERT_TRUE(phone.claim);
  EXPECT_EQ(phone.claim->Line().rfind(loser->serial + ": not yet \u2014 needs ", 0), 0u);
  // An unknown serial is not refused; it is recorded as a claim with a not-in-play verdict, which
  // makes three claims in all.
  ASSERT_FALSE(game->Claim("no such").refusal);
  const std::vector<MadeClaim> claimed = game->Claims();
  ASSERT_EQ(claimed.size(), 3u);
  EXPECT_EQ(claimed.front().check.Line(), bingo.claim->Line());
  EXPECT_EQ(claimed.back().check.Line(), "no such: not in play");
  const std::string file = testing::ReadBytes(Path());
  // Each claim line holds the number of calls at the time of the claim, its verdict and its
  // source, with "not yet" written as "not-yet".
  EXPECT_NE(file.find("# claim " + winner + " at " + std::to_string(next) + " bingo from hall\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("# claim " + loser->serial + " at " + std::to_string(next) +
                      " not-yet from phone\r\n"),
            std::string::npos);

  for (int more = 0; more < 3; ++more)
    ASSERT_FALSE(game->CallTyped(BallText(balls[next++])).refusal);
  // The line stage's winners are read before NextStage, under the heading that the winner rows
  // give that stage.
  std::vector<std::string> line_winners = {"Stage 1: line"};
  for (std::size_t row = 0; row < game->WinnerCount(); ++row) {
    line_winners.push_back(game->WinnerLine(row));
  }
  ASSERT_FALSE(game->NextStage().refusal);
  for (int more = 0; more < 3; ++more)
    ASSERT_FALSE(game->CallTyped(BallText(balls[next++])).refusal);
  std::vector<std::string> rows = line_winners;
  rows.emplace_back("Stage 2: blackout");
  for (std::size_t row = 0; row < game->WinnerCount(); ++row) rows.push_back(game->WinnerLine(row));
  EXPECT_EQ(WinnerRowsOf(*game), rows);
  EXPECT_TRUE(game->IsStageRow(0));
  EXPECT_FALSE(game->IsStageRow(1));
  // The second heading sits right after the first stage's heading and winner lines.
  EXPECT_TRUE(game->IsStageRow(line_winners.size()));
  // The two heading rows are not counted as winners.
  EXPECT_EQ(game->ListedWinnerCount(), rows.size() - 2);

  game.reset();
  // Resume must rebuild the winner rows of both stages and each claim exactly as it was checked.
  game.emplace(Game::Resume(Path(), Seeds()));
  EXPECT_EQ(WinnerRowsOf(*game), rows);
  ASSERT_EQ(game->Claims().size(), claimed.size());
  for (std::size_t i = 0; i < claimed.size(); ++i) {
    const MadeClaim& was = claimed[i];
    const MadeClaim& is = game->Claims()[i];
    EXPECT_EQ(is.check.Line(), was.check.Line()) << i;
    EXPECT_EQ(is.check.verdict, was.check.verdict) << i;
    EXPECT_EQ(is.source, was.source) << i;
    ASSERT_EQ(is.check.claim.has_value(), was.check.claim.has_value()) << i;
    if (was.check.claim) {
      EXPECT_EQ(Dabbed(is), Dabbed(was)) << i;
    }
  }
  // The losing card has been marked since its claim; its claim has not.
  const ClaimCheck now = game->Cards().CheckClaim(loser->serial);
  std::vector<bool> dabbed_now;
  for (const CellMark& mark : now.claim->marks) dabbed_now.push_back(mark.covered);
  EXPECT_NE(Dabbed(game->Claims()[1]), dabbed_now);

  ASSERT_FALSE(game->End().refusal);
  const GameRecord ended = game->Record();
  // After the end, a claim is refused, and the claim list does not grow.
  ExpectRefused(game->Claim(winner), "The game has ended.", *game, ended);
  EXPECT_EQ(game->Claims().size(), claimed.size());
}

// Dealing closed by the host and a game's most cards dealt are refused
// each with the reason the room tells its player, changing nothing.
TEST_F(GameNightTest, DealsStopWhenClosedAndAtTheGamesMost) {
  // Dealing starts open with the default limit; the limit here is lowered to 3 and dealing is
  // closed.
  Game game = Game::Start(Path(), setup_, Seeds());
  EXPECT_EQ(game.MostDealt(), kDefaultMostDealt);
  EXPECT_TRUE(game.DealingOpen());
  game.SetMostDealt(3);
  game.SetDealingOpen(false);
  const GameRecord before = game.Record();
  const Outcome closed = game.Deal(true);
  ExpectRefused(closed, "The host has closed dealing.", game, before);
  // reason is a short word for the room, separate from the message shown.
  EXPECT_EQ(closed.refusal->reason, "closed");
  game.SetDealingOpen(true);
  for (std::size_t dealt = 1; dealt <= 3; ++dealt) {
    const Outcome deal = game.Deal(true);
    ASSERT_FALSE(deal.refusal) << deal.refusal->message;
    // DealtCount counts only successful deals.
    EXPECT_EQ(game.DealtCount(), dealt);
  }
  const GameRecord three = game.Record();
  const Outcome full = game.Deal(true);
  ExpectRefused(full, "All 3 cards of this game are dealt.", game, three);
  EXPECT_EQ(full.refusal->reason, "full");
  // Each of the three dealt cards is in play alongside the sixty from the folder.
  EXPECT_EQ(game.Cards().CardsInPlay(), kCards + 3);
  // Other refusals carry no reason for the room.
  game.CallTyped("7");
  game.SetMostDealt(10);
  const Outcome late = game.Deal(false);
  ASSERT_TRUE(late.refusal);
  EXPECT_EQ(late.refusal->reason, "");
}

// A deal adds its line to the end of the game file, which is never written
// again whole for it: what a deal costs does not grow with the file, and
// the lines before it are never at stake.
TEST_F(GameNightTest, EachDealIsAppendedToTheGameFile) {
  Game game = Game::Start(Path(), setup_, Seeds());
  for (const char* ball : {"7", "23"}) ASSERT_FALSE(game.CallTyped(ball).refusal);
  // Returns the file's inode number. A file replaced by a new one has a different inode, so an
  // unchanged inode shows the file was written to in place.
  const auto inode = [this] {
    struct stat status {};
    EXPECT_EQ(::stat(Path().c_str(), &status), 0);
    return status.st_ino;
  };
  const ino_t first = inode();
  for (int deal = 0; deal < 50; ++deal) {
    const std::string before = testing::ReadBytes(Path());
    const Outcome dealt = game.Deal(true);
    ASSERT_FALSE(dealt.refusal) << dealt.refusal->message;
    const std::string after = testing::ReadBytes(Path());
    // The bytes already in the file must be unchanged, and the only new bytes are the deal's line,
    // with "at 2" after the two calls.
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()), "# dealt " + game.Serial(dealt.card) + " at 2\r\n");
    EXPECT_EQ(inode(), first);
  }
  EXPECT_EQ(ReadGameFile(Path()).record, game.Record());
  // A resume reads back all fifty deal lines.
  EXPECT_EQ(Game::Resume(Path(), Seeds()).DealtCards().size(), 50U);
  // A deal cut short by a crash, its line not whole: never given, so the
  // resume drops it from the file, and the next deal is appended after.
  const std::string whole = testing::ReadBytes(Path());
  // Adds a deal line with no line ending, as a write cut short would leave it.
  testing::WriteBytes(Path(), whole + "# dealt P7K2");
  Game resumed = Game::Resume(Path(), Seeds());
  EXPECT_EQ(resumed.Record(), game.Record());
  // Resume gives the same record as before and cuts the file back to its last whole line.
  EXPECT_EQ(testing::ReadBytes(Path()), whole);
  const Outcome next = resumed.Deal(true);
  ASSERT_FALSE(next.refusal) << next.refusal->message;
  EXPECT_EQ(testing::ReadBytes(Path()),
            whole + "# dealt " + resumed.Serial(next.card) + " at 2\r\n");
}

// Both setups are refused by a throw from Start, and no game file is written for either.
TEST_F(GameNightTest, AGameThatCannotBeSetUpMakesNoFile) {
  GameSetup ninety = setup_;
  ninety.kind = BingoKind::k90;
  EXPECT_EQ(SetUpProblem(ninety), "90-ball games are called without cards");
  EXPECT_THROW(Game::Start(Path(), ninety, Seeds()), std::runtime_error);
  GameSetup unread = setup_;
  unread.stages = {"no-such-pattern"};
  EXPECT_THROW(Game::Start(Path(), unread, Seeds()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

// One row of the table: the game's kind, its cards folder and stage names, and the text each
// mistake field must contain.
struct SetUpCase {
  const char* name;
  BingoKind kind;
  const char* cards;  // in the test's folder; "" for none
  std::vector<std::string> stages;
  const char* cards_mistake;   // some of it; "" for none
  const char* stages_mistake;  // some of it; "" for none
};

// gtest prints the row by its name in failure output.
void PrintTo(const SetUpCase& row, std::ostream* out) { *out << row.name; }

class SetUpMistakesTest : public ::testing::TestWithParam<SetUpCase> {};

// Each mistake is found by the field that holds it, before any game file.
TEST_P(SetUpMistakesTest, AreToldByTheFieldThatHoldsThem) {
  const SetUpCase& row = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.File("cards"));
  // A plain file, so that a row can give it where a folder is expected.
  testing::WriteBytes(dir.File("file.txt"), "not a folder\n");
  // A 5 x 5 pattern, for cards of 75 balls only: two corners.
  std::string kite = BorderLine(5) + "\n";
  // Each cell is five characters wide, so a row of five cells is 26 characters; the first row is
  // padded out from one cell, which puts the stars in the top-left and bottom-right corners.
  for (const char* cells : {"| ** |", "|    |", "|    |", "|    |", "|    |    |    |    | ** |"}) {
    std::string line = cells;
    while (line.size() < 26) line += "    |";
    kite += line + "\n" + BorderLine(5) + "\n";
  }
  testing::WriteBytes(dir.File("kite.txt"), kite);
  GameSetup setup;
  setup.kind = row.kind;
  if (*row.cards != '\0') setup.cards = dir.File(row.cards);
  setup.stages.clear();
  for (const std::string& stage : row.stages) {
    // A stage naming kite.txt gets the file's full path, and any text before the name, such as
    // "crazy:", is kept.
    const std::size_t file = stage.find("kite.txt");
    setup.stages.push_back(
        file == std::string::npos ? stage : stage.substr(0, file) + dir.File("kite.txt"));
  }
  const SetUpMistakes mistakes = SetUpMistakesOf(setup);
  // Finding "" always succeeds, so an empty expected text passes this check, and the next check
  // then requires the field itself to be empty.
  EXPECT_NE(mistakes.cards.find(row.cards_mistake), std::string::npos) << mistakes.cards;
  EXPECT_EQ(mistakes.cards.empty(), *row.cards_mistake == '\0') << mistakes.cards;
  EXPECT_NE(mistakes.stages.find(row.stages_mistake), std::string::npos) << mistakes.stages;
  EXPECT_EQ(mistakes.stages.empty(), *row.stages_mistake == '\0') << mistakes.stages;
  // SetUpProblem reports a problem exactly when SetUpMistakesOf finds at least one mistake.
  EXPECT_EQ(SetUpProblem(setup).has_value(), !mistakes.None());
}

// Kinds, cards and stages for each case, with the part of each mistake field's text that is
// expected, "" meaning no mistake.
const SetUpCase kSetUps[] = {
    {"right", BingoKind::k75, "cards", {"line", "full house"}, "", ""},
    {"players' names", BingoKind::k80, "", {"one line", "two lines", "four corners"}, "", ""},
    {"no such folder", BingoKind::k75, "gone", {"line"}, "/gone: No such file or directory", ""},
    {"a file for the folder",
     BingoKind::k75,
     "file.txt",
     {"line"},
     "/file.txt: Not a directory",
     ""},
    {"cards for 90 balls",
     BingoKind::k90,
     "cards",
     {"line"},
     "90-ball games are called without cards",
     ""},
    {"an unknown pattern",
     BingoKind::k75,
     "",
     {"line", "fullhouse"},
     "",
     "unknown pattern \"fullhouse\"; patterns are: line (one line), "},
    {"both at once", BingoKind::k90, "cards", {"lines"}, "90-ball", "unknown pattern \"lines\""},
    {"a pattern too large for the kind's card",
     BingoKind::k80,
     "",
     {"kite.txt"},
     "",
     "a 4 x 4 card does not fit the 5 x 5 pattern "},
    {"a pattern of the kind's card", BingoKind::k75, "", {"crazy:kite.txt"}, "", ""},
};

// gtest test names allow only letters, digits and '_', so every other character of a case name
// becomes '_', and "players' names" becomes "players__names".
INSTANTIATE_TEST_SUITE_P(Table, SetUpMistakesTest, ::testing::ValuesIn(kSetUps),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                           }
                           return name;
                         });

TEST_F(GameNightTest, ARandomGameDrawsItsBallsAndRefusesTypedOnesAndUndo) {
  // The game draws its own balls, so Call() needs no ball.
  setup_.draw = Draw::kRandom;
  Game game = Game::Start(Path(), setup_, Seeds());
  const testing::SlowGame before = Slowly(game);
  const Outcome called = game.Call();
  ASSERT_FALSE(called.refusal);
  EXPECT_EQ(game.Calls(), std::vector<int>{called.ball});
  ExpectOutcomeIsTheChange(called, before, game);
  const GameRecord record = game.Record();
  // In a random game, typed balls and undo are both refused without changing the game or its file.
  ExpectRefused(game.CallTyped("7"), "draws its own balls", game, record);
  ExpectRefused(game.Undo(), "no undo", game, record);
  EXPECT_FALSE(game.CanUndo());
}

}  // namespace
}  // namespace tallumo::caller
