#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "card/number_check.h"
#include "game/call_lines.h"
#include "game/card_register.h"
#include "game/card_win.h"
#include "game/mask_counts.h"
#include "game/pattern.h"
#include "tests/drawn_card.h"
#include "tests/drawn_mask.h"
#include "tests/slow_game.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::DrawnCard;
using testing::DrawnMask;

CardEntry Entry(const std::string& serial, const std::vector<std::string_view>& rows) {
  return {serial, serial + ".txt", DrawnCard(rows)};
}

Pattern Named(std::string_view text) { return *ReadPattern(text).pattern; }

using testing::CheckedCard;
using testing::Covered;
using testing::PlaySlowly;
using testing::SlowGame;

Card RandomCard(std::mt19937& random) {
  static const char* const kTexts[] = {"  1 ", "  2 ", " 3  ", "4",    "  5 ", "  6 ", "FREE",
                                       " ** ", "**",   "free", "    ", "",     "  7 ", "  8 "};
  const auto size = static_cast<std::int32_t>(random() % 6);
  Card card(size);
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      card.SetCardCell(col, row, kTexts[random() % std::size(kTexts)]);
    }
  }
  return card;
}

// One to six random cards.
std::vector<CardEntry> RandomCards(std::mt19937& random) {
  std::vector<CardEntry> cards;
  const std::size_t count = 1 + random() % 6;
  for (std::size_t i = 0; i < count; ++i) {
    cards.push_back({"card" + std::to_string(i), "", RandomCard(random)});
  }
  return cards;
}

TEST(CardRegisterTest, CallsAndUndosAgreeWithCheckingEveryCardFromTheStart) {
  static const char* const kCalls[] = {"1", " 2", "3 ", "4",    "5",    "6", "7",
                                       "8", "",   "**", "FREE", "free", "9", " 1 "};
  static const char* const kPatterns[] = {"line",    "corners",       "x",     "plus",
                                          "frame",   "blackout",      "stamp", "two-lines",
                                          "crazy:x", "anywhere:stamp"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 200; ++round) {
    std::vector<CardEntry> cards = RandomCards(random);
    Pattern pattern = Named(kPatterns[random() % std::size(kPatterns)]);
    if (random() % 3 == 0) pattern.Add(Named(kPatterns[random() % std::size(kPatterns)]));
    // Some cards join later, marked by the calls so far.
    std::vector<CardEntry> later;
    while (cards.size() > 1 && random() % 3 == 0) {
      later.push_back(cards.back());
      cards.pop_back();
    }
    CardRegister game;
    for (const CardEntry& entry : cards) game.Add(entry);
    game.SetStages({pattern});
    std::vector<std::string> calls;
    for (int step = 0; step < 14; ++step) {
      if (!later.empty() && random() % 4 == 0) {
        game.Add(later.back());
        cards.push_back(later.back());
        later.pop_back();
      } else if (!calls.empty() && random() % 4 == 0) {
        EXPECT_TRUE(game.Undo());
        calls.pop_back();
      } else {
        calls.emplace_back(kCalls[random() % std::size(kCalls)]);
        game.Call(calls.back());
      }
      const SlowGame slow = PlaySlowly(cards, pattern, calls);
      ASSERT_EQ(game.Winners(), slow.winners) << "round " << round << ", step " << step;
      ASSERT_EQ(game.OneToGoCards(), slow.one_to_go) << "round " << round << ", step " << step;
      for (std::int32_t card = 0; card < game.CardCount(); ++card) {
        const Card now =
            CheckedCard(cards[static_cast<std::size_t>(card)].card, calls, calls.size());
        for (std::int32_t col = 0; col < now.CardCols(); ++col) {
          for (std::int32_t row = 0; row < now.CardRows(); ++row) {
            ASSERT_EQ(game.MarkOf(card, {col, row}).covered, Covered(now, {col, row}))
                << "round " << round << ", card " << card;
          }
        }
      }
    }
    while (game.Undo()) {
    }
    EXPECT_EQ(game.Winners(), PlaySlowly(cards, pattern, {}).winners);
  }
}

TEST(CardRegisterTest, ACallTellsItsNewWinnersAndTheCellsItMarked) {
  CardRegister game;
  game.Add(Entry("a", {"12", "34"}));
  game.Add(Entry("b", {"13", "24"}));
  game.Add(Entry("c", {"56", "78"}));
  const CallResult first = game.Call(" 1 ");
  EXPECT_EQ(first.call, 1);
  EXPECT_EQ(first.cells_marked, 2);
  EXPECT_TRUE(first.new_winners.empty());
  const CallResult second = game.Call("2");
  EXPECT_EQ(second.cells_marked, 2);
  EXPECT_EQ(second.new_winners, (std::vector<Winner>{{0, 2}, {1, 2}}));
  EXPECT_EQ(game.Call("1").cells_marked, 0);
  EXPECT_EQ(game.Calls(), (std::vector<std::string>{"1", "2", "1"}));
  EXPECT_TRUE(game.Undo());
  EXPECT_TRUE(game.Undo());
  EXPECT_TRUE(game.Winners().empty());
  EXPECT_TRUE(game.Undo());
  EXPECT_FALSE(game.Undo());
  EXPECT_EQ(game.CallCount(), 0);
}

TEST(CardRegisterTest, ACardAddedLaterIsMarkedByTheCallsSoFar) {
  CardRegister game;
  game.Add(Entry("a", {"12", "34"}));
  game.Call("5");
  game.Call("1");
  game.Add(Entry("b", {"15", "67"}));
  EXPECT_EQ(game.Winners(), (std::vector<Winner>{{1, 2}}));
  EXPECT_TRUE(game.MarkOf(1, {1, 0}).covered);
  EXPECT_EQ(game.MarkOf(1, {1, 0}).call, 1);
  game.Undo();
  EXPECT_TRUE(game.Winners().empty());
  EXPECT_TRUE(game.MarkOf(1, {1, 0}).covered);
}

// ---- Stages --------------------------------------------------------------

TEST(CardRegisterTest, EachStageHasItsWinnersInWinningOrder) {
  CardRegister game;
  game.Add(Entry("a", {"123", "456", "789"}));
  game.Add(Entry("b", {"147", "258", "369"}));
  game.Add(Entry("c", {"1F3", "4F6", "7F9"}));
  const std::vector<Pattern> stages = {Named("line"), Named("two-lines"), Named("blackout")};
  const std::vector<std::string> calls = {"5", "1", "9", "2", "3", "4", "6", "7", "8"};
  const std::vector<std::vector<Winner>> winners = {
      // c: the middle column before any call; a and b the diagonal at 9.
      {{2, 0}, {0, 3}, {1, 3}},
      // a: the diagonal and row 0 at 3; b the diagonal and column 0 at 3; c
      // the column and the diagonal at 9.
      {{2, 3}, {0, 5}, {1, 5}},
      {{2, 8}, {0, 9}, {1, 9}},
  };
  // Stage by stage over the same calls, and the register's own calls stay.
  game.SetStages(stages);
  for (const std::string& call : calls) game.Call(call);
  for (std::int32_t stage = 0; stage < 3; ++stage) {
    game.SetCurrentStage(stage);
    EXPECT_EQ(game.Winners(), winners[static_cast<std::size_t>(stage)]) << stage;
  }
  EXPECT_EQ(game.CallCount(), 9);
}

// ---- One to go -----------------------------------------------------------

struct OneToGoCase {
  const char* name;
  const char* pattern;
  std::vector<std::string_view> rows;
  std::vector<std::string> calls;
  std::vector<std::string> balls;  // empty: not one to go
};

void PrintTo(const OneToGoCase& row, std::ostream* out) { *out << row.name; }

class OneToGoTest : public ::testing::TestWithParam<OneToGoCase> {};

TEST_P(OneToGoTest, TellsTheBallsThatWouldWin) {
  const OneToGoCase& row = GetParam();
  CardRegister game;
  game.Add(Entry("a", row.rows));
  game.SetStages({Named(row.pattern)});
  for (const std::string& call : row.calls) game.Call(call);
  const std::vector<OneToGo> one = game.OneToGoCards();
  if (row.balls.empty()) {
    EXPECT_TRUE(one.empty());
  } else {
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0].balls, row.balls);
  }
}

const OneToGoCase kOneToGo[] = {
    {"a row short of one", "line", {"123", "456", "789"}, {"1", "2"}, {"3"}},
    {"three lines each short of one",
     "line",
     {"123", "456", "789"},
     {"1", "5", "3"},
     {"7", "2", "9"}},
    {"the free cell counts", "line", {"1F3", "456", "789"}, {"1", "5"}, {"8", "3", "9"}},
    {"a winner is not one to go", "line", {"12", "34"}, {"1", "2"}, {}},
    {"two short of every line", "blackout", {"12", "34"}, {"1"}, {}},
    {"a stamp short of one", "stamp", {"123", "456", "789"}, {"1", "2", "4"}, {"5"}},
    {"a one-cell mask is one to go before any call", "corners", {"7"}, {}, {"7"}},
};

INSTANTIATE_TEST_SUITE_P(Table, OneToGoTest, ::testing::ValuesIn(kOneToGo), testing::RowName());

// The cards one to go worked out from scratch: the slow game of the current
// stage, without the cards kept out of play.
std::vector<OneToGo> OneToGoFromScratch(const CardRegister& game,
                                        const std::vector<Pattern>& stages,
                                        const std::vector<CardEntry>& cards,
                                        const std::vector<std::string>& calls) {
  const Pattern& pattern = stages[static_cast<std::size_t>(game.CurrentStage())];
  std::vector<OneToGo> one = PlaySlowly(cards, pattern, calls).one_to_go;
  std::erase_if(one, [&](const OneToGo& card) { return game.OutOfPlay(card.card).has_value(); });
  return one;
}

// The register keeps one to go call by call; it must be what a count from
// scratch finds after any step, listed in full, counted, and cut short.
void ExpectOneToGoFromScratch(const CardRegister& game, const std::vector<Pattern>& stages,
                              const std::vector<CardEntry>& cards,
                              const std::vector<std::string>& calls, const std::string& where) {
  const std::vector<OneToGo> expected = OneToGoFromScratch(game, stages, cards, calls);
  ASSERT_EQ(game.OneToGoCards(), expected) << where;
  ASSERT_EQ(game.OneToGoCount(), static_cast<std::int32_t>(expected.size())) << where;
  const std::vector<OneToGo> first(
      expected.begin(), expected.begin() + std::min<std::ptrdiff_t>(2, std::ssize(expected)));
  ASSERT_EQ(game.OneToGoCards(2), first) << where;
}

struct OneToGoStepsCase {
  const char* name;
  // "7": call 7; "undo"; "stage 2": make stage 2 current; "out 1": keep
  // card 1 out of play.
  std::vector<std::string_view> steps;
};

void PrintTo(const OneToGoStepsCase& row, std::ostream* out) { *out << row.name; }

class OneToGoStepsTest : public ::testing::TestWithParam<OneToGoStepsCase> {};

TEST_P(OneToGoStepsTest, StaysWhatACountFromScratchFinds) {
  const std::vector<CardEntry> cards = {
      Entry("a", {"123", "456", "789"}), Entry("b", {"147", "258", "369"}),
      Entry("c", {"1F3", "4F6", "7F9"}), Entry("d", {"12", "34"})};
  const std::vector<Pattern> stages = {Named("line"), Named("two-lines"), Named("blackout")};
  CardRegister game;
  for (const CardEntry& entry : cards) game.Add(entry);
  game.SetStages(stages);
  std::vector<std::string> calls;
  ExpectOneToGoFromScratch(game, stages, cards, calls, "at the start");
  for (const std::string_view step : GetParam().steps) {
    if (step == "undo") {
      game.Undo();
      calls.pop_back();
    } else if (step.starts_with("stage ")) {
      game.SetCurrentStage(std::stoi(std::string(step.substr(6))));
    } else if (step.starts_with("out ")) {
      game.KeepOutOfPlay(std::stoi(std::string(step.substr(4))), "kept out");
    } else {
      calls.emplace_back(step);
      game.Call(step);
    }
    ExpectOneToGoFromScratch(game, stages, cards, calls, "after " + std::string(step));
  }
}

const OneToGoStepsCase kOneToGoSteps[] = {
    {"calls one by one to a win", {"1", "2", "5", "3", "9"}},
    {"undo of the call that won", {"1", "2", "3", "undo", "undo", "undo"}},
    {"undo of a call that marked nothing", {"1", "42", "undo", "2"}},
    {"a text called twice", {"1", "1", "2", "undo", "undo"}},
    {"the next stage after a win", {"1", "2", "3", "stage 1", "4", "stage 2", "5"}},
    {"back to an earlier stage", {"5", "1", "stage 2", "9", "stage 0", "undo"}},
    {"a card kept out while one to go", {"1", "2", "out 0", "3", "undo", "stage 1"}},
    {"every ball and back",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "stage 2", "undo", "undo", "undo", "undo",
      "undo", "undo", "undo", "undo", "undo"}},
};

INSTANTIATE_TEST_SUITE_P(Table, OneToGoStepsTest, ::testing::ValuesIn(kOneToGoSteps),
                         testing::RowName());

TEST(CardRegisterTest, OneToGoStaysExactOverDrawnCallsUndosStagesAndCardsKeptOut) {
  static const char* const kCalls[] = {"1", "2", "3", "4", "5", "6", "7", "8", "**", " 1 "};
  static const char* const kPatterns[] = {"line",     "corners",   "x",       "plus",
                                          "blackout", "two-lines", "crazy:x", "anywhere:stamp"};
  std::mt19937 random(20261218);
  for (int round = 0; round < 100; ++round) {
    std::vector<CardEntry> cards = RandomCards(random);
    std::vector<Pattern> stages;
    for (std::size_t i = 0, n = 1 + random() % 3; i < n; ++i) {
      stages.push_back(Named(kPatterns[random() % std::size(kPatterns)]));
    }
    CardRegister game;
    for (const CardEntry& entry : cards) game.Add(entry);
    game.SetStages(stages);
    std::vector<std::string> calls;
    for (int step = 0; step < 16; ++step) {
      const auto choice = random() % 8;
      if (choice == 0 && !calls.empty()) {
        game.Undo();
        calls.pop_back();
      } else if (choice == 1) {
        game.SetCurrentStage(static_cast<std::int32_t>(random() % stages.size()));
      } else if (choice == 2) {
        game.KeepOutOfPlay(static_cast<std::int32_t>(random() % cards.size()), "kept out");
      } else {
        calls.emplace_back(kCalls[random() % std::size(kCalls)]);
        game.Call(calls.back());
      }
      ExpectOneToGoFromScratch(game, stages, cards, calls,
                               "round " + std::to_string(round) + ", step " + std::to_string(step));
    }
  }
}

// ---- Claims --------------------------------------------------------------

TEST(CardRegisterClaimTest, AWinnerShowsItsMarksTheMaskThatWonAndItsCall) {
  CardRegister game;
  game.Add(Entry("0017", {"123", "456", "789"}));
  for (const char* call : {"5", "4", "9", "6"}) game.Call(call);
  const std::vector<Claim> claims = game.ClaimBySerial("17");
  ASSERT_EQ(claims.size(), 1U);
  const Claim& claim = claims[0];
  EXPECT_EQ(claim.entry->serial, "0017");
  EXPECT_EQ(claim.win_call, 4);
  EXPECT_EQ(claim.winning_mask, DrawnMask(".../###/..."));
  EXPECT_TRUE(claim.missing.empty());
  // Column first: (0, 1) is the 4 of the second call.
  ASSERT_EQ(claim.marks.size(), 9U);
  EXPECT_EQ(claim.marks[1].call, 2);
  EXPECT_TRUE(claim.marks[1].covered);
  EXPECT_FALSE(claim.marks[0].covered);
  EXPECT_EQ(claim.marks[0].call, -1);
}

TEST(CardRegisterClaimTest, ANonWinnerShowsWhatItsNearestMaskMisses) {
  CardRegister game;
  game.Add(Entry("5", {"123", "456", "789"}));
  for (const char* call : {"1", "9", "3"}) game.Call(call);
  const std::vector<Claim> claims = game.ClaimBySerial("005");
  ASSERT_EQ(claims.size(), 1U);
  EXPECT_FALSE(claims[0].win_call);
  EXPECT_TRUE(claims[0].winning_mask.empty());
  // Row 0 and both diagonals lack one cell; row 0 is the first of them.
  EXPECT_EQ(claims[0].missing, DrawnMask(".#./.../..."));
}

TEST(CardRegisterClaimTest, SerialsGivenTwiceAreListedAndBothClaimed) {
  CardRegister game;
  game.Add(Entry("18", {"1"}));
  game.Add(Entry("7", {"2"}));
  game.Add(Entry("018", {"3"}));
  game.Add(Entry("0", {"4"}));
  game.Add(Entry("000", {"5"}));
  EXPECT_EQ(game.RepeatedSerials(), (std::vector<std::vector<std::int32_t>>{{0, 2}, {3, 4}}));
  const std::vector<Claim> claims = game.ClaimBySerial("18");
  ASSERT_EQ(claims.size(), 2U);
  EXPECT_EQ(claims[0].card, 0);
  EXPECT_EQ(claims[1].card, 2);
  EXPECT_TRUE(game.ClaimBySerial("19").empty());
  EXPECT_EQ(game.ClaimBySerial("0").size(), 2U);
}

TEST(CardRegisterClaimTest, ACardOutOfPlayNeverWinsAndSaysWhy) {
  CardRegister game;
  game.Add(Entry("1", {"12", "34"}));
  game.Add(Entry("2", {"12", "99"}));
  game.KeepOutOfPlay(1, "number 99 is not of 75-ball bingo");
  game.Call("1");
  game.Call("2");
  EXPECT_EQ(game.Winners(), (std::vector<Winner>{{0, 2}}));
  const Claim claim = game.ClaimBySerial("2").at(0);
  EXPECT_EQ(claim.out_of_play, "number 99 is not of 75-ball bingo");
  EXPECT_FALSE(claim.win_call);
  EXPECT_TRUE(game.OneToGoCards().empty());
}

TEST(CardRegisterClaimTest, ACardOfAnotherSizeIsRefusedByADrawnStage) {
  CardRegister game;
  game.Add(Entry("1", {"123", "456", "789"}));
  game.Add(Entry("2", {"12", "34"}));
  game.Add(Entry("3", {"987", "654", "321"}));
  EXPECT_EQ(game.CommonSize(), 3);
  EXPECT_EQ(game.CardsOfOtherSizes(), std::vector<std::int32_t>{1});
  game.SetStages({Pattern::Drawn(DrawnCard({"x..", ".x.", "..x"}), "diagonal.txt")});
  for (const char* call : {"1", "2", "3", "4", "5", "9"}) game.Call(call);
  EXPECT_EQ(game.Winners(), (std::vector<Winner>{{0, 6}, {2, 6}}));
  const Claim claim = game.ClaimBySerial("2").at(0);
  EXPECT_EQ(claim.refused, "a 2 x 2 card does not fit the 3 x 3 pattern diagonal.txt");
  EXPECT_FALSE(claim.win_call);
}

// ---- Serials and folders ---------------------------------------------------

struct SerialCase {
  const char* name;
  const char* first_line;
  const char* path;
  const char* serial;
};

void PrintTo(const SerialCase& row, std::ostream* out) { *out << row.name; }

class CardSerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(CardSerialTest, IsTheTitlesLastWordOrTheFileName) {
  const SerialCase& row = GetParam();
  EXPECT_EQ(CardSerial(row.first_line, row.path), row.serial);
}

const SerialCase kSerials[] = {
    {"made card", "card 0017", "cards/card-0017.txt", "0017"},
    {"title with blanks", "  Friday  hall 12 \t", "x.txt", "12"},
    {"one word", "A7", "x.txt", "A7"},
    {"a card line", "|  1 |  2 |", "cards/b12.txt", "b12"},
    {"a border line", "+----+----+", "cards/b12.txt", "b12"},
    {"no title", "", "cards/b12.txt", "b12"},
    {"a name without .txt", "", "cards/b12", "b12"},
    {"only the last .txt", "", "b.txt.txt", "b.txt"},
};

INSTANTIATE_TEST_SUITE_P(Table, CardSerialTest, ::testing::ValuesIn(kSerials), testing::RowName());

TEST(CardFolderTest, ReadsEveryCardFileWithItsSerialAndTellsTheOthers) {
  const testing::TempDir dir;
  testing::WriteBytes(dir.File("b.txt"), "\r\n card 0002\r\n+----+\r\n|  7 |\r\n+----+\r\n");
  testing::WriteBytes(dir.File("a.txt"), "+----+\r\n|  5 |\r\n+----+\r\n");
  testing::WriteBytes(dir.File("notes.md"), "no card\r\n");
  std::filesystem::create_directory(dir.File("c.txt"));
  std::filesystem::create_symlink(dir.File("gone"), dir.File("d.txt"));
  const FolderCards read = ReadCardFolder(dir.Path().string());
  EXPECT_FALSE(read.folder_problem);
  ASSERT_EQ(read.cards.size(), 2U);
  EXPECT_EQ(read.cards[0].serial, "a");
  EXPECT_EQ(read.cards[0].card, DrawnCard({"5"}));
  EXPECT_EQ(read.cards[1].serial, "0002");
  EXPECT_EQ(read.cards[1].path, dir.File("b.txt"));
  ASSERT_EQ(read.problems.size(), 1U);
  EXPECT_EQ(read.problems[0].path, dir.File("d.txt"));
  EXPECT_EQ(read.problems[0].problem, "No such file or directory");
  EXPECT_EQ(ReadCardFolder(dir.File("none")).folder_problem, "No such file or directory");
}

struct CodeLineCase {
  const char* name;
  const char* head;  // the file's lines before the table
  const char* tail;  // and after it
  const char* serial;
  const char* code;
};

void PrintTo(const CodeLineCase& row, std::ostream* out) { *out << row.name; }

class CardCodeTest : public ::testing::TestWithParam<CodeLineCase> {};

TEST_P(CardCodeTest, IsReadFromTheCodeLineBeforeTheTable) {
  const CodeLineCase& row = GetParam();
  const testing::TempDir dir;
  const std::string table = "+----+----+\r\n|  1 |  2 |\r\n|  3 |FREE|\r\n+----+----+\r\n";
  testing::WriteBytes(dir.File("card-0017.txt"),
                      std::string(row.head) + table + std::string(row.tail));
  CardEntry entry;
  ASSERT_EQ(ReadCardEntry(dir.File("card-0017.txt"), entry), std::nullopt);
  EXPECT_EQ(entry.serial, row.serial);
  EXPECT_EQ(entry.code, row.code);
  // The code line is no part of the card.
  EXPECT_EQ(entry.card, DrawnCard({"12", "3F"}));
}

const CodeLineCase kCodeLines[] = {
    {"valid", "card 0017\r\n# code K7Q2PX\r\n", "", "0017", "K7Q2PX"},
    {"lower case typed", "card 0017\r\n  # code  k7q2px \r\n", "", "0017", "K7Q2PX"},
    {"too short", "card 0017\r\n# code K7Q2P\r\n", "", "0017", ""},
    {"too long", "card 0017\r\n# code K7Q2PXX\r\n", "", "0017", ""},
    {"wrong characters", "card 0017\r\n# code K7Q2P0\r\n", "", "0017", ""},
    {"no code after the word", "card 0017\r\n# code\r\n", "", "0017", ""},
    {"an invalid line is the code", "card 0017\r\n# code K7Q2P0\r\n# code K7Q2PX\r\n", "", "0017",
     ""},
    {"line after the table ignored", "card 0017\r\n", "# code K7Q2PX\r\n", "0017", ""},
    {"no line", "card 0017\r\n", "", "0017", ""},
    {"code line before the title", "# code K7Q2PX\r\ncard 0017\r\n", "", "0017", "K7Q2PX"},
    // Never the code as the serial: the serial is shown to everyone.
    {"no title", "# code K7Q2PX\r\n", "", "card-0017", "K7Q2PX"},
};

INSTANTIATE_TEST_SUITE_P(Table, CardCodeTest, ::testing::ValuesIn(kCodeLines), testing::RowName());

// ---- One card's first win, as tallumo-check finds it ----------------------

struct CallLinesCase {
  const char* name;
  const char* text;
  std::vector<std::string> calls;
};

void PrintTo(const CallLinesCase& row, std::ostream* out) { *out << row.name; }

class CallLinesTest : public ::testing::TestWithParam<CallLinesCase> {};

TEST_P(CallLinesTest, ReadsOneCallALine) {
  EXPECT_EQ(ReadCallLines(GetParam().text), GetParam().calls);
}

const CallLinesCase kCallLines[] = {
    {"lines", "5\n12\n7", {"5", "12", "7"}},
    {"CR LF and CR", "5\r\n12\r7\r\n", {"5", "12", "7"}},
    {"trimmed", "  5 \t\n\v12\n", {"5", "12"}},
    {"empty lines skipped", "\n\n5\n \n\n7\n", {"5", "7"}},
    {"comments", "# game of Friday\n5 # first\n#\n  # 9\n7#8\n", {"5", "7"}},
    {"inner blanks kept", "B 5\n", {"B 5"}},
    {"nothing", "", {}},
    {"only comments", "# a\n# b", {}},
};

INSTANTIATE_TEST_SUITE_P(Table, CallLinesTest, ::testing::ValuesIn(kCallLines), testing::RowName());

TEST(FirstWinCallTest, AgreesWithTheRegister) {
  static const char* const kCalls[] = {"1", " 2", "3 ", "4", "5", "6", "7", "8", "", "**", "FREE"};
  static const char* const kPatterns[] = {"line", "x", "stamp", "two-lines", "crazy:corners"};
  std::mt19937 random(17);
  for (int round = 0; round < 500; ++round) {
    const Card card = RandomCard(random);
    const Pattern pattern = Named(kPatterns[random() % std::size(kPatterns)]);
    std::vector<std::string> calls(random() % 10);
    for (std::string& call : calls) call = kCalls[random() % std::size(kCalls)];
    if (PlayProblem(pattern, card.CardCols())) continue;
    CardRegister game;
    game.Add({"c", "c.txt", card});
    game.SetStages({pattern});
    for (const std::string& call : calls) game.Call(call);
    const std::vector<Winner>& winners = game.Winners();
    const std::optional<std::int32_t> win = FirstWinCall(pattern, card, CalledList(calls));
    EXPECT_EQ(win, winners.empty() ? std::nullopt : std::optional(winners[0].call))
        << "round " << round;
  }
}

}  // namespace
}  // namespace tallumo
