// Every command-line program answers --help and --version the same way: on
// standard output, with exit status 0, whatever else is on the line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/made_cards.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using Args = std::vector<std::string>;

struct AnswerCase {
  const char* name;
  const char* program;
  std::vector<Args> help_asks;
  const char* usage;  // how the help starts
  std::vector<std::string> mentioned;
  std::vector<Args> version_asks;
  const char* version;
};

class ProgramAnswerTest : public ::testing::TestWithParam<AnswerCase> {
 protected:
  // The program's standard output for `args`, once it exited 0 saying
  // nothing on standard error.
  std::string Answer(const Args& args) {
    const testing::Outcome outcome = testing::RunIn(dir_, GetParam().program, args);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
    return testing::ReadBytes(dir_.File(".out"));
  }

  testing::TempDir dir_;
};

TEST_P(ProgramAnswerTest, HelpAndVersionGoToStandardOutput) {
  for (const Args& ask : GetParam().help_asks) {
    SCOPED_TRACE(::testing::PrintToString(ask));
    const std::string help = Answer(ask);
    EXPECT_TRUE(help.starts_with(GetParam().usage)) << help;
    for (const std::string& mention : GetParam().mentioned) {
      EXPECT_NE(help.find(mention), std::string::npos) << mention;
    }
  }
  for (const Args& ask : GetParam().version_asks) {
    EXPECT_EQ(Answer(ask), GetParam().version) << ask.front();
  }
}

const AnswerCase kAnswerCases[] = {
    {"tallumo_check",
     TALLUMO_CHECK_PROGRAM,
     {{"5", "--help", "card.txt"}, {"5", "-h", "card.txt"}},
     "Usage: tallumo-check [OPTION]... CALLED CARD...\n",
     {"-p, --pattern=PATTERN", "-w, --winners", "--save=DIR", "-q, --quiet", "-j, --jobs=N",
      "-h, --help", "-V, --version", "line", "corners", "x ", "plus", "frame", "blackout",
      "Exit status"},
     {{"--version"}, {"-V"}},
     "tallumo-check " TALLUMO_VERSION "\n"},
    {"tallumo_make",
     TALLUMO_MAKE_PROGRAM,
     {{"--help"}},
     "usage: tallumo-make [--kind 75|80] [--count K]",
     {"Exit status:"},
     {{"-V"}},
     "tallumo-make " TALLUMO_VERSION "\n"},
#ifdef TALLUMO_CALLER_PROGRAM
    {"tallumo_caller",
     TALLUMO_CALLER_PROGRAM,
     {{"--help"}, {"--kind", "80", "-h"}},
     "usage: tallumo-caller [--kind 75|80|90] [--cards DIR] [--pattern P]...\n",
     {"--verify GAME", "--calls GAME"},
     {{"--version"}, {"-V"}},
     "tallumo-caller " TALLUMO_VERSION "\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, ProgramAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         testing::RowName());

#ifdef TALLUMO_CALLER_PROGRAM
// A stage that is no pattern is a usage error, told before any window or
// game file, by the same words as tallumo-check's.
TEST(CallerPatternTest, AnUnknownNameIsAUsageErrorThatListsThePatterns) {
  testing::TempDir dir;
  const testing::Outcome outcome = testing::RunIn(
      dir, TALLUMO_CALLER_PROGRAM, {"--pattern", "line", "-p", "fullhouse", "game.txt"});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_TRUE(outcome.err.starts_with(
      "tallumo-caller: unknown pattern \"fullhouse\"; patterns are: line (one line), two lines, "
      "corners (four corners), x, plus, frame, blackout (full house), stamp, or a pattern file\n"))
      << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("game.txt")));
}

// The room's options the caller passes on are checked before the room
// starts, as the room would.
TEST(CallerRoomOptionsTest, ABadValueIsAUsageErrorBeforeAnyGame) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--max-per-address", "0"}, "--max-per-address: not a count: '0'"},
      {{"--max-per-address", "many"}, "--max-per-address: not a count: 'many'"},
      {{"--host", "hall.example:8080"}, "--host: not a host name: 'hall.example:8080'"},
      {{"--host", ""}, "--host: not a host name: ''"},
      {{"--host", "hall", "--verify", "g.txt"}, "--verify and --calls take GAME alone"},
  };
  for (const auto& [args, problem] : cases) {
    testing::TempDir dir;
    std::vector<std::string> given = args;
    given.emplace_back("game.txt");
    const testing::Outcome outcome = testing::RunIn(dir, TALLUMO_CALLER_PROGRAM, given);
    EXPECT_EQ(outcome.exit_code, 2) << problem;
    EXPECT_TRUE(outcome.err.starts_with("tallumo-caller: " + problem + "\n")) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("game.txt"))) << problem;
  }
}
#endif

}  // namespace
}  // namespace tallumo
