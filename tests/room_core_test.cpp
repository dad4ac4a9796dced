// The room's core without a network: the link's lines, the event log and
// resuming from an id, the token register and its files, the claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "room/core/claim_book.h"
#include "room/core/game_log.h"
#include "room/core/link_codec.h"
#include "room/core/share_limits.h"
#include "room/core/token_register.h"
#include "tests/temp_dir.h"

namespace tallumo::room {
namespace {

using nlohmann::json;
using tallumo::testing::ReadBytes;
using tallumo::testing::TempDir;
using tallumo::testing::WriteBytes;

const std::string kCommitment(64, 'a');

GameFacts RandomFacts() { return {75, "random", kCommitment, 5}; }

GameEvent Event(const std::string& line, const GameFacts& facts) {
  const auto message = ParseCallerMessage(line, &facts);
  const auto* event = std::get_if<GameEvent>(&message);
  if (event == nullptr) {
    ADD_FAILURE() << line << ": " << std::get<LinkProblem>(message).text;
    return {};
  }
  return *event;
}

std::vector<std::string> Lines(LineReader& reader, std::string_view bytes, int& overlong) {
  std::vector<std::string> lines;
  reader.Feed(
      bytes, [&](std::string_view line) { lines.emplace_back(line); }, [&] { ++overlong; });
  return lines;
}

TEST(RoomLink, LinesAreCutAtLfAcrossReadsAndAnOverlongOneIsSkipped) {
  LineReader reader(10);
  int overlong = 0;
  EXPECT_TRUE(Lines(reader, "{\"a\"", overlong).empty());
  EXPECT_EQ(Lines(reader, ":1}\n{}\n", overlong), (std::vector<std::string>{"{\"a\":1}", "{}"}));
  // Eleven bytes and more: reported once, skipped to the LF, then lines again.
  EXPECT_TRUE(Lines(reader, "0123456789", overlong).empty());
  EXPECT_EQ(overlong, 0);
  EXPECT_TRUE(Lines(reader, "ab", overlong).empty());
  EXPECT_EQ(Lines(reader, "cdef\nok\n", overlong), std::vector<std::string>{"ok"});
  EXPECT_EQ(overlong, 1);
}

TEST(RoomLink, MessagesAreReadAndBadOnesRefused) {
  const GameFacts facts = RandomFacts();
  struct Case {
    std::string line;
    bool good;
  };
  const std::vector<Case> cases = {
      {R"({"type":"game","kind":75,"draw":"random","commitment":")" + kCommitment +
           R"(","size":5})",
       true},
      {R"({"type":"game","kind":76,"draw":"random","commitment":")" + kCommitment +
           R"(","size":5})",
       false},
      {R"({"type":"game","kind":75,"draw":"random","size":5})", false},
      {R"({"type":"game","kind":90,"draw":"typed","size":3})", true},
      {R"({"type":"call","id":2,"ball":7})", true},
      {R"({"type":"call","id":2,"ball":76})", false},
      {R"({"type":"call","id":0,"ball":7})", false},
      {R"({"type":"call","id":"2","ball":7})", false},
      {R"({"type":"undo","id":3,"ball":7})", true},
      {R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0],[1,0]]]})", true},
      {R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,5]]]})", false},
      {R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[]]})", false},
      {R"({"type":"winners","id":4,"stage":0,"winners":[{"serial":"0017","call":2,"ball":7}]})",
       true},
      {R"({"type":"winners","id":4,"stage":0,"winners":{"serial":"0017"}})", false},
      {R"({"type":"end","id":5,"seed":")" + std::string(64, 'F') + R"("})", true},
      {R"({"type":"end","id":5,"seed":"xyz"})", false},
      {R"({"type":"answer","q":3,"serial":"17"})", true},
      {R"({"type":"answer","q":-3})", false},
      {R"({"type":"ring","id":5})", false},
      {R"([1,2])", false},
      {R"({"type":"call",)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto message = ParseCallerMessage(c.line, &facts);
    EXPECT_EQ(!std::holds_alternative<LinkProblem>(message), c.good) << c.line;
  }
  // An event before the game's facts is refused.
  EXPECT_TRUE(std::holds_alternative<LinkProblem>(
      ParseCallerMessage(R"({"type":"call","id":2,"ball":7})", nullptr)));
}

TEST(RoomLink, QuestionsAreOneJsonLineEach) {
  for (const std::string& line :
       {DealQuestion(1), CardQuestion(2, "0017", "serial"), ClaimQuestion(3, "17", "code"),
        ListeningLine("::", 80), ProblemLine("bad\nline"), RefusedClaimsLine(7)}) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_TRUE(json::parse(line).contains("type")) << line;
  }
  EXPECT_EQ(json::parse(ClaimQuestion(3, "17", "token")),
            json({{"type", "claim"}, {"q", 3}, {"serial", "17"}, {"by", "token"}}));
  EXPECT_EQ(json::parse(CardQuestion(4, "17", "serial")),
            json({{"type", "card"}, {"q", 4}, {"serial", "17"}, {"by", "serial"}}));
  EXPECT_EQ(json::parse(RefusedClaimsLine(7)), json({{"type", "refused-claims"}, {"count", 7}}));
}

TEST(RoomLink, AWinnersEventKeepsItsGoodEntriesAndNamesEachBadOne) {
  const GameFacts facts = RandomFacts();
  const GameEvent event =
      Event(R"({"type":"winners","id":4,"stage":0,"winners":[{"serial":"0017","call":2,"ball":7},)"
            R"({"serial":"a b","call":2,"ball":7},7,{"serial":"0042","call":3,"ball":9},)"
            R"({"serial":"0043","call":"3","ball":9}]})",
            facts);
  ASSERT_EQ(event.data["winners"].size(), 2U);
  EXPECT_EQ(event.data["winners"][0]["serial"], "0017");
  EXPECT_EQ(event.data["winners"][1]["serial"], "0042");
  ASSERT_EQ(event.dropped.size(), 3U);
  EXPECT_NE(event.dropped[0].find("winner 2"), std::string::npos) << event.dropped[0];
  EXPECT_NE(event.dropped[2].find("winner 5"), std::string::npos) << event.dropped[2];
}

TEST(RoomLink, InPlayLinesAreHeldToTheirBounds) {
  const std::string digest(64, 'c');
  const auto parse = [](const json& line) { return ParseCallerMessage(line.dump(), nullptr); };
  const auto line = parse({{"type", "in-play"},
                           {"cards", {{{"serial", "0017"}, {"code", digest}}, {{"serial", "18"}}}},
                           {"last", false}});
  const auto* cards = std::get_if<InPlayLine>(&line);
  ASSERT_NE(cards, nullptr) << std::get<LinkProblem>(line).text;
  EXPECT_FALSE(cards->last);
  ASSERT_EQ(cards->cards.size(), 2U);
  EXPECT_EQ(cards->cards[0].code_digest, digest);
  EXPECT_EQ(cards->cards[1].serial, "18");
  EXPECT_EQ(cards->cards[1].code_digest, "");
  json many = json::array();
  for (std::size_t i = 0; i <= kMostInPlayALine; ++i)
    many.push_back({{"serial", std::to_string(i)}});
  const std::vector<json> bad = {
      {{"type", "in-play"}, {"cards", many}, {"last", true}},
      {{"type", "in-play"}, {"cards", json::array()}},
      {{"type", "in-play"}, {"cards", {{"serial", "17"}}}, {"last", true}},
  };
  for (const auto& message : bad) {
    EXPECT_TRUE(std::holds_alternative<LinkProblem>(parse(message))) << message.dump();
  }
  // A bad card is left out alone: the others stay in play, and the set is
  // whole with its last line all the same.
  const std::vector<json> bad_cards = {
      {{"serial", "a b"}},
      {{"serial", "17"}, {"code", "K7Q2PX"}},
      {{"serial", "17"}, {"code", std::string(64, 'C')}},
      17,
  };
  for (const auto& bad_card : bad_cards) {
    const auto mixed =
        parse({{"type", "in-play"}, {"cards", {{{"serial", "18"}}, bad_card}}, {"last", true}});
    const auto* kept = std::get_if<InPlayLine>(&mixed);
    ASSERT_NE(kept, nullptr) << bad_card.dump();
    EXPECT_TRUE(kept->last);
    ASSERT_EQ(kept->cards.size(), 1U) << bad_card.dump();
    EXPECT_EQ(kept->cards[0].serial, "18");
    ASSERT_EQ(kept->dropped.size(), 1U);
    EXPECT_NE(kept->dropped[0].find("card 2"), std::string::npos) << kept->dropped[0];
  }
  many.erase(many.begin());
  EXPECT_TRUE(std::holds_alternative<InPlayLine>(
      parse({{"type", "in-play"}, {"cards", many}, {"last", true}})));
}

TEST(RoomShares, ABucketGivesItsBurstThenOneAtATime) {
  const auto start = SteadyClock::now();
  RateLimit limit(3, std::chrono::seconds(2));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.Take("a", start)) << i;
  EXPECT_FALSE(limit.Take("a", start));
  EXPECT_FALSE(limit.Has("a", start + std::chrono::seconds(1)));
  EXPECT_TRUE(limit.Take("b", start));  // each key its own
  EXPECT_TRUE(limit.Take("a", start + std::chrono::seconds(2)));
  EXPECT_FALSE(limit.Take("a", start + std::chrono::seconds(2)));
  // Refilled to the burst at most, however long it waited.
  const auto later = start + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.Take("a", later)) << i;
  EXPECT_FALSE(limit.Take("a", later));
}

TEST(RoomShares, FreshKeysBeyondTheBoundShareOneBucketAndTheKnownKeepTheirs) {
  const auto start = SteadyClock::now();
  RateLimit limit(2, std::chrono::seconds(10), 100);
  EXPECT_TRUE(limit.Take("honest", start));
  for (int i = 0; i < 10000; ++i) limit.Take("flood" + std::to_string(i), start);
  EXPECT_LE(limit.Keys(), 100U);
  EXPECT_TRUE(limit.Take("honest", start));  // its own, not the flood's
  EXPECT_FALSE(limit.Take("honest", start));
  EXPECT_FALSE(limit.Take("fresh", start));  // the flood's shared one is spent
  // Once refilled, the flood's buckets go and new keys have their own again.
  const auto later = start + std::chrono::minutes(1);
  EXPECT_TRUE(limit.Take("fresh", later));
  EXPECT_TRUE(limit.Take("fresh", later));
  EXPECT_FALSE(limit.Take("fresh", later));
  EXPECT_LE(limit.Keys(), 100U);
}

TEST(RoomShares, CountsAreBoundedAndGivenBack) {
  ShareCount count(2);
  EXPECT_TRUE(count.Add("a"));
  EXPECT_TRUE(count.Add("a"));
  EXPECT_TRUE(count.Add("b"));
  EXPECT_FALSE(count.Add("c"));
  EXPECT_EQ(count.Of("a"), 2U);
  EXPECT_EQ(count.Of("c"), 0U);
  count.Remove("b");
  count.Remove("nothing");
  EXPECT_EQ(count.Keys(), 1U);
  EXPECT_TRUE(count.Add("c"));
  count.Clear();
  EXPECT_EQ(count.Of("a"), 0U);
}

TEST(RoomShares, PhoneIdsAreRandomHex) {
  const std::string a = NewPhoneId();
  EXPECT_TRUE(IsPhoneId(a)) << a;
  EXPECT_NE(a, NewPhoneId());
  EXPECT_FALSE(IsPhoneId(a.substr(1)));
  EXPECT_FALSE(IsPhoneId(std::string(32, 'G')));
}

TEST(RoomLink, CellsAreHeldToTheSizeAndTheKind) {
  EXPECT_TRUE(ParseCells(json::parse("[[1,2],[0,75]]"), 2, 75));
  EXPECT_FALSE(ParseCells(json::parse("[[1,2],[0,76]]"), 2, 75));
  EXPECT_FALSE(ParseCells(json::parse("[[1,2],[0]]"), 2, 75));
  EXPECT_FALSE(ParseCells(json::parse("[[1,2]]"), 2, 75));
  EXPECT_FALSE(ParseCells(json::parse("[[1,\"2\"],[0,3]]"), 2, 75));
}

class RoomGameLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(log.SetFacts(facts)); }
  std::optional<std::string> Apply(const std::string& line) {
    return log.Apply(Event(line, facts));
  }
  GameFacts facts = RandomFacts();
  GameLog log;
};

TEST_F(RoomGameLog, EventsKeepTheCallersIdsAndResumeAfterAnyOfThem) {
  ASSERT_FALSE(Apply(R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0]]]})"));
  ASSERT_FALSE(Apply(R"({"type":"call","id":2,"ball":7})"));
  ASSERT_FALSE(Apply(R"({"type":"call","id":5,"ball":23})"));
  ASSERT_EQ(log.Size(), 3U);
  // Every event carries its game: the commitment of a random one.
  EXPECT_EQ(*log.At(1), "id: 2\nevent: call\ndata: {\"ball\":7,\"count\":1,\"game\":{\"id\":\"" +
                            kCommitment + "\",\"number\":1}}\n\n");
  EXPECT_EQ(log.FirstAfter(0), 0U);
  EXPECT_EQ(log.FirstAfter(1), 1U);
  EXPECT_EQ(log.FirstAfter(3), 2U);  // between ids: the next one on
  EXPECT_EQ(log.FirstAfter(5), 3U);
  EXPECT_EQ(log.FirstAfter(99), 3U);  // ahead of the room: the events still to come
  EXPECT_EQ(log.LastId(), 5);
  // The same id again, or a lower one, as from a caller sending twice.
  EXPECT_TRUE(Apply(R"({"type":"call","id":5,"ball":40})"));
  EXPECT_TRUE(Apply(R"({"type":"call","id":4,"ball":40})"));
  EXPECT_EQ(log.Size(), 3U);
}

TEST_F(RoomGameLog, TheStateHoldsTheWholeGameAndIsSharedUntilTheNextEvent) {
  ASSERT_FALSE(Apply(R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0]]]})"));
  ASSERT_FALSE(Apply(R"({"type":"call","id":2,"ball":7})"));
  ASSERT_FALSE(Apply(
      R"({"type":"winners","id":3,"stage":0,"winners":[{"serial":"0017","call":1,"ball":7}]})"));
  const Frame first = log.StateFrame();
  EXPECT_EQ(first.get(), log.StateFrame().get());
  EXPECT_TRUE(first->starts_with("id: 3\nevent: state\ndata: "));
  const json state = json::parse(first->substr(first->find("data: ") + 6));
  EXPECT_EQ(state["calls"], json({7}));
  EXPECT_EQ(state["commitment"], kCommitment);
  EXPECT_EQ(state["stage"]["pattern"], "line");
  EXPECT_EQ(state["winners"][0]["serial"], "0017");
  EXPECT_EQ(state["winners"][0]["pattern"], "line");
  EXPECT_EQ(state["seed"], nullptr);
  ASSERT_FALSE(Apply(R"({"type":"end","id":4,"seed":")" + std::string(64, 'b') + R"("})"));
  EXPECT_NE(first.get(), log.StateFrame().get());
  EXPECT_EQ(log.StateData()["seed"], std::string(64, 'b'));
  EXPECT_TRUE(log.StateData()["ended"].get<bool>());
}

TEST_F(RoomGameLog, EachWinnerInTheStateNamesThePatternOfItsOwnStage) {
  ASSERT_FALSE(Apply(R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0]]]})"));
  ASSERT_FALSE(Apply(R"({"type":"call","id":2,"ball":7})"));
  ASSERT_FALSE(Apply(
      R"({"type":"winners","id":3,"stage":0,"winners":[{"serial":"0017","call":1,"ball":7}]})"));
  ASSERT_FALSE(Apply(R"({"type":"stage","id":4,"stage":1,"pattern":"corners","masks":[[[0,0]]]})"));
  ASSERT_FALSE(Apply(
      R"({"type":"winners","id":5,"stage":1,"winners":[{"serial":"0042","call":1,"ball":7}]})"));
  const json winners = log.StateData()["winners"];
  ASSERT_EQ(winners.size(), 2U);
  EXPECT_EQ(winners[0]["pattern"], "line");
  EXPECT_EQ(winners[1]["pattern"], "corners");
  EXPECT_EQ(winners[1]["stage"], 1);
}

TEST_F(RoomGameLog, OnlyMovesTheGameAllowsAreTaken) {
  ASSERT_FALSE(Apply(R"({"type":"call","id":1,"ball":7})"));
  EXPECT_TRUE(Apply(R"({"type":"call","id":2,"ball":7})"));    // called already
  EXPECT_TRUE(Apply(R"({"type":"undo","id":2,"ball":8})"));    // not the last ball
  EXPECT_TRUE(Apply(R"({"type":"end","id":2,"seed":null})"));  // a random game shows its seed
  ASSERT_FALSE(Apply(R"({"type":"undo","id":2,"ball":7})"));
  EXPECT_TRUE(log.Calls().empty());
  EXPECT_EQ(log.BallMark(), 2);
  ASSERT_FALSE(Apply(R"({"type":"end","id":3,"seed":")" + std::string(64, 'c') + R"("})"));
  EXPECT_TRUE(Apply(R"({"type":"call","id":4,"ball":9})"));  // after the end
  // Another game's facts are refused; the same again are taken.
  EXPECT_TRUE(log.SetFacts({75, "typed", "", 5}));
  EXPECT_FALSE(log.SetFacts(facts));
}

TEST_F(RoomGameLog, ALaterGameOfTheNightStartsWithItsStateAndHoldsToItsOwnIds) {
  ASSERT_FALSE(Apply(R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0]]]})"));
  ASSERT_FALSE(Apply(R"({"type":"call","id":3,"ball":7})"));
  GameFacts second{75, "typed", "", 5, 2, "typed-two"};
  bool new_game = false;
  ASSERT_FALSE(log.SetFacts(second, &new_game));
  EXPECT_TRUE(new_game);
  // The new game's state is the next event, under the id below its own.
  ASSERT_EQ(log.Size(), 3U);
  EXPECT_EQ(log.IdAt(2), kIdsAGame);
  const std::string& frame = *log.At(2);
  ASSERT_TRUE(frame.starts_with("id: 1000000000\nevent: state\ndata: ")) << frame;
  const json state = json::parse(frame.substr(frame.find("data: ") + 6));
  EXPECT_EQ(state["calls"], json::array());
  EXPECT_EQ(state["game"], (json{{"number", 2}, {"id", "typed-two"}}));
  EXPECT_TRUE(log.Calls().empty());
  // Ids of the last game are not this one's: a stream with one starts anew.
  EXPECT_FALSE(log.InThisGame(3));
  EXPECT_TRUE(log.InThisGame(kIdsAGame + 1));
  EXPECT_TRUE(log.Apply(Event(R"({"type":"call","id":5,"ball":8})", second)));
  EXPECT_TRUE(log.Apply(Event(R"({"type":"call","id":2000000001,"ball":8})", second)));
  ASSERT_FALSE(log.Apply(Event(R"({"type":"call","id":1000000003,"ball":7})", second)));
  EXPECT_EQ(log.Calls(), std::vector<int>{7});
  EXPECT_NE(log.At(3)->find(R"("game":{"id":"typed-two","number":2})"), std::string::npos);
  // The same game told again changes nothing; an earlier one is refused.
  ASSERT_FALSE(log.SetFacts(second, &new_game));
  EXPECT_FALSE(new_game);
  EXPECT_EQ(log.Size(), 4U);
  EXPECT_TRUE(log.SetFacts(facts));
}

TEST(RoomTokens, ATokenGivesItsCardAfterARestartAndNothingElseDoes) {
  TempDir dir;
  const std::string folder = dir.File("state");
  std::string token;
  {
    TokenRegister tokens(folder);
    token = tokens.Issue("r0001");
    EXPECT_EQ(token.size(), 32U);
    EXPECT_EQ(tokens.Find(token), "r0001");
  }
  TokenRegister again(folder);
  EXPECT_EQ(again.Find(token), "r0001");
  std::string other = token;
  other[0] = other[0] == '0' ? '1' : '0';
  EXPECT_EQ(again.Find(other), std::nullopt);
  EXPECT_EQ(again.Find(token.substr(1)), std::nullopt);
  EXPECT_EQ(again.Find("r0001"), std::nullopt);
  // The folder holds no token, only its digest.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(ReadBytes(entry.path().string()).find(token), std::string::npos);
  }
}

TEST(RoomTokens, ManyTokensSpanFilesAndAllComeBack) {
  TempDir dir;
  std::vector<std::string> issued;
  {
    TokenRegister tokens(dir.File("s"));
    for (std::size_t i = 0; i < kTokensAFile + 3; ++i) {
      issued.push_back(tokens.Issue("c" + std::to_string(i)));
    }
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("s/tokens-0001.txt")));
  TokenRegister again(dir.File("s"));
  ASSERT_EQ(again.Count(), issued.size());
  for (std::size_t i = 0; i < issued.size(); ++i) {
    EXPECT_EQ(again.Find(issued[i]), "c" + std::to_string(i));
  }
}

TEST(RoomTokens, ADamagedFileIsRefusedNotHalfRead) {
  TempDir dir;
  const std::string folder = dir.File("s");
  { TokenRegister(folder).Issue("r1"); }
  const std::string good = ReadBytes(folder + "/tokens-0000.txt");
  const std::string line = good.substr(good.find('\n') + 1);
  const std::string first = good.substr(0, good.find('\n') + 1);
  const std::string entry = line.substr(0, line.find('\n') + 1);
  const std::vector<std::string> damaged = {
      good.substr(0, good.size() - 8),                                 // cut short
      "# tallumo room tokens 2\r\n" + line,                            // another format
      good + "x\r\n",                                                  // after the end
      first + "zz r1\r\n# end 1\r\n",                                  // no digest
      good.substr(0, good.find("# end")) + "# end 2\r\n",              // wrong count
      first + entry + entry + "# end 2\r\n",                           // a token twice
      first + line.substr(0, line.find(' ')) + " r 1\r\n# end 1\r\n",  // no serial
      "",                                                              // empty
  };
  for (const auto& bytes : damaged) {
    WriteBytes(folder + "/tokens-0000.txt", bytes);
    try {
      const TokenRegister tokens(folder);
      ADD_FAILURE() << "read: " << bytes;
    } catch (const StateDamaged& error) {
      // The message names the file, for the room's one line on standard error.
      EXPECT_NE(std::string(error.what()).find(folder + "/tokens-0000.txt: damaged"),
                std::string::npos)
          << error.what();
    }
  }
  // A file after one that is not full: a file between them went missing.
  WriteBytes(folder + "/tokens-0000.txt", good);
  WriteBytes(folder + "/tokens-0001.txt", good);
  EXPECT_THROW(TokenRegister{folder}, StateDamaged);
}

TEST(RoomClaims, OneClaimACardAtEachBallCounts) {
  ClaimBook book;
  EXPECT_TRUE(book.Open("0017", 4));
  EXPECT_FALSE(book.Open("17", 4));  // leading zeros ignored
  EXPECT_TRUE(book.Open("18", 4));
  EXPECT_TRUE(book.Open("017", 5));
  book.Reopen("17", 5);  // unanswered: may be made again
  EXPECT_TRUE(book.Open("17", 5));
  EXPECT_EQ(ClaimBook::Key("000"), "0");
}

TEST(RoomClaims, EachCardKeepsItsLastVerdicts) {
  ClaimBook book;
  for (int i = 0; i < static_cast<int>(ClaimBook::kVerdictsKept) + 2; ++i) {
    book.Record("0017", {{"n", i}});
  }
  const json kept = book.Verdicts("17");
  ASSERT_EQ(kept.size(), ClaimBook::kVerdictsKept);
  EXPECT_EQ(kept.front()["n"], 2);
  EXPECT_TRUE(book.Verdicts("18").empty());
}

}  // namespace
}  // namespace tallumo::room
