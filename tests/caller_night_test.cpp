// A night of games in one run of the caller: each game in a file of its
// own beside the first, the first naming the later ones, a resume at the
// game it was in; each file still one game's audit for tallumo-check and
// --verify; and the events told to the room, whose ids no two games share.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "caller/core/night.h"
#include "caller/core/room_link.h"
#include "tests/line_card_text.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using nlohmann::json;
using testing::LineCardText;
using testing::ReadBytes;
using testing::TempDir;

// The standard output and exit status of a shell command.
struct Ran {
  // Receives standard error as well as standard output, because RunCommand adds 2>&1 to every
  // command, so a failing tool's complaint reaches the test's failure message.
  std::string output;
  // Stays -1 when popen fails or when the child did not exit normally, so a status of 0 always
  // means the command ran and exited with 0.
  int status = -1;
};

// Runs the command through the shell and collects everything it prints. The output comes first and
// pclose follows, which waits for the child; the raw wait status is then decoded into an exit
// code.
Ran RunCommand(const std::string& command) {
  Ran run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // fread returns 0 at end of file or on error, and either one ends the loop; each pass appends
  // only the n bytes actually read.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  // WEXITSTATUS has meaning only for a normal exit, so a child killed by a signal reports -1, the
  // same as a pipe that never opened.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Wraps the text in single quotes so the shell passes a path holding spaces as one argument. The
// text itself is left as it is.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Gives each test its own folder with one card, 0017, and a set-up of two stages, line and then
// blackout. First() is the night's first game file, and the later games are made beside it.
class NightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before the card file can be written into it.
    std::filesystem::create_directory(dir_.File("cards"));
    testing::WriteBytes(dir_.File("cards/0017.txt"), LineCardText("0017"));
    setup_.cards = dir_.File("cards");
    // Two stages, so a game can move on to a second stage and a summary lists one winners entry
    // for each.
    setup_.stages = {"line", "blackout"};
  }
  std::string First() const { return dir_.File("friday.txt"); }
  std::string Seeds() const { return dir_.File("seeds"); }

  TempDir dir_;
  GameSetup setup_;
};

// Game 1 keeps the first path as it is. A later game's number goes before the file name's last
// extension, and a dot in a folder name is not taken for one. For example "a.b/fri.day.txt" with 2
// gives "a.b/fri.day.2.txt", and "friday" with 2 gives "friday.2".
TEST(NightGamePathTest, LaterGamesAreNumberedBesideTheFirst) {
  struct Case {
    const char* first;
    int number;
    const char* path;
  };
  for (const Case& c :
       std::vector<Case>{{"friday.txt", 1, "friday.txt"},
                         {"friday.txt", 2, "friday.2.txt"},
                         {"friday.txt", 12, "friday.12.txt"},
                         {"/hall/nights/friday.txt", 3, "/hall/nights/friday.3.txt"},
                         {"friday", 2, "friday.2"},
                         {"a.b/fri.day.txt", 2, "a.b/fri.day.2.txt"}}) {
    EXPECT_EQ(NightGamePath(c.first, c.number), c.path) << c.first << " " << c.number;
  }
}

// Every list starts with the same four header lines. "# next game" lines are accepted only after
// "# end", only as the file's last lines, and only in the first game's file. The file they name
// may hold spaces but no folder.
TEST(NightFileTest, TheNightsLinesAreReadWhereTheyBelongAndRefusedElsewhere) {
  const std::vector<std::string> head{"# tallumo game 1", "# kind 75", "# draw typed",
                                      "# stage line"};
  // Builds a whole file from the shared header plus the lines the case adds.
  const auto lines = [&head](std::vector<std::string> more) {
    std::vector<std::string> all = head;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // One call, the end, then two later games. The second name, "f 3.txt", shows that a space inside
  // a file name is kept.
  const ReadGame read = ParseGameLines(
      lines({"7", "# end", "# next game friday.2.txt", "# next game f 3.txt"}), true);
  EXPECT_EQ(read.record.later_games, (std::vector<std::string>{"friday.2.txt", "f 3.txt"}));
  EXPECT_EQ(read.record.number, 1);
  std::vector<std::string> second = head;
  // The number line goes right after the first header line. The round trip two lines below shows
  // this is the very place GameLines writes it.
  second.insert(second.begin() + 1, "# game 2");
  EXPECT_EQ(ParseGameLines(second, true).record.number, 2);
  // Writing the parsed record back gives exactly the lines that were read, so a numbered game's
  // file keeps its layout.
  EXPECT_EQ(GameLines(ParseGameLines(second, true).record), second);

  struct Case {
    std::vector<std::string> lines;
    const char* why;
  };
  // Each case must throw GameFileError. The later-game cases are: before the end, in another
  // folder, with no file, followed by a call or another end, and in a file that is itself game 2.
  // The numbering cases are game 0 and a number line after a call.
  const std::vector<Case> refused = {
      {lines({"7", "# next game friday.2.txt"}), "a later game before the end"},
      {lines({"# end", "# next game nights/friday.2.txt"}), "a later game elsewhere"},
      {lines({"# end", "# next game"}), "a later game without a file"},
      {lines({"# end", "# next game friday.2.txt", "7"}), "a call after the later games"},
      {lines({"# end", "# next game friday.2.txt", "# end"}), "an end after the later games"},
      {{"# tallumo game 1", "# game 0", "# kind 75", "# draw typed", "# stage line"}, "game 0"},
      {{"# tallumo game 1", "# game 2", "# kind 75", "# draw typed", "# stage line", "# end",
        "# next game friday.3.txt"},
       "a later game naming the night's games"},
      {lines({"7", "# game 2"}), "a number after the first call"},
  };
  // The streamed reason names the case that failed to throw.
  for (const Case& c : refused) {
    EXPECT_THROW(ParseGameLines(c.lines, true), GameFileError) << c.why;
  }
}

TEST_F(NightTest, NextGameEndsTheGameAndStartsTheNextBesideItNamedInTheFirst) {
  // The default set-up has a random draw, which the "# draw random" header checked further down
  // bears out.
  Night night = Night::Start(First(), setup_, Seeds());
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(night.Current().Call().refusal);
  const std::vector<int> first_calls = night.Current().Calls();
  const std::string first_commitment = night.Current().Record().commitment;

  // Starts from the running game's own set-up and changes only the stages, so the cards folder
  // carries over to the next game.
  GameSetup next = night.SetupOfCurrent();
  next.stages = {"corners"};
  // The first game is still open, so NextGame ends it first; started.ended holds the outcome of
  // that end.
  const Night::Next started = night.NextGame(next);
  ASSERT_FALSE(started.refusal) << started.refusal->message;
  // Ended as End game ends it: the seed revealed in its own file.
  ASSERT_TRUE(started.ended);
  EXPECT_EQ(started.ended->action, Outcome::Action::kEnd);
  const GameRecord first = ReadGameFile(First()).record;
  EXPECT_TRUE(first.ended);
  EXPECT_FALSE(first.seed.empty());
  // The first file names the second game by its bare file name, not by its full path.
  EXPECT_EQ(first.later_games, std::vector<std::string>{"friday.2.txt"});
  // Ending the game and naming the next one leave the first game's calls as they were.
  EXPECT_EQ(first.Calls(), first_calls);

  // The second game: its own file, its number, a new commitment, the cards
  // kept and the stages changed.
  Game& second = night.Current();
  EXPECT_EQ(second.Path(), dir_.File("friday.2.txt"));
  const std::string text = ReadBytes(dir_.File("friday.2.txt"));
  // Files use CRLF line endings. "# game 2" is the second line, right where the parse test puts
  // it.
  EXPECT_TRUE(text.starts_with("# tallumo game 1\r\n# game 2\r\n# kind 75\r\n# draw random\r\n"))
      << text;
  EXPECT_EQ(second.Record().number, 2);
  // A new game draws a new seed, so its commitment differs from the first game's.
  EXPECT_NE(second.Record().commitment, first_commitment);
  EXPECT_EQ(second.Record().cards, setup_.cards);
  EXPECT_EQ(second.Record().stages, std::vector<std::string>{"corners"});
  EXPECT_TRUE(second.Calls().empty());
  // Earlier() holds one summary per finished game; the first game's summary records its 5 calls.
  ASSERT_EQ(night.Earlier().size(), 1U);
  EXPECT_EQ(night.Earlier()[0].calls, 5U);

  // A game already ended goes on to the next at once; the first file
  // names every later game, in order.
  ASSERT_FALSE(night.Current().End().refusal);
  const Night::Next third = night.NextGame(night.SetupOfCurrent());
  ASSERT_FALSE(third.refusal);
  EXPECT_FALSE(third.ended);
  EXPECT_EQ(night.Current().Path(), dir_.File("friday.3.txt"));
  EXPECT_EQ(ReadGameFile(First()).record.later_games,
            (std::vector<std::string>{"friday.2.txt", "friday.3.txt"}));
  // Each later game is appended to the end of the first file, in the order the games were made.
  EXPECT_TRUE(
      ReadBytes(First()).ends_with("\r\n# next game friday.2.txt\r\n# next game "
                                   "friday.3.txt\r\n"));
}

TEST_F(NightTest, AResumeIsAtTheGameItWasInWithEveryEarlierGameListed) {
  // A typed draw lets the test choose the balls, and the winners shown below depend on which balls
  // are called.
  setup_.draw = Draw::kTyped;
  {
    Night night = Night::Start(First(), setup_, Seeds());
    for (const char* ball : {"1", "16", "31", "46", "61"}) {
      ASSERT_FALSE(night.Current().CallTyped(ball).refusal);
    }
    // Moves the first game on to its blackout stage before the night moves on to game 2.
    ASSERT_FALSE(night.Current().NextStage().refusal);
    ASSERT_FALSE(night.NextGame(night.SetupOfCurrent()).refusal);
    ASSERT_FALSE(night.Current().CallTyped("7").refusal);
    ASSERT_FALSE(night.NextGame(night.SetupOfCurrent()).refusal);
    for (const char* ball : {"2", "3"}) ASSERT_FALSE(night.Current().CallTyped(ball).refusal);
  }
  // Resume starts from the first file and follows its later games to the last one, friday.3.txt,
  // whose two calls stand.
  const Night night = Night::Resume(First(), Seeds());
  EXPECT_EQ(night.Current().Path(), dir_.File("friday.3.txt"));
  EXPECT_EQ(night.Current().Record().number, 3);
  EXPECT_EQ(night.Current().Calls(), (std::vector<int>{2, 3}));
  EXPECT_FALSE(night.Current().Ended());
  ASSERT_EQ(night.Earlier().size(), 2U);
  const GameSummary& first = night.Earlier()[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.calls, 5U);
  EXPECT_TRUE(first.ended);
  // 0017 won the line at the fifth ball; nobody the blackout.
  EXPECT_EQ(first.winners, (std::vector<std::vector<std::string>>{{"0017"}, {}}));
  EXPECT_EQ(SummaryLine(first), "Game 1: line, blackout; winners 0017 / none; 5 calls");
  // Game 2 made one call and never left its first stage. Its line shows a single winners entry
  // where game 1 shows two, and "call" in the singular for a count of one.
  EXPECT_EQ(SummaryLine(night.Earlier()[1]), "Game 2: line, blackout; winners none; 1 call");
}

TEST_F(NightTest, AGameNamedButNeverMadeIsMadeByTheNextGameAgain) {
  setup_.draw = Draw::kTyped;
  {
    Night night = Night::Start(First(), setup_, Seeds());
    // Ends the first game, so the only thing left to simulate is the unfinished NextGame.
    ASSERT_FALSE(night.Current().End().refusal);
  }
  // The program stopped between naming the second game and making it.
  GameRecord first = ReadGameFile(First()).record;
  first.later_games.emplace_back("friday.2.txt");
  SaveGameFile(First(), first);
  // A named game whose file does not exist is not taken for the current one, so the resume stays
  // on the first game.
  Night night = Night::Resume(First(), Seeds());
  EXPECT_EQ(night.Current().Path(), First());
  EXPECT_TRUE(night.Earlier().empty());
  // Makes friday.2.txt. The list just below shows its name is not written into the first file a
  // second time.
  ASSERT_FALSE(night.NextGame(night.SetupOfCurrent()).refusal);
  EXPECT_EQ(night.Current().Path(), dir_.File("friday.2.txt"));
  EXPECT_EQ(ReadGameFile(First()).record.later_games, std::vector<std::string>{"friday.2.txt"});
}

TEST_F(NightTest, EachFileStaysOneGamesAuditForCheckAndVerify) {
  Night night = Night::Start(First(), setup_, Seeds());
  // Six random calls in game 1 and three in game 2, each game's calls kept for the check below.
  for (int i = 0; i < 6; ++i) ASSERT_FALSE(night.Current().Call().refusal);
  const std::vector<int> first_calls = night.Current().Calls();
  ASSERT_FALSE(night.NextGame(night.SetupOfCurrent()).refusal);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(night.Current().Call().refusal);
  const std::vector<int> second_calls = night.Current().Calls();
  ASSERT_FALSE(night.Current().End().refusal);

  const std::string card = dir_.File("cards/0017.txt");
  // Builds the line the check tool prints for a list of balls, with a space before each ball after
  // "checked ". For example {4, 9} gives "checked  4 9" and a newline.
  const auto checked = [](const std::vector<int>& calls) {
    std::string text = "checked ";
    for (const int ball : calls) text += " " + std::to_string(ball);
    return text + "\n";
  };
  // Runs both external tools on each game file, so each file must stand alone as one game's audit.
  for (const auto& [path, calls] : std::vector<std::pair<std::string, std::vector<int>>>{
           {First(), first_calls}, {dir_.File("friday.2.txt"), second_calls}}) {
    // TALLUMO_CHECK_PROGRAM and TALLUMO_CALLER_PROGRAM are paths supplied to the build. A status
    // of 0 plus finding only that file's own calls means the file holds just its own game.
    const Ran check =
        RunCommand(Quoted(TALLUMO_CHECK_PROGRAM) + " --calls " + Quoted(path) + " " + Quoted(card));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find(checked(calls)), std::string::npos) << check.output;
    const Ran verify = RunCommand(Quoted(TALLUMO_CALLER_PROGRAM) + " --verify " + Quoted(path));
    EXPECT_EQ(verify.status, 0) << path << ": " << verify.output;
  }
}

TEST_F(NightTest, DealtSerialsDifferAcrossTheNightAndAResume) {
  Night night = Night::Start(First(), setup_, Seeds());
  // The limit of 5 is set on game 1, and the check below shows it is carried into game 2.
  night.Current().SetMostDealt(5);
  const Outcome first = night.Current().Deal(false);
  ASSERT_FALSE(first.refusal);
  const std::string first_serial = night.Current().Serial(first.card);
  ASSERT_FALSE(night.NextGame(night.SetupOfCurrent()).refusal);
  // The last game's dealt card is not in play in this one; its limit is.
  EXPECT_EQ(night.Current().Cards().CheckClaim(first_serial).Line(),
            first_serial + ": not in play");
  EXPECT_EQ(night.Current().MostDealt(), 5U);
  const Outcome second = night.Current().Deal(false);
  ASSERT_FALSE(second.refusal);
  const std::string second_serial = night.Current().Serial(second.card);
  // Resumes while the first Night is still alive; the resumed night reads the files and lands on
  // game 2.
  Night resumed = Night::Resume(First(), Seeds());
  // The resumed game knows what game 2 dealt but nothing of game 1's deal.
  EXPECT_TRUE(resumed.Current().IsDealt(second_serial));
  EXPECT_FALSE(resumed.Current().IsDealt(first_serial));
  const Outcome third = resumed.Current().Deal(false);
  ASSERT_FALSE(third.refusal);
  const std::string third_serial = resumed.Current().Serial(third.card);
  // Every serial, before and after the resume, is nine characters long and starts with 'P'.
  for (const std::string& serial : {first_serial, second_serial, third_serial}) {
    EXPECT_EQ(serial.size(), 9U) << serial;
    EXPECT_EQ(serial.front(), 'P') << serial;
  }
  EXPECT_NE(first_serial, second_serial);
  EXPECT_NE(second_serial, third_serial);
  // A dealt card is written as "<game file>.dealt/<serial>.txt" beside the current game's file.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("friday.2.txt.dealt/" + third_serial + ".txt")));
}

// Every line the room is told of a game, the game line first, as it goes.
std::vector<std::string> Told(Game& game, const std::vector<Outcome>& outcomes) {
  // The lines run in order: the game line, then the lines that replay the record's history, then
  // each outcome's lines.
  std::vector<std::string> lines{GameLine(game)};
  for (std::string& line : ReplayLines(game.Record())) lines.push_back(std::move(line));
  for (const Outcome& outcome : outcomes) {
    for (std::string& line : OutcomeLines(game, outcome)) lines.push_back(std::move(line));
  }
  return lines;
}

// Collects the top-level "id" of each line and skips lines that have none. Each line must parse as
// JSON, or json::parse throws.
std::vector<std::int64_t> EventIds(const std::vector<std::string>& lines) {
  std::vector<std::int64_t> ids;
  for (const std::string& line : lines) {
    const json message = json::parse(line);
    if (message.contains("id")) ids.push_back(message.at("id").get<std::int64_t>());
  }
  return ids;
}

TEST_F(NightTest, NoTwoGamesShareAnEventIdAndTheFirstGamesAreAsEver) {
  setup_.draw = Draw::kTyped;
  Night night = Night::Start(First(), setup_, Seeds());
  // No outcomes yet, so the list starts with just the game line and the replay of a game with no
  // calls.
  std::vector<std::string> first = Told(night.Current(), {});
  for (const char* ball : {"1", "16", "31", "46", "61"}) {
    const std::vector<std::string> lines =
        OutcomeLines(night.Current(), night.Current().CallTyped(ball));
    first.insert(first.end(), lines.begin(), lines.end());
  }
  const std::vector<std::string> undo = OutcomeLines(night.Current(), night.Current().Undo());
  first.insert(first.end(), undo.begin(), undo.end());
  // The first game's ids: 2 * place + 1, its winners' the next.
  EXPECT_EQ(EventIds(first), (std::vector<std::int64_t>{1, 3, 5, 7, 9, 11, 12, 13}));
  EXPECT_EQ(json::parse(first[0]).at("game"),
            (json{{"number", 1}, {"id", night.Current().Tag().id}}));

  // Ends game 1 before NextGame and keeps the end's id for the comparison at the end of the test.
  const Outcome end = night.Current().End();
  std::vector<std::string> second;
  ASSERT_FALSE(night.NextGame(night.SetupOfCurrent()).refusal);
  for (const char* ball : {"1", "16"}) {
    // Keeps only the first line of each call's outcome.
    second.push_back(OutcomeLines(night.Current(), night.Current().CallTyped(ball)).at(0));
  }
  // Asks for the game line and replay of game 2 as a room joining now would get them, with no live
  // outcomes.
  const std::vector<std::string> replayed = Told(night.Current(), {});
  const json game = json::parse(replayed[0]).at("game");
  EXPECT_EQ(game.at("number"), 2);
  // A typed game's id is its file's: another than the first's, and the
  // same when resumed.
  EXPECT_NE(game.at("id"), json::parse(first[0]).at("game").at("id"));
  // Resuming from the first file lands on game 2 with the same tag id, because a typed game's id
  // comes from its file.
  EXPECT_EQ(Night::Resume(First(), Seeds()).Current().Tag().id, game.at("id"));
  // Live and replayed alike, every id above every one of the first game.
  EXPECT_EQ(EventIds(second), (std::vector<std::int64_t>{kIdsAGame + 3, kIdsAGame + 5}));
  // The replay from index 2 on equals the live call lines. Replay and live telling therefore give
  // the calls the same ids and text.
  EXPECT_EQ(std::vector<std::string>(replayed.begin() + 2, replayed.end()), second);
  // The first game's end, at the place after its last line, is below them.
  EXPECT_EQ(end.id, 15);
  EXPECT_LT(end.id, EventIds(replayed).front());
}

}  // namespace
}  // namespace tallumo::caller
