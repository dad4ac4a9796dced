// The caller's core without a display: balls and typed calls, the draw from
// a seed, the game file's writing, reading and refusals, and a game's
// session with resume and verify.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

#include "caller/core/ball.h"
#include "caller/core/draw.h"
#include "caller/core/game_file.h"
#include "caller/core/game_session.h"
#include "caller/core/verify.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/system_calls.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::ReadBytes;
using testing::RowName;
using testing::TempDir;
using testing::WriteBytes;

// Balls as "7,41", commas without blanks; no balls give the empty string, so a test can compare a
// whole order in one line.
std::string Joined(const std::vector<int>& balls) {
  std::string text;
  for (const int ball : balls) text += (text.empty() ? "" : ",") + std::to_string(ball);
  return text;
}

// Bytes 0, 1, 2 and on to the seed's end, so its hex is easy to check by eye.
Seed CountingSeed() {
  Seed seed{};
  std::iota(seed.begin(), seed.end(), std::uint8_t{0});
  return seed;
}

// Columns of 15 in 75-ball: 15 is still B and 16 is I, 45 is N and 46 is G; the other kinds name a
// ball by its number alone.
TEST(BallTest, NamesCarryTheColumnLetterIn75BallOnly) {
  EXPECT_EQ(BallName(BingoKind::k75, 1), "B 1");
  EXPECT_EQ(BallName(BingoKind::k75, 15), "B 15");
  EXPECT_EQ(BallName(BingoKind::k75, 16), "I 16");
  EXPECT_EQ(BallName(BingoKind::k75, 45), "N 45");
  EXPECT_EQ(BallName(BingoKind::k75, 46), "G 46");
  EXPECT_EQ(BallName(BingoKind::k75, 75), "O 75");
  EXPECT_EQ(BallName(BingoKind::k80, 7), "7");
  EXPECT_EQ(BallName(BingoKind::k90, 90), "90");
}

// A card's cell plays when its text is a ball as BallText writes it.
TEST(BallTest, CellTextsAreBallsOnlyAsWrittenAndWithinTheKind) {
  EXPECT_EQ(BallOfText(BingoKind::k75, "7"), 7);
  EXPECT_EQ(BallOfText(BingoKind::k75, "75"), 75);
  EXPECT_EQ(BallOfText(BingoKind::k90, "90"), 90);
  // Refused: empty, zero, a leading zero, past 75, a trailing letter, a sign, a blank in front,
  // and a number far out of range.
  for (const char* text : {"", "0", "07", "76", "7a", "-7", "1000", "+7", " 7"}) {
    EXPECT_EQ(BallOfText(BingoKind::k75, text), std::nullopt) << '"' << text << '"';
  }
  EXPECT_EQ(BallOfText(BingoKind::k80, "81"), std::nullopt);
  // The board holds each ball once, rows times columns; a kind with cards (card_size above 0) has
  // balls_per_column balls for each card column, as 5 times 15 makes 75.
  for (const BingoKind kind : kBingoKinds) {
    const KindRules& rules = RulesOf(kind);
    EXPECT_EQ(ParseKind(rules.name), kind);
    EXPECT_EQ(rules.board_rows * rules.board_columns, rules.balls) << rules.name;
    if (rules.card_size > 0) {
      EXPECT_EQ(rules.card_size * rules.balls_per_column, rules.balls);
    }
  }
  // Kind names are only those of the known kinds.
  EXPECT_EQ(ParseKind("76"), std::nullopt);
}

// A typed call, the calls before it, and what ParseTypedBall must answer.
struct TypedCase {
  std::string name;
  BingoKind kind;
  std::string typed;
  std::vector<int> called;
  int ball;             // 0: refused
  std::string message;  // a piece of the refusal
};

class TypedBallTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedBallTest, IsTakenOrRefusedWithItsReason) {
  const TypedCase& c = GetParam();
  // The calls so far are passed in so a repeat is refused, saying where it was called.
  const std::variant<int, Refusal> got = ParseTypedBall(c.kind, c.typed, c.called);
  if (c.ball != 0) {
    ASSERT_TRUE(std::holds_alternative<int>(got)) << std::get<Refusal>(got).message;
    EXPECT_EQ(std::get<int>(got), c.ball);
  } else {
    ASSERT_TRUE(std::holds_alternative<Refusal>(got)) << std::get<int>(got);
    EXPECT_NE(std::get<Refusal>(got).message.find(c.message), std::string::npos)
        << std::get<Refusal>(got).message;
  }
}

// Typed calls are looser than card texts: a letter, either case, blanks and a leading zero are
// taken, so "07" is 7 here though BallOfText refuses it. With 3 and 7 called, "b7" is refused as
// ball 2, its place among the calls counting from 1.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedBallTest,
    ::testing::Values(
        TypedCase{"number", BingoKind::k75, "7", {}, 7, ""},
        TypedCase{"letter and number", BingoKind::k75, "B7", {}, 7, ""},
        TypedCase{"lower letter blank", BingoKind::k75, "b 7", {}, 7, ""},
        TypedCase{"blanks around", BingoKind::k75, "  O  75 ", {}, 75, ""},
        TypedCase{"leading zero", BingoKind::k75, "07", {}, 7, ""},
        TypedCase{"last of 90", BingoKind::k90, "90", {}, 90, ""},
        TypedCase{"wrong column", BingoKind::k75, "N7", {}, 0, "7 is in column B, not N"},
        TypedCase{
            "not a letter of bingo", BingoKind::k75, "X7", {}, 0, "the letters are B, I, N, G, O"},
        TypedCase{"letter in 80", BingoKind::k80, "B7", {}, 0, "80-ball bingo has no letters"},
        TypedCase{"out of 75",
                  BingoKind::k75,
                  "76",
                  {},
                  0,
                  "76 is not a ball of 75-ball bingo (1 to 75)"},
        TypedCase{"out of 90", BingoKind::k90, "91", {}, 0, "not a ball of 90-ball bingo"},
        TypedCase{"zero", BingoKind::k80, "0", {}, 0, "0 is not a ball"},
        TypedCase{"empty", BingoKind::k75, "   ", {}, 0, "Type a ball"},
        TypedCase{"words", BingoKind::k75, "seven", {}, 0, "\"seven\" is not a ball"},
        TypedCase{"minus", BingoKind::k75, "-7", {}, 0, "is not a ball"},
        TypedCase{"called already",
                  BingoKind::k75,
                  "b7",
                  {3, 7},
                  0,
                  "B 7 was called already, as ball 2"}),
    RowName());

// The commitment is the digest of the seed's bytes in lowercase hex, the form a game file's
// commitment line takes.
TEST(DrawTest, CommitmentIsTheSha256OfTheSeedBytes) {
  // SHA-256 of 32 zero bytes, as any sha256sum gives it.
  EXPECT_EQ(Commitment(Seed{}), "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925");
}

// Written lowercase, read in either case; two digits, 66 digits, or 64 with one that is not hex,
// are each refused.
TEST(DrawTest, SeedHexGoesBothWaysAndRefusesAnythingElse) {
  const Seed seed = CountingSeed();
  EXPECT_EQ(SeedHex(seed), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(SeedFromHex(SeedHex(seed)), seed);
  EXPECT_EQ(SeedFromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"), seed);
  EXPECT_FALSE(SeedFromHex("00"));
  EXPECT_FALSE(SeedFromHex(std::string(63, '0') + "g"));
  EXPECT_FALSE(SeedFromHex(std::string(66, '0')));
}

// The orders below come from tests/caller_draw_order.py, which follows the
// manual page's method on another ChaCha20 (Python's cryptography).
TEST(DrawTest, OrderIsTheDocumentedMethodsOnAnotherLibrary) {
  // Any change to how a seed becomes an order changes these lists.
  EXPECT_EQ(Joined(DrawOrder(Seed{}, 75)),
            "34,21,27,4,44,8,49,64,71,3,23,54,59,75,70,16,18,45,20,65,1,41,26,40,56,13,30,31,35,"
            "47,68,33,63,10,2,48,66,53,57,62,11,58,39,14,43,61,42,52,22,50,24,32,74,55,25,5,28,15,"
            "46,72,17,19,69,38,51,37,67,60,6,73,36,7,12,29,9");
  EXPECT_EQ(Joined(DrawOrder(CountingSeed(), 90)),
            "9,35,20,1,32,73,75,39,38,11,22,90,37,21,86,60,62,48,68,15,47,56,72,24,29,52,28,13,25,"
            "79,59,51,61,49,36,89,53,77,3,70,7,66,6,45,81,83,80,65,43,87,19,88,64,10,57,23,33,63,"
            "85,40,18,12,30,8,34,58,50,54,67,26,76,27,69,2,14,71,17,74,46,84,16,78,5,41,44,82,55,"
            "31,4,42");
}

// The seed's first two bytes carry n, low byte first, so the 8000 seeds all differ while the rest
// of each seed stays zero.
TEST(DrawTest, EachSeedGivesAPermutationAndFirstBallsAreSpreadEvenly) {
  constexpr int kSeeds = 8000;
  // Indexed by ball, 1 to 80, so slot 0 stays unused.
  std::vector<int> first(81, 0);
  Seed seed{};
  for (int n = 0; n < kSeeds; ++n) {
    seed[0] = static_cast<std::uint8_t>(n);
    seed[1] = static_cast<std::uint8_t>(n >> 8);
    std::vector<int> order = DrawOrder(seed, 80);
    // The first ball is counted before sorting; the sorted order must then be 1 to 80 exactly,
    // every ball once.
    ++first[static_cast<std::size_t>(order.front())];
    std::sort(order.begin(), order.end());
    std::vector<int> all(80);
    std::iota(all.begin(), all.end(), 1);
    ASSERT_EQ(order, all);
  }
  // 100 expected for each ball; a chi-square over 79 degrees of freedom
  // above 140 happens by chance about once in 20,000 runs, and this test's
  // seeds are fixed.
  double chi_square = 0;
  // 8000 / 80 = 100 first draws are expected for each ball; a ball drawn first 110 times adds (110
  // - 100) squared over 100 = 1 to the sum.
  for (int ball = 1; ball <= 80; ++ball) {
    const double d = first[static_cast<std::size_t>(ball)] - kSeeds / 80.0;
    chi_square += d * d / (kSeeds / 80.0);
  }
  EXPECT_LT(chi_square, 140);
}

// Two seeds asked of the system one after another must not be the same.
TEST(DrawTest, SeedsFromTheSystemDiffer) { EXPECT_NE(DrawSeed(), DrawSeed()); }

// The fault answers EINTR to the first getrandom only and 0 after; the && means only getrandom
// calls are counted, so 2 shows one retry and no more.
TEST(DrawTest, ASignalDuringTheDrawIsRetried) {
  int calls = 0;
  ScopedSystemCallFault fault(
      [&](SystemCall call) { return call == SystemCall::kGetRandom && ++calls == 1 ? EINTR : 0; });
  EXPECT_NE(DrawSeed(), Seed{});
  EXPECT_EQ(calls, 2);
}

// Every getrandom fails with ENOSYS; DrawSeed must throw rather than return a seed.
TEST(DrawTest, ASystemWithoutRandomBytesIsAnIoError) {
  ScopedSystemCallFault fault(
      [](SystemCall call) { return call == SystemCall::kGetRandom ? ENOSYS : 0; });
  EXPECT_THROW(DrawSeed(), IoError);
}

// Calls 7 and 23, a stage change, an undo of 23 and a call of 41; 23 is still a plain call here,
// so each test first removes it or marks it taken back.
GameRecord TypedRecord() {
  GameRecord record;
  record.kind = BingoKind::k75;
  record.draw = Draw::kTyped;
  record.cards = "/hall/cards";
  record.stages = {"line", "blackout"};
  record.events = {{GameEvent::Type::kCall, 7},
                   {GameEvent::Type::kCall, 23},
                   {GameEvent::Type::kNextStage, 0},
                   {GameEvent::Type::kUndo, 23},
                   {GameEvent::Type::kCall, 41}};
  return record;
}

TEST(GameFileTest, WritesTheDocumentedLinesAndReadsThemBack) {
  const GameRecord record = TypedRecord();
  TempDir dir;
  const std::string path = dir.File("game.txt");
  GameRecord written = record;
  written.events.erase(written.events.begin() + 1);  // 23 was taken back
  SaveGameFile(path, written);
  // CRLF line ends, the header as "# " lines in a fixed order, each call as a bare number, and the
  // undo and stage change as comments where they happened.
  EXPECT_EQ(ReadBytes(path),
            "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# cards /hall/cards\r\n"
            "# stage line\r\n# stage blackout\r\n7\r\n# next stage\r\n# undo 23\r\n41\r\n");
  const ReadGame read = ReadGameFile(path);
  // Stages count from 0, so after one "# next stage" the current stage is 1.
  EXPECT_EQ(read.record, written);
  EXPECT_FALSE(read.unfinished_call);
  EXPECT_EQ(Joined(read.record.Calls()), "7,41");
  EXPECT_EQ(read.record.CurrentStage(), 1u);
}

// A call taken back keeps its line as a comment: every line keeps its
// place, and the ball is not among the calls.
TEST(GameFileTest, KeepsACallTakenBackInItsPlace) {
  GameRecord record = TypedRecord();
  record.events[1].type = GameEvent::Type::kTakenBack;
  const std::vector<std::string> lines = GameLines(record);
  // The first six lines are the header: game, kind, draw, cards and two stages.
  const std::vector<std::string> body(lines.begin() + 6, lines.end());
  EXPECT_EQ(body,
            (std::vector<std::string>{"7", "# taken back 23", "# next stage", "# undo 23", "41"}));
  // The second argument says the last line had its line end; true here, so nothing counts as cut
  // short.
  const ReadGame read = ParseGameLines(lines, true);
  EXPECT_EQ(read.record, record);
  EXPECT_EQ(Joined(read.record.Calls()), "7,41");
  // 23 taken back again, and two calls taken back, the last first.
  std::vector<std::string> again = lines;
  // 23 is taken back a second time, then 9 is taken back and the undos come in reverse, 9 before
  // 23; the calls still read 7 and 41.
  again.insert(again.end(), {"# taken back 23", "# taken back 9", "# undo 9", "# undo 23"});
  EXPECT_EQ(Joined(ParseGameLines(again, true).record.Calls()), "7,41");
}

TEST(GameFileTest, ReadsLinesEndedByLfAloneAndSkipsBlankOnes) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  // A blank line is skipped, and " 5 " with blanks around it is read as 5.
  WriteBytes(path, "# tallumo game 1\n# kind 90\n# draw typed\n# stage line\n\n90\n  5 \n");
  const ReadGame read = ReadGameFile(path);
  EXPECT_EQ(read.record.kind, BingoKind::k90);
  EXPECT_EQ(Joined(read.record.Calls()), "90,5");
  // The file ends with LF, so its last call is whole and nothing is flagged.
  EXPECT_FALSE(read.unfinished_call);
}

TEST(GameFileTest, CallsAddedByHandWithLfAloneToACrLfFileAreLinesOfTheirOwn) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  // The last two calls end with LF alone after CRLF lines; each is still a line and a call.
  WriteBytes(path, "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# stage line\r\n7\r\n12\n5\n");
  const ReadGame read = ReadGameFile(path);
  EXPECT_EQ(Joined(read.record.Calls()), "7,12,5");
  EXPECT_FALSE(read.unfinished_call);
}

TEST(GameFileTest, AppendedCallIsOnItsOwnLine) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  GameRecord record = TypedRecord();
  // A header with no events, so the two appended calls are the only calls.
  record.events.clear();
  SaveGameFile(path, record);
  AppendGameLine(path, "12");
  AppendGameLine(path, "5");
  EXPECT_EQ(Joined(ReadGameFile(path).record.Calls()), "12,5");
}

TEST(GameFileTest, CallCutShortAtTheEndIsNotACall) {
  // false: the last line "2" had no line end, so it may be the start of a longer number; it is
  // dropped and flagged rather than called.
  const ReadGame read = ParseGameLines(
      {"# tallumo game 1", "# kind 75", "# draw typed", "# stage line", "7", "2"}, false);
  EXPECT_TRUE(read.unfinished_call);
  EXPECT_EQ(Joined(read.record.Calls()), "7");
}

// A claim is a comment line for tallumo-check; the caller reads it back
// whole, a serial typed with a blank in it too, and a claim line cut short
// at the end (its verdict never given) is no claim.
TEST(GameFileTest, ClaimLinesAreReadBackAndOneCutShortIsDropped) {
  GameRecord record = TypedRecord();
  record.events.erase(record.events.begin() + 1);  // 7 and 41 stand
  // Two claim events, both at count 2, pair in order with the two claims; "no such" keeps its
  // blank within the serial.
  record.events.push_back({GameEvent::Type::kClaim, 2});
  record.events.push_back({GameEvent::Type::kClaim, 2});
  record.claims = {{"0017", 2, Verdict::kBingo, ClaimSource::kPhone},
                   {"no such", 2, Verdict::kNotInPlay, ClaimSource::kHall}};
  const std::vector<std::string> lines = GameLines(record);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"# claim 0017 at 2 bingo from phone",
                                      "# claim no such at 2 not-in-play from hall"}));
  EXPECT_EQ(ParseGameLines(lines, true).record, record);
  // Any piece of a claim line, down to "#", on a last line without its end is flagged as an
  // unfinished claim and leaves the record untouched.
  for (const char* cut : {"#", "# cl", "# claim", "# claim 0017 at 2 bin"}) {
    std::vector<std::string> cut_lines = lines;
    cut_lines.emplace_back(cut);
    const ReadGame read = ParseGameLines(cut_lines, false);
    EXPECT_TRUE(read.unfinished_claim) << cut;
    // A cut claim is not taken for a cut call.
    EXPECT_FALSE(read.unfinished_call) << cut;
    EXPECT_EQ(read.record, record) << cut;
  }
}

// A deal is appended too: a dealt line cut short at the end (the card never
// reached its phone) is no deal, and the serials of older files still read.
TEST(GameFileTest, DealtLinesAreReadBackAndOneCutShortIsDropped) {
  GameRecord record = TypedRecord();
  record.events.erase(record.events.begin() + 1);  // 7 and 41 stand
  record.events.push_back({GameEvent::Type::kDealt, 2});
  record.events.push_back({GameEvent::Type::kDealt, 2});
  // The first serial is of the older form, the second of the newer.
  record.dealt = {"P0001", "P7K2QX9M"};
  const std::vector<std::string> lines = GameLines(record);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"# dealt P0001 at 2", "# dealt P7K2QX9M at 2"}));
  EXPECT_EQ(ParseGameLines(lines, true).record, record);
  // The last case is a whole dealt line that still counts as cut, since its line end never came;
  // it is dropped like the shorter pieces.
  for (const char* cut : {"# d", "# dealt", "# dealt P7K", "# dealt P7K2QX9M at 2"}) {
    std::vector<std::string> cut_lines = lines;
    cut_lines.emplace_back(cut);
    const ReadGame read = ParseGameLines(cut_lines, false);
    EXPECT_TRUE(read.unfinished_dealt) << cut;
    EXPECT_FALSE(read.unfinished_claim) << cut;
    EXPECT_FALSE(read.unfinished_call) << cut;
    EXPECT_EQ(read.record, record) << cut;
  }
  // With its line end, the same piece is a damaged line, not a cut one.
  std::vector<std::string> whole = lines;
  whole.emplace_back("# dealt P7K");
  // The same piece, with its line end given, is refused.
  EXPECT_THROW(ParseGameLines(whole, true), GameFileError);
}

// Lines of a game file, the 1-based line the error must name, and a piece of its message.
struct DamagedCase {
  std::string name;
  std::vector<std::string> lines;
  std::size_t line;
  std::string message;
};

class DamagedGameTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedGameTest, IsRefusedNamingTheLine) {
  const DamagedCase& c = GetParam();
  try {
    ParseGameLines(c.lines, true);
    FAIL() << "read";
  } catch (const GameFileError& error) {
    // The line must be exactly the row's; the message piece may stand anywhere in the text.
    EXPECT_EQ(error.Line(), c.line) << error.what();
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    // The message also begins with "line N: ", so a reader sees where first.
    EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
  }
}

const std::vector<std::string> kTypedHeader = {"# tallumo game 1", "# kind 75", "# draw typed",
                                               "# stage line"};

std::vector<std::string> Typed(std::vector<std::string> body) {
  std::vector<std::string> lines = kTypedHeader;
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

// 64 hex digits, the form a commitment line and a seed line both take.
const std::string kHex(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedGameTest,
    ::testing::Values(
        DamagedCase{"empty", {}, 1, "it is empty"},
        DamagedCase{"not a game", {"7", "8"}, 1, "not a Tallumo game file"},
        DamagedCase{"other version", {"# tallumo game 2"}, 1, "not a Tallumo game file"},
        DamagedCase{"call twice", Typed({"7", "12", "7"}), 7, "7 is called twice"},
        DamagedCase{"out of range", Typed({"7", "76"}), 6, "\"76\" is not a ball of 75-ball"},
        DamagedCase{"zero", Typed({"0"}), 5, "\"0\" is not a ball"},
        DamagedCase{"leading zero", Typed({"07"}), 5, "not written as the cards write it"},
        DamagedCase{"a word", Typed({"B7"}), 5, "cannot read \"B7\""},
        DamagedCase{"unknown comment", Typed({"# hello"}), 5, "cannot read \"# hello\""},
        DamagedCase{"claim at the wrong count", Typed({"7", "# claim 0017 at 2 bingo from hall"}),
                    6, "cannot read"},
        DamagedCase{"claim of no verdict", Typed({"# claim 0017 at 0 maybe from hall"}), 5,
                    "cannot read"},
        DamagedCase{"claim from elsewhere", Typed({"# claim 0017 at 0 bingo from mars"}), 5,
                    "cannot read"},
        DamagedCase{"claim without a serial", Typed({"# claim at 0 bingo from hall"}), 5,
                    "cannot read"},
        DamagedCase{"header after a call", Typed({"7", "# stage x"}), 6, "before the first call"},
        DamagedCase{"kind twice", {"# tallumo game 1", "# kind 75", "# kind 90"}, 3, "twice"},
        DamagedCase{"no kind",
                    {"# tallumo game 1", "# draw typed", "# stage line", "7"},
                    4,
                    "no \"# kind\""},
        DamagedCase{"no stage",
                    {"# tallumo game 1", "# kind 75", "# draw typed", "5"},
                    4,
                    "no \"# stage\""},
        DamagedCase{"bad kind", {"# tallumo game 1", "# kind 60"}, 2, "none of 75, 80, 90"},
        DamagedCase{"random without commitment",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# stage line", "7"},
                    5,
                    "no \"# commitment\""},
        DamagedCase{"short commitment",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# commitment abc"},
                    4,
                    "not 64 hex digits"},
        DamagedCase{"undo in random",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# commitment " + kHex,
                     "# stage line", "7", "# undo 7"},
                    7,
                    "no undo"},
        DamagedCase{"undo of a ball still called", Typed({"7", "# undo 7"}), 6, "still called"},
        DamagedCase{"taken back without its undo", Typed({"7", "# taken back 8", "9"}), 7,
                    "8 is taken back but has no \"# undo 8\""},
        DamagedCase{"undo of a call taken back before the last",
                    Typed({"# taken back 7", "8", "# undo 7"}), 7, "taken back after a later call"},
        DamagedCase{"called while taken back", Typed({"# taken back 7", "7"}), 6, "called twice"},
        DamagedCase{"taken back in random",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# commitment " + kHex,
                     "# stage line", "# taken back 7"},
                    6,
                    "no undo"},
        DamagedCase{"taken back without a ball", Typed({"# taken back"}), 5, "cannot read"},
        DamagedCase{"stage past the last", Typed({"7", "# next stage"}), 6, "past the last stage"},
        DamagedCase{"call after end", Typed({"7", "# end", "8"}), 7, "follow \"# end\""},
        DamagedCase{"seed before end",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# commitment " + kHex,
                     "# stage line", "# seed " + kHex},
                    6,
                    "after \"# end\""},
        DamagedCase{"ended random without seed",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# commitment " + kHex,
                     "# stage line", "7", "# end"},
                    7,
                    "needs its seed"},
        DamagedCase{"line after the seed",
                    {"# tallumo game 1", "# kind 75", "# draw random", "# commitment " + kHex,
                     "# stage line", "# end", "# seed " + kHex, "9"},
                    8,
                    "nothing may follow the seed"}),
    RowName());

// A 7 called twice makes Resume throw, and the file's bytes must be the same afterwards.
TEST(GameFileTest, DamagedFileIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string path = dir.File("game.txt");
  const std::string bytes =
      "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# stage line\r\n7\r\n7\r\n";
  WriteBytes(path, bytes);
  EXPECT_THROW(GameSession::Resume(path, dir.File("seeds")), GameFileError);
  EXPECT_EQ(ReadBytes(path), bytes);
}

class SessionTest : public ::testing::Test {
 protected:
  // Declared first, so the directory is made before the two paths inside it are asked for.
  TempDir dir_;
  std::string path_ = dir_.File("game.txt");
  std::string seeds_ = dir_.File("seeds");
};

// The 40 undone is rewritten as a taken-back line with its undo after it, then called again in the
// next stage.
TEST_F(SessionTest, TypedGameRecordsCallsUndoAndStagesAndResumesAsItWas) {
  GameSetup setup;
  setup.draw = Draw::kTyped;
  setup.stages = {"line", "blackout"};
  GameSession game = GameSession::Start(path_, setup, seeds_);
  // Lowercase letters and a blank are taken, as in the typed-call table.
  EXPECT_EQ(std::get<int>(game.CallTyped("B7")), 7);
  EXPECT_EQ(std::get<int>(game.CallTyped("n 40")), 40);
  EXPECT_TRUE(std::holds_alternative<Refusal>(game.CallTyped("N7")));
  EXPECT_TRUE(std::holds_alternative<Refusal>(game.CallTyped("40")));
  EXPECT_EQ(std::get<int>(game.Undo()), 40);
  // false when the stage moves on; the second call, past "blackout", gets true.
  EXPECT_FALSE(game.NextStage());
  EXPECT_TRUE(game.NextStage());  // past the last stage
  EXPECT_EQ(std::get<int>(game.CallTyped("40")), 40);
  EXPECT_EQ(ReadBytes(path_),
            "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# stage line\r\n# stage blackout\r\n"
            "7\r\n# taken back 40\r\n# undo 40\r\n# next stage\r\n40\r\n");
  // Resume rebuilds the same record, current stage included.
  const GameSession resumed = GameSession::Resume(path_, seeds_);
  EXPECT_EQ(resumed.Record(), game.Record());
  EXPECT_EQ(Joined(resumed.Calls()), "7,40");
  EXPECT_EQ(resumed.Record().CurrentStage(), 1u);
}

TEST_F(SessionTest, StartRefusesAnExistingFile) {
  WriteBytes(path_, "mine\r\n");
  // Start throws rather than write over a file already there, and leaves its bytes alone.
  EXPECT_THROW(GameSession::Start(path_, GameSetup{}, seeds_), std::runtime_error);
  EXPECT_EQ(ReadBytes(path_), "mine\r\n");
}

TEST_F(SessionTest, ResumeDropsACallCutShortFromTheFile) {
  // The file ends in a "4" without its line end: Resume drops it, flags it, and trims the file to
  // the last whole line.
  WriteBytes(path_, "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# stage line\r\n7\r\n4");
  const GameSession game = GameSession::Resume(path_, seeds_);
  EXPECT_TRUE(game.DroppedUnfinishedCall());
  EXPECT_EQ(Joined(game.Calls()), "7");
  EXPECT_EQ(ReadBytes(path_),
            "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# stage line\r\n7\r\n");
}

// GameSetup's draw is left as it is, and the file gets a commitment line, so this setup draws at
// random.
TEST_F(SessionTest, RandomGameCommitsKeepsItsSeedPrivateRevealsItAndVerifies) {
  GameSetup setup;
  setup.kind = BingoKind::k90;
  GameSession game = GameSession::Start(path_, setup, seeds_);
  const std::string commitment = game.Record().commitment;
  ASSERT_EQ(commitment.size(), 64u);
  EXPECT_NE(ReadBytes(path_).find("# commitment " + commitment + "\r\n"), std::string::npos);
  // The seed is kept in a file named by the commitment, readable and writable by its owner only
  // (0600).
  struct stat info {};
  ASSERT_EQ(::stat((seeds_ + "/" + commitment).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::optional<Seed> seed = KeptSeed(seeds_, commitment);
  ASSERT_TRUE(seed);
  // A random game refuses both undo and typed calls.
  EXPECT_TRUE(std::holds_alternative<Refusal>(game.Undo()));
  EXPECT_TRUE(std::holds_alternative<Refusal>(game.CallTyped("5")));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(std::holds_alternative<int>(game.CallNext()));
  // A claim's line among the calls leaves the proof as it was.
  EXPECT_FALSE(game.RecordClaim({"0017", 0, Verdict::kLate, ClaimSource::kHall}));
  EXPECT_NE(ReadBytes(path_).find("\r\n# claim 0017 at 10 late from hall\r\n"), std::string::npos);
  {
    // A crash here: the resumed game goes on with the same draw.
    GameSession resumed = GameSession::Resume(path_, seeds_);
    EXPECT_EQ(resumed.Calls(), game.Calls());
    ASSERT_TRUE(std::holds_alternative<int>(resumed.CallNext()));
    game = std::move(resumed);
  }
  const std::vector<int> order = DrawOrder(*seed, 90);
  // The 11 calls are the first 11 balls of the seed's order, across the resume.
  EXPECT_EQ(game.Calls(), std::vector<int>(order.begin(), order.begin() + 11));
  // Until the end the file holds only the commitment, not the seed.
  EXPECT_EQ(ReadBytes(path_).find("# seed"), std::string::npos);
  EXPECT_FALSE(game.End());
  // End writes "# end" and then the seed in hex right after it.
  EXPECT_NE(ReadBytes(path_).find("# end\r\n# seed " + SeedHex(*seed) + "\r\n"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<Refusal>(game.CallNext()));
  // After the end the same claim gets true, where before it got false.
  EXPECT_TRUE(game.RecordClaim({"0017", 0, Verdict::kLate, ClaimSource::kHall}));

  // seed_matches checks the revealed seed against the commitment; calls_match checks the calls
  // against the seed's order.
  const Verification good = VerifyRecord(ReadGameFile(path_).record);
  EXPECT_TRUE(good.seed_matches);
  EXPECT_TRUE(good.calls_match);

  // Two calls swapped afterwards.
  GameRecord edited = ReadGameFile(path_).record;
  // The first two events are the first two calls, so swapping them keeps the seed right and puts
  // call 1 out of order.
  std::swap(edited.events[0], edited.events[1]);
  const Verification swapped = VerifyRecord(edited);
  EXPECT_TRUE(swapped.seed_matches);
  EXPECT_FALSE(swapped.calls_match);
  EXPECT_NE(swapped.report.find("call 1 is"), std::string::npos) << swapped.report;
  // Another seed.
  edited = ReadGameFile(path_).record;
  // A different seed no longer matches the commitment.
  edited.seed = std::string(64, '0');
  EXPECT_FALSE(VerifyRecord(edited).seed_matches);
}

TEST_F(SessionTest, RandomGameWithoutItsSeedIsNotResumed) {
  GameSession::Start(path_, GameSetup{}, seeds_);
  std::filesystem::remove_all(seeds_);
  // Without the seeds folder the game's draw cannot go on, so Resume throws.
  EXPECT_THROW(GameSession::Resume(path_, seeds_), std::runtime_error);
}

TEST_F(SessionTest, EveryBallCalledEndsTheCalls) {
  GameSetup setup;
  setup.kind = BingoKind::k80;
  GameSession game = GameSession::Start(path_, setup, seeds_);
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(std::holds_alternative<int>(game.CallNext()));
  // After all 80 calls no ball is left: CanCall is false and CallNext refuses.
  EXPECT_FALSE(game.CanCall());
  EXPECT_TRUE(std::holds_alternative<Refusal>(game.CallNext()));
  std::vector<int> calls = game.Calls();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls.back(), 80);
  // Sorted, with the largest 80 and no two alike, the 80 calls are 80 different balls.
  EXPECT_EQ(std::adjacent_find(calls.begin(), calls.end()), calls.end());
}

}  // namespace
}  // namespace tallumo::caller
