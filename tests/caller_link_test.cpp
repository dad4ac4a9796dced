// The caller's side of the link to tallumo-room: the events a game tells,
// numbered from its own file so that a resumed game numbers them the same;
// the seed never told before the end; the dealt cards' lines in the game
// file; the room's lines read, malformed ones dropped.

#include <gtest/gtest.h>
#include <poll.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "caller/core/game.h"
#include "caller/core/room_link.h"
#include "caller/core/room_process.h"
#include "game/card_folder.h"
#include "game/claim_code.h"
#include "tests/line_card_text.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using nlohmann::json;
using testing::LineCardText;
using testing::TempDir;

std::vector<std::int64_t> Ids(const std::vector<std::string>& lines) {
  std::vector<std::int64_t> ids;
  ids.reserve(lines.size());
  for (const std::string& line : lines)
    ids.push_back(json::parse(line).at("id").get<std::int64_t>());
  return ids;
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("cards"));
    testing::WriteBytes(dir_.File("cards/0017.txt"), LineCardText("0017"));
  }
  GameSetup Typed() const {
    GameSetup setup;
    setup.draw = Draw::kTyped;
    setup.cards = dir_.File("cards");
    setup.stages = {"line", "blackout"};
    return setup;
  }
  // The lines a live game sends: its start, then each outcome's.
  static void Told(std::vector<std::string>& lines, const Game& game, const Outcome& outcome) {
    for (std::string& line : OutcomeLines(game, outcome)) lines.push_back(std::move(line));
  }

  TempDir dir_;
};

TEST_F(LinkTest, ResumedGameNumbersItsEventsAsTheLiveGameDid) {
  const std::string path = dir_.File("game.txt");
  std::vector<std::string> live;
  {
    Game game = Game::Start(path, Typed(), dir_.File("seeds"));
    live = ReplayLines(game.Record());
    for (const char* ball : {"1", "16", "31", "46", "75"}) Told(live, game, game.CallTyped(ball));
    // Claims tell the room nothing, but each is a line of the file: the
    // events after them are numbered past them, live and replayed alike.
    Told(live, game, game.Claim("17", ClaimSource::kPhone));  // not yet
    Told(live, game, game.Undo());                            // 75 taken back
    Told(live, game, game.CallTyped("61"));                   // the top row: a line
    Told(live, game, game.Claim("0017", ClaimSource::kHall));
    Told(live, game, game.NextStage());
    Told(live, game, game.CallTyped("2"));
    Told(live, game, game.CallTyped("2"));  // refused: called already
  }
  const std::vector<std::int64_t> live_ids = Ids(live);
  for (std::size_t i = 1; i < live_ids.size(); ++i) EXPECT_LT(live_ids[i - 1], live_ids[i]);

  Game resumed = Game::Resume(path, dir_.File("seeds"));
  const std::vector<std::string> replayed = ReplayLines(resumed.Record());
  // The same lines, the call taken back and its undo too.
  EXPECT_EQ(replayed, live);
  // The line won at the fifth call, 61, and is told with its serial.
  bool told_winner = false;
  for (const std::string& line : replayed) {
    const json event = json::parse(line);
    if (event.at("type") != "winners") continue;
    EXPECT_EQ(event.at("winners").at(0).at("serial"), "0017");
    EXPECT_EQ(event.at("winners").at(0).at("ball"), 61);
    told_winner = true;
  }
  EXPECT_TRUE(told_winner);
}

// The balls standing after `lines`, each undo taking back the last one as
// the room's log has it; false when an undo is of another ball.
bool UndoesTakeBackTheLastBall(const std::vector<std::string>& lines) {
  std::vector<int> balls;
  for (const std::string& line : lines) {
    const json event = json::parse(line);
    if (event.at("type") == "call") balls.push_back(event.at("ball").get<int>());
    if (event.at("type") != "undo") continue;
    if (balls.empty() || balls.back() != event.at("ball").get<int>()) return false;
    balls.pop_back();
  }
  return true;
}

// A stage change and a deal between a call and its undo, or after it,
// keep their ids; a room told the game again is told the call taken back
// and its undo with the ids the live game gave them.
TEST_F(LinkTest, ACallTakenBackAndItsUndoAreToldAgainWithTheLiveIds) {
  const std::string path = dir_.File("game.txt");
  std::vector<std::string> live;
  std::vector<CardEntry> dealt;
  {
    Game game = Game::Start(path, Typed(), dir_.File("seeds"));
    live = ReplayLines(game.Record());
    Told(live, game, game.CallTyped("1"));
    Told(live, game, game.NextStage());
    Told(live, game, game.CallTyped("16"));
    Told(live, game, game.Undo());  // 16 taken back
    const Outcome deal = game.Deal(true);
    ASSERT_FALSE(deal.refusal);
    Told(live, game, deal);
    Told(live, game, game.CallTyped("31"));
    dealt = game.DealtCards();
  }
  std::vector<std::string> told_types;
  told_types.reserve(live.size());
  for (const std::string& line : live) told_types.push_back(json::parse(line).at("type"));
  EXPECT_EQ(told_types,
            (std::vector<std::string>{"stage", "call", "stage", "call", "undo", "call"}));
  EXPECT_EQ(Ids(live), (std::vector<std::int64_t>{1, 3, 5, 7, 9, 13}));
  EXPECT_TRUE(UndoesTakeBackTheLastBall(live));

  const GameRecord read = ReadGameFile(path).record;
  EXPECT_EQ(read.Calls(), (std::vector<int>{1, 31}));
  EXPECT_EQ(EventPlaces(read), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ReplayLines(read, dealt), live);
  Game resumed = Game::Resume(path, dir_.File("seeds"));
  EXPECT_EQ(ReplayLines(resumed.Record(), resumed.DealtCards()), live);
  EXPECT_EQ(resumed.Calls(), (std::vector<int>{1, 31}));
}

// A file written before calls taken back kept their line: the undo alone,
// read and numbered as it was (the undo two places, the call's and its
// own), and not told again, having no call to take back.
TEST(OldGameFileTest, AnUndoWhoseCallLineIsGoneIsNumberedAsBefore) {
  const std::vector<std::string> lines{"# tallumo game 1", "# kind 75",        "# draw typed",
                                       "# stage line",     "# stage blackout", "7",
                                       "# next stage",     "# undo 23",        "41"};
  const GameRecord record = ParseGameLines(lines, true).record;
  EXPECT_EQ(record.Calls(), (std::vector<int>{7, 41}));
  EXPECT_EQ(EventPlaces(record), (std::vector<std::int64_t>{1, 2, 4, 5}));
  EXPECT_EQ(GameLines(record), lines);
  const std::vector<std::string> replayed = ReplayLines(record);
  EXPECT_EQ(Ids(replayed), (std::vector<std::int64_t>{1, 3, 5, 11}));
  // Resumed by the newer caller, which keeps its own undos' calls: both
  // kinds of undo in one file, each numbered as it was written.
  std::vector<std::string> mixed = lines;
  mixed.insert(mixed.end(), {"# taken back 23", "# undo 23", "23"});
  const GameRecord both = ParseGameLines(mixed, true).record;
  EXPECT_EQ(both.Calls(), (std::vector<int>{7, 41, 23}));
  EXPECT_EQ(EventPlaces(both), (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Ids(ReplayLines(both)), (std::vector<std::int64_t>{1, 3, 5, 11, 13, 15, 17}));
  EXPECT_TRUE(UndoesTakeBackTheLastBall(ReplayLines(both)));
}

TEST_F(LinkTest, TheSeedIsToldOnlyAtTheEnd) {
  GameSetup setup = Typed();
  setup.draw = Draw::kRandom;
  Game game = Game::Start(dir_.File("game.txt"), setup, dir_.File("seeds"));
  std::string before = GameLine(game.Record(), game.Cards().CardSize());
  for (const std::string& line : ReplayLines(game.Record())) before += line;
  for (int i = 0; i < 30; ++i) {
    for (const std::string& line : OutcomeLines(game, game.Call())) before += line;
  }
  for (const std::string& line : OutcomeLines(game, game.NextStage())) before += line;
  const std::vector<std::string> end = OutcomeLines(game, game.End());
  const std::string seed = game.Record().seed;
  ASSERT_EQ(seed.size(), 64U);
  EXPECT_EQ(before.find(seed), std::string::npos);
  EXPECT_NE(before.find(game.Record().commitment), std::string::npos);
  ASSERT_EQ(end.size(), 1U);
  EXPECT_EQ(json::parse(end[0]).at("seed"), seed);
  std::string replayed;
  for (const std::string& line : ReplayLines(game.Record())) replayed += line;
  EXPECT_NE(replayed.find(seed), std::string::npos);
}

// "P" and 8 characters of the claim codes' alphabet.
bool IsDealtSerial(const std::string& serial) {
  return std::regex_match(serial, std::regex("P[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{8}"));
}

TEST_F(LinkTest, DealtCardsAreInTheGameFileAndPlayAgainAfterAResume) {
  const std::string path = dir_.File("game.txt");
  std::string first_serial;
  std::string late_serial;
  {
    Game game = Game::Start(path, Typed(), dir_.File("seeds"));
    const Outcome first = game.Deal(false);
    ASSERT_FALSE(first.refusal);
    first_serial = game.Serial(first.card);
    EXPECT_TRUE(IsDealtSerial(first_serial)) << first_serial;
    game.CallTyped("1");
    // Dealing closes at the first ball, unless the host keeps it open.
    EXPECT_TRUE(game.Deal(false).refusal);
    const Outcome late = game.Deal(true);
    ASSERT_FALSE(late.refusal);
    late_serial = game.Serial(late.card);
    EXPECT_TRUE(IsDealtSerial(late_serial)) << late_serial;
    EXPECT_EQ(game.Record().dealt, (std::vector<std::string>{first_serial, late_serial}));
  }
  // The card file as tallumo-make writes one, read by the card reader.
  CardEntry entry;
  EXPECT_EQ(ReadCardEntry(dir_.File("game.txt.dealt/" + late_serial + ".txt"), entry),
            std::nullopt);
  EXPECT_EQ(entry.serial, late_serial);
  // The game file's calls read as before: the new line is a comment.
  EXPECT_EQ(ReadGameFile(path).record.Calls(), std::vector<int>{1});
  Game resumed = Game::Resume(path, dir_.File("seeds"));
  EXPECT_EQ(resumed.Cards().CardsInPlay(), 3);
  EXPECT_EQ(resumed.DealtCards().size(), 2U);
  const ClaimCheck check = resumed.Cards().CheckClaim(late_serial);
  ASSERT_TRUE(check.claim);
  EXPECT_FALSE(check.claim->out_of_play);
  EXPECT_TRUE(resumed.IsDealt(late_serial));
  EXPECT_FALSE(resumed.IsDealt("0017"));
  // Each numbered: the deal's own place counts.
  EXPECT_EQ(EventPlaces(resumed.Record()), (std::vector<std::int64_t>{1, 2, 3}));
}

// The card of LineCardText, in memory.
Card LineCard() {
  Card card(5);
  for (std::int32_t col = 0; col < 5; ++col) {
    for (std::int32_t row = 0; row < 5; ++row) {
      card.SetCardCell(
          col, row,
          col == 2 && row == 2 ? std::string("FREE") : std::to_string(col * 15 + 1 + row));
    }
  }
  return card;
}

// The cards each "in-play" line lists, and its "last".
struct InPlayRead {
  std::vector<json> cards;
  bool last = false;
};
InPlayRead ReadInPlay(const std::string& line) {
  const json message = json::parse(line);
  EXPECT_EQ(message.at("type"), "in-play");
  return {message.at("cards").get<std::vector<json>>(), message.at("last").get<bool>()};
}

// The printed cards in play, each with its code's digest when it has one;
// neither a dealt card nor one kept out of play; a thousand a line.
TEST_F(LinkTest, InPlayLinesListThePrintedCardsInPlayAThousandALine) {
  testing::WriteBytes(dir_.File("cards/0018.txt"), "# code k7q2px\r\n" + LineCardText("0018"));
  testing::WriteBytes(dir_.File("cards/bad.txt"), LineCardText("01<b>3"));
  Game game = Game::Start(dir_.File("game.txt"), Typed(), dir_.File("seeds"));
  ASSERT_FALSE(game.Deal(false).refusal);
  const std::vector<std::string> lines = InPlayLines(game);
  ASSERT_EQ(lines.size(), 1U);
  const InPlayRead read = ReadInPlay(lines[0]);
  EXPECT_TRUE(read.last);
  ASSERT_EQ(read.cards.size(), 2U);
  EXPECT_EQ(read.cards[0], json::object({{"serial", "0017"}}));
  EXPECT_EQ(read.cards[1], json::object({{"serial", "0018"}, {"code", ClaimCodeDigest("K7Q2PX")}}));

  // Cards put in play during the game: each told in a line of its own, and
  // in the lines of a game told again.
  for (int at = 0; at < 2500; ++at) {
    const std::string serial = "9" + std::to_string(100000 + at);
    const Outcome added = game.AddCard({serial, serial, LineCard()});
    ASSERT_FALSE(added.refusal) << serial;
    const std::vector<std::string> told = OutcomeLines(game, added);
    ASSERT_EQ(told.size(), 1U);
    const InPlayRead one = ReadInPlay(told[0]);
    EXPECT_TRUE(one.last);
    ASSERT_EQ(one.cards.size(), 1U);
    EXPECT_EQ(one.cards[0], json::object({{"serial", serial}}));
  }
  std::vector<std::size_t> sizes;
  std::vector<bool> lasts;
  std::vector<std::string> serials;
  for (const std::string& line : InPlayLines(game)) {
    EXPECT_LE(line.size(), kMostLinkLine);
    const InPlayRead read_line = ReadInPlay(line);
    sizes.push_back(read_line.cards.size());
    lasts.push_back(read_line.last);
    for (const json& card : read_line.cards) serials.push_back(card.at("serial"));
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 502}));
  EXPECT_EQ(lasts, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 2502U);
}

TEST(InPlayLineTest, AGameWithoutCardsSendsOneEmptyLastLine) {
  TempDir dir;
  Game game = Game::Start(dir.File("game.txt"), GameSetup{}, dir.File("seeds"));
  const std::vector<std::string> lines = InPlayLines(game);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(json::parse(lines[0]), json::parse(R"({"type":"in-play","cards":[],"last":true})"));
}

// How the room came by a card decides what may be answered, checked as the
// question is answered: a dealt card's serial shows nothing, a dealt card
// is not claimed by a printed card's code, nor a printed one by a token.
TEST_F(LinkTest, TheRoomsByIsCheckedAsEachQuestionIsAnswered) {
  Game game = Game::Start(dir_.File("game.txt"), Typed(), dir_.File("seeds"));
  const Outcome deal = game.Deal(false);
  ASSERT_FALSE(deal.refusal);
  const std::string dealt = game.Serial(deal.card);
  struct Row {
    std::string line;
    bool answered;  // a card's cells, or a claim let through to the game
  };
  const auto question = [](const char* type, const std::string& serial, const char* by) {
    json message{{"type", type}, {"q", 5}, {"serial", serial}};
    if (by != nullptr) message["by"] = by;
    return message.dump();
  };
  const std::vector<Row> rows{
      {question("card", dealt, "serial"), false}, {question("card", dealt, "token"), true},
      {question("card", dealt, nullptr), false},  {question("card", "0017", "serial"), true},
      {question("card", "17", "token"), true},    {question("claim", dealt, "token"), true},
      {question("claim", dealt, "code"), false},  {question("claim", dealt, nullptr), false},
      {question("claim", "0017", "code"), true},  {question("claim", "0017", "token"), false},
      {question("claim", "17", "token"), false},  {question("claim", "0017", nullptr), true},
  };
  for (const Row& row : rows) {
    std::string problem;
    const std::optional<RoomQuestion> asked = ParseRoomLine(row.line, problem);
    ASSERT_TRUE(asked) << row.line << ": " << problem;
    if (asked->type == RoomQuestion::Type::kCard) {
      const json answer = json::parse(CardAnswer(asked->q, game, asked->serial, asked->by));
      EXPECT_EQ(answer.at("q"), 5);
      EXPECT_EQ(answer.contains("cells") && !answer.at("cells").is_null(), row.answered)
          << row.line;
      if (!row.answered) {
        EXPECT_EQ(answer.at("error"), "a card dealt to a phone opens by its own link only");
        EXPECT_EQ(answer.at("dealt"), true);
      }
      continue;
    }
    const std::optional<std::string> why = ClaimNotYours(game, *asked);
    EXPECT_EQ(!why, row.answered) << row.line;
    if (why) {
      const json answer = json::parse(NotYoursRefusal(asked->q, *why));
      EXPECT_EQ(answer.at("reason"), "not-yours");
      EXPECT_EQ(answer.at("error"), *why);
      EXPECT_FALSE(answer.contains("verdict"));
    }
  }
  std::string problem;
  for (const char* bad : {R"({"type":"card","q":1,"serial":"0017","by":"code"})",
                          R"({"type":"claim","q":1,"serial":"0017","by":"serial"})",
                          R"({"type":"claim","q":1,"serial":"0017","by":7})"}) {
    EXPECT_FALSE(ParseRoomLine(bad, problem)) << bad;
  }
}

TEST(DealRefusalTest, CarriesItsReasonWhenItHasOne) {
  EXPECT_EQ(json::parse(DealRefusal(4, "The host has closed dealing.", "closed")),
            json::parse(R"({"type":"answer","q":4,"error":"The host has closed dealing.",)"
                        R"("reason":"closed"})"));
  EXPECT_EQ(json::parse(DealRefusal(4, "Cannot write")),
            json::parse(R"({"type":"answer","q":4,"error":"Cannot write"})"));
}

TEST(DealtLineTest, ReadsAndWritesTheDealtCardsLine) {
  const std::vector<std::string> lines{
      "# tallumo game 1",   "# kind 75", "# draw typed", "# stage line", "7",
      "# dealt P0001 at 1", "23"};
  const ReadGame read = ParseGameLines(lines, true);
  EXPECT_EQ(read.record.dealt, std::vector<std::string>{"P0001"});
  EXPECT_EQ((read.record.Calls()), (std::vector<int>{7, 23}));
  EXPECT_EQ(GameLines(read.record), lines);
  // The place after the deal's counts it: the call after it is numbered on.
  EXPECT_EQ(EventPlaces(read.record), (std::vector<std::int64_t>{1, 2, 3}));
  for (const char* bad : {"# dealt P0001 at 2", "# dealt P0001", "# dealt  at 1"}) {
    std::vector<std::string> wrong = lines;
    wrong[5] = bad;
    EXPECT_THROW(ParseGameLines(wrong, true), GameFileError) << bad;
  }
}

TEST(RoomLineTest, ReadsTheRoomsLinesAndDropsTheRest) {
  std::string problem;
  const auto claim = ParseRoomLine(R"({"type":"claim","q":3,"serial":"0017"})", problem);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->type, RoomQuestion::Type::kClaim);
  EXPECT_EQ(claim->q, 3);
  EXPECT_EQ(claim->serial, "0017");
  const auto players = ParseRoomLine(R"({"type":"players","count":12})", problem);
  ASSERT_TRUE(players);
  EXPECT_EQ(players->number, 12);
  const auto refused = ParseRoomLine(R"({"type":"refused-claims","count":40})", problem);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->type, RoomQuestion::Type::kRefusedClaims);
  EXPECT_EQ(refused->number, 40);
  for (const char* bad :
       {"", "[]", "{\"type\":1}", "{\"type\":\"card\",\"q\":1}", "{\"type\":\"deal\"}",
        "{\"type\":\"players\",\"count\":-1}", "{\"type\":\"refused-claims\",\"count\":-1}",
        "{\"type\":\"refused-claims\",\"count\":\"3\"}", "\xff{"}) {
    EXPECT_FALSE(ParseRoomLine(bad, problem)) << bad;
  }

  LinkLines reader(16);
  std::vector<std::string> lines;
  int overlong = 0;
  const auto line = [&lines](std::string_view text) { lines.emplace_back(text); };
  const auto cut = [&overlong] { ++overlong; };
  reader.Feed("ab\ncd", line, cut);
  reader.Feed("ef\n0123456789", line, cut);
  reader.Feed("0123456789 too long\nok\n", line, cut);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cdef", "ok"}));
  EXPECT_EQ(overlong, 1);
}

}  // namespace
}  // namespace tallumo::caller

#ifdef TALLUMO_ROOM_PROGRAM
namespace tallumo::caller {
namespace {

// Reads the room's lines until one comes; none when the link closed.
std::optional<std::string> NextLine(RoomProcess& room, std::string& pending) {
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    pollfd wait{room.LinkFd(), POLLIN, 0};
    ::poll(&wait, 1, 10000);
    if (!room.Read(pending)) return std::nullopt;
  }
}

TEST(RoomProcessTest, StartsTheRoomAndSaysWhyItCannot) {
  TempDir dir;
  RoomProcess room;
  room.Start({TALLUMO_ROOM_PROGRAM, "127.0.0.1:0", dir.File("room"), ""});
  std::string pending;
  const std::optional<std::string> first = NextLine(room, pending);
  ASSERT_TRUE(first);
  std::string problem;
  const std::optional<RoomQuestion> listening = ParseRoomLine(*first, problem);
  ASSERT_TRUE(listening);
  ASSERT_EQ(listening->type, RoomQuestion::Type::kListening);
  ASSERT_GT(listening->number, 0);
  // Nothing but its end of the pair: the caller's own descriptors are not
  // the room's.
  const std::filesystem::path ours =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(room.LinkFd()));
  const std::filesystem::path fds = "/proc/" + std::to_string(room.Pid()) + "/fd";
  EXPECT_TRUE(std::filesystem::exists(fds / "3"));
  for (const auto& fd : std::filesystem::directory_iterator(fds)) {
    std::error_code gone;
    EXPECT_NE(std::filesystem::read_symlink(fd.path(), gone), ours) << fd.path();
  }

  // A second room on the same port cannot start, and says why.
  RoomProcess second;
  second.Start({TALLUMO_ROOM_PROGRAM, "127.0.0.1:" + std::to_string(listening->number),
                dir.File("room2"), ""});
  std::string second_pending;
  EXPECT_FALSE(NextLine(second, second_pending));
  EXPECT_NE(second.Stop().find("in use"), std::string::npos);

  // A malformed line is answered with an error, and the link stays up.
  EXPECT_TRUE(room.Send("{\"type\":\"call\"}\n"));
  const std::optional<std::string> error = NextLine(room, pending);
  ASSERT_TRUE(error);
  EXPECT_EQ(ParseRoomLine(*error, problem)->type, RoomQuestion::Type::kError);
  room.Stop();
  EXPECT_FALSE(room.Running());
}

TEST(RoomProcessTest, StartsTheRoomWithNoneOfTheCallersEnvironment) {
  // What a desktop session gives the caller, and a variable of our own.
  const char* const session[] = {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME",
                                 "PATH",    "TALLUMO_TEST_SECRET"};
  std::vector<const char*> set_here;
  for (const char* name : session) {
    if (std::getenv(name) == nullptr) set_here.push_back(name);
    ::setenv(name, "/the-callers", 0);
  }
  // A room that writes down what it was started with, and ends.
  TempDir dir;
  const std::string program = dir.File("room");
  testing::WriteBytes(
      program, "#!/bin/sh\n/usr/bin/env > " + testing::Quoted(dir.File("environment")) + "\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  RoomProcess room;
  room.Start({program, "127.0.0.1:0", dir.File("state"), ""});
  std::string pending;
  EXPECT_FALSE(NextLine(room, pending));  // its end: the link closed
  room.Stop();
  const std::string environment = "\n" + testing::ReadBytes(dir.File("environment"));
  for (const char* name : session) {
    EXPECT_EQ(environment.find("\n" + std::string(name) + "="), std::string::npos) << name;
  }
  for (const char* name : set_here) ::unsetenv(name);
}

// The room's own options the host gave reach it as they are.
TEST(RoomProcessTest, PassesTheRoomsOwnOptionsOn) {
  TempDir dir;
  RoomProcess room;
  const std::vector<std::string> own = {"--max-per-address", "3",      "--host",
                                        "bingo.lan",         "--host", "hall.example"};
  room.Start({TALLUMO_ROOM_PROGRAM, "127.0.0.1:0", dir.File("room"), "", own});
  std::string pending;
  ASSERT_TRUE(NextLine(room, pending));
  std::ifstream file("/proc/" + std::to_string(room.Pid()) + "/cmdline");
  const std::string cmdline{std::istreambuf_iterator<char>(file), {}};
  std::string expected;
  for (const std::string& arg : own) expected += arg + '\0';
  EXPECT_NE(cmdline.find(expected), std::string::npos) << cmdline;
  room.Stop();
  // One it refuses stops it, in its own words.
  RoomProcess refused;
  refused.Start(
      {TALLUMO_ROOM_PROGRAM, "127.0.0.1:0", dir.File("room2"), "", {"--max-per-address", "0"}});
  std::string refused_pending;
  EXPECT_FALSE(NextLine(refused, refused_pending));
  EXPECT_NE(refused.Stop().find("--max-per-address: not a count: '0'"), std::string::npos);
}

}  // namespace
}  // namespace tallumo::caller
#endif  // TALLUMO_ROOM_PROGRAM
