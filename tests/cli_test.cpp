#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card.h"
#include "game/card_lines.h"
#include "game/card_register.h"
#include "game/pattern.h"
#include "tests/drawn_card.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::DrawnCard;
using testing::Quoted;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// ---- Line detection -------------------------------------------------------

struct LinesCase {
  const char* name;
  std::vector<std::string_view> rows;
  const char* text;
};

class CompleteLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CompleteLinesTest, ListsRowsColumnsAndDiagonalsInOrder) {
  EXPECT_EQ(LinesText(CompleteLines(DrawnCard(GetParam().rows))), GetParam().text);
}

const LinesCase kLinesCases[] = {
    {"empty card", {}, "lines none"},
    {"one number", {"."}, "lines none"},
    {"one hit", {"x"}, "lines row 1, column 1, diagonal, anti-diagonal"},
    {"middle row", {"...", "xxx", "..."}, "lines row 2"},
    {"middle column", {".x.", ".x.", ".x."}, "lines column 2"},
    {"diagonal through the free cell", {"x..", ".F.", "..*"}, "lines diagonal"},
    {"anti-diagonal", {"..x", ".x.", "x.."}, "lines anti-diagonal"},
    {"lower-case free and a blank cell are numbers",
     {"xfx", "x x", "xxx"},
     "lines row 3, column 1, column 3"},
    {"all covered",
     {"xF", "*x"},
     "lines row 1, row 2, column 1, column 2, diagonal, anti-diagonal"},
};

INSTANTIATE_TEST_SUITE_P(Table, CompleteLinesTest, ::testing::ValuesIn(kLinesCases),
                         testing::RowName());

// ---- The program, end to end ----------------------------------------------

// A card file in CR LF lines: each row given as the text between its outer
// "|" ("  1 |FREE"), with border lines between.
std::string CardText(const std::vector<std::string>& rows) {
  std::string border = "+";
  if (!rows.empty()) {
    for (std::size_t i = 0; i < (rows.front().size() + 1) / 5; ++i) {
      border += "----+";
    }
  }
  std::string text = border + "\r\n";
  for (const std::string& row : rows) text += "|" + row + "|\r\n" + border + "\r\n";
  return text;
}

// The card file of `card`, each cell padded to its 4 bytes.
std::string CardTextOf(const Card& card) {
  std::vector<std::string> rows;
  for (std::int32_t row = 0; row < card.CardRows(); ++row) {
    std::string text;
    for (std::int32_t col = 0; col < card.CardCols(); ++col) {
      std::string cell(card.CardCells(col, row));
      cell.resize(4, ' ');
      text += (col > 0 ? "|" : "") + cell;
    }
    rows.push_back(text);
  }
  return CardText(rows);
}

const std::string kCard3 = CardText({"  1 |  2 |  3 ", "  4 |FREE|  6 ", "  7 |  8 |  9 "});

// The same card with lines that end in LF alone.
std::string WithLfEnds(std::string text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) continue;
    lf += text[i];
  }
  return lf;
}

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

const std::string kHint = "Try 'tallumo-check --help' for more information.\n";

class CheckProgramTest : public ::testing::Test {
 protected:
  // Runs the program in the test's folder with `args` and LC_ALL=C;
  // `shell_setup` runs in the same shell first (a ulimit, say), and
  // `run_as` goes right before the program (a setpriv, say).
  Outcome Start(const std::vector<std::string>& args, std::string_view input = "",
                std::string_view shell_setup = "", std::string_view out_target = ".out",
                std::string_view run_as = "") {
    WriteBytes(dir_.File(".in"), input);
    std::string command = "cd " + Quoted(dir_.Path().string()) + " && " + std::string(shell_setup) +
                          " LC_ALL=C " + std::string(run_as) + " " + Quoted(TALLUMO_CHECK_PROGRAM);
    for (const auto& arg : args) command += " " + Quoted(arg);
    command += " <.in 2>.err >" + Quoted(out_target);
    const int status = std::system(command.c_str());
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {exit_code, ReadBytes(dir_.File(".out")), ReadBytes(dir_.File(".err"))};
  }

  void Write(std::string_view name, std::string_view bytes) { WriteBytes(dir_.File(name), bytes); }

  void MakeFolder(std::string_view name) { std::filesystem::create_directory(dir_.Path() / name); }

  std::string Read(std::string_view name) { return ReadBytes(dir_.File(name)); }

  TempDir dir_;
};

TEST_F(CheckProgramTest, ReportsACompleteRowAndTheDiagonalThroughTheFreeCell) {
  Write("card.txt", kCard3);
  const Outcome outcome = Start({"1, 5,9,4,6", "card.txt"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out,
            "card.txt\n"
            "checked  1  5 9 4 6\n"
            "hit      1 9 4 6\n"
            "lines row 2, diagonal\n"
            "win at call 3 (9)\n");
  EXPECT_EQ(outcome.err, "");
}

// A made card's title and claim code lines, before its table, add no row
// and no misread: the same words as the card alone.
TEST_F(CheckProgramTest, AMadeCardsTitleAndCodeLinesChangeNothing) {
  Write("plain.txt", kCard3);
  Write("made.txt", "card 0017\r\n# code K7Q2PX\r\n" + kCard3);
  const Outcome plain = Start({"1, 5,9,4,6", "plain.txt"});
  const Outcome made = Start({"1, 5,9,4,6", "made.txt"});
  EXPECT_EQ(made.exit_code, plain.exit_code);
  EXPECT_EQ(made.out, "made.txt" + plain.out.substr(std::string("plain.txt").size()));
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(plain.err, "");
}

// The game core's register and tallumo-check find the same winners at the
// same calls, for any cards and calls.
TEST_F(CheckProgramTest, WinnersAreTheRegistersOverRandomCardsAndCalls) {
  static const char* const kTexts[] = {"  1 ", "  2 ", " 3  ", "4",    "  5 ", "  6 ", " 7  ",
                                       "  8 ", "FREE", " ** ", "free", "    ", "  9 "};
  static const char* const kCalls[] = {"1", " 2", "3 ", "4", "5",    "6",  "7",
                                       "8", "9",  "10", "",  "FREE", "**", "free"};
  static const std::vector<std::vector<std::string>> kPatterns = {
      {"line"},    {"two-lines"}, {"x", "plus"}, {"anywhere:stamp"}, {"crazy:corners", "frame"},
      {"blackout"}};
  std::mt19937 random(20261217);
  int rounds_won = 0;
  for (int round = 0; round < 24; ++round) {
    const std::vector<std::string>& patterns = kPatterns[random() % kPatterns.size()];
    std::vector<std::string> args = {"--winners"};
    Pattern pattern;
    for (const std::string& text : patterns) {
      args.insert(args.end(), {"-p", text});
      pattern.Add(*ReadPattern(text).pattern);
    }
    std::vector<std::string> calls(4 + random() % 14);
    std::string called;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      calls[k] = kCalls[random() % std::size(kCalls)];
      called += (k > 0 ? "," : "") + calls[k];
    }
    args.push_back(called);
    CardRegister game;
    for (int index = 0; index < 12; ++index) {
      const auto size = static_cast<std::int32_t>(2 + random() % 4);
      Card card(size);
      for (std::int32_t col = 0; col < size; ++col) {
        for (std::int32_t row = 0; row < size; ++row) {
          card.SetCardCell(col, row, kTexts[random() % std::size(kTexts)]);
        }
      }
      const std::string name = "card-" + std::to_string(index) + ".txt";
      Write(name, CardTextOf(card));
      args.push_back(name);
      CardEntry entry;
      ASSERT_EQ(ReadCardEntry(dir_.File(name), entry), std::nullopt);
      entry.path = name;
      game.Add(std::move(entry));
    }
    game.SetStages({pattern});
    for (const std::string& call : calls) game.Call(call);
    std::string expected;
    for (const Winner& winner : game.Winners()) {
      const std::string field =
          winner.call == 0
              ? ""
              : std::string(TrimText(calls[static_cast<std::size_t>(winner.call - 1)]));
      expected +=
          std::to_string(winner.call) + "\t" + field + "\t" + game.Entry(winner.card).path + "\n";
    }
    const Outcome outcome = Start(args);
    EXPECT_EQ(outcome.out, expected) << "round " << round << ", called \"" << called << "\"";
    EXPECT_EQ(outcome.exit_code, expected.empty() ? 1 : 0) << "round " << round;
    rounds_won += expected.empty() ? 0 : 1;
  }
  // Most rounds have winners to compare.
  EXPECT_GT(rounds_won, 12);
}

TEST_F(CheckProgramTest, GoesOnPastCardsThatCannotBeReadAndSaysWhy) {
  Write("a.txt", kCard3);
  Write("b.txt", "| 4  |\r\n");
  MakeFolder("folder");
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  const Outcome outcome =
      Start({"4", "a.txt", "missing.txt", "b.txt", "folder", "fifo", "/dev/null"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out,
            "a.txt\nchecked  4\nhit      4\nlines none\nwin none\n"
            "b.txt\nchecked  4\nhit      4\n"
            "lines row 1, column 1, diagonal, anti-diagonal\n"
            "win at call 1 (4)\n");
  // The first failure is told, not the finishing close's "not open".
  EXPECT_EQ(outcome.err,
            "tallumo-check: missing.txt: No such file or directory\n"
            "tallumo-check: folder: Is a directory\n"
            "tallumo-check: fifo: not a regular file\n"
            "tallumo-check: /dev/null: not a regular file\n");
}

TEST_F(CheckProgramTest, AnUnreadableCardIsPermissionDenied) {
  Write("card.txt", kCard3);
  Write("locked.txt", kCard3);
  ASSERT_EQ(::chmod(dir_.File("locked.txt").c_str(), 0), 0);
  // Root reads any file: run the program as nobody, in a folder it may enter.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.File("card.txt").c_str(), 0644), 0);
  const std::string run_as =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  if (!run_as.empty() &&
      std::system((run_as + " test -x " + Quoted(TALLUMO_CHECK_PROGRAM)).c_str()) != 0) {
    GTEST_SKIP() << "nobody cannot reach the built program";
  }
  const Outcome outcome =
      Start({"--winners", "1,9", "locked.txt", "card.txt"}, "", "", ".out", run_as);
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.out, "2\t9\tcard.txt\n");
  EXPECT_EQ(outcome.err, "tallumo-check: locked.txt: Permission denied\n");
}

// A card too large for memory, or for the memory the program may take.
struct TooLargeCase {
  const char* name;
  int lines;                // "|" lines: a card of lines x lines cells
  const char* shell_setup;  // run before the program
};

class TooLargeCardTest : public CheckProgramTest,
                         public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLargeCardTest, SaysItsSize) {
  const TooLargeCase& test = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (*test.shell_setup != '\0') {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  }
#endif
  std::string lines;
  for (int line = 0; line < test.lines; ++line) lines += "|\r\n";
  Write("big.txt", lines);
  const Outcome outcome = Start({"5", "big.txt"}, "", test.shell_setup);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  const std::string n = std::to_string(test.lines);
  EXPECT_EQ(outcome.err, "tallumo-check: big.txt: a card of " + n + " x " + n +
                             " cells is too large for memory\n");
}

INSTANTIATE_TEST_SUITE_P(Table, TooLargeCardTest,
                         // Two million lines make some 20 TB of cells; 20,000 lines 2 GB, over
                         // a limit of 1 GB of address space.
                         ::testing::Values(TooLargeCase{"ForTheMachine", 2'000'000, ""},
                                           TooLargeCase{"ForTheMemoryLimit", 20'000,
                                                        "ulimit -v 1000000;"}),
                         testing::RowName());

TEST_F(CheckProgramTest, ReadsCalledNumbersOneALineFromStandardInput) {
  Write("card.txt", kCard3);
  Write("plain.txt", "no table here\r\n");
  const Outcome outcome =
      Start({"-", "card.txt", "card.txt", "plain.txt"}, "3\n22\n\nFREE\r\n 9\n\r\n 7 ");
  EXPECT_EQ(outcome.exit_code, 0);
  // The calls "3", "22", "FREE", "9", "7", each line trimmed. Each card is
  // read afresh: the second run hits the same cells again.
  const std::string card_report =
      "card.txt\nchecked  3 22 FREE 9 7\nhit      3 FREE 9 7\n"
      "lines anti-diagonal\nwin at call 5 (7)\n";
  EXPECT_EQ(outcome.out, card_report + card_report +
                             "plain.txt\nchecked  3 22 FREE 9 7\nhit     \nlines none\n"
                             "win none\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CheckProgramTest, SavesTheMarkedCardIntoDirReplacingAnOldOne) {
  Write("card.txt", kCard3);
  MakeFolder("out");
  Write("out/card.txt", "old\r\n");
  const Outcome outcome = Start({"--save", "out", "2,8,5", "./card.txt"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out,
            "./card.txt\nchecked  2 8 5\nhit      2 8\nlines column 2\n"
            "win at call 2 (8)\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(Read("out/card.txt"), CardText({"  1 | ** |  3 ", "  4 |FREE|  6 ", "  7 | ** |  9 "}));
  EXPECT_EQ(Read("card.txt"), kCard3);
}

TEST_F(CheckProgramTest, ACardSavedByTheProgramGivesNoWarning) {
  Write("card.txt", kCard3);
  MakeFolder("out");
  ASSERT_EQ(Start({"--save=out", "2,8", "card.txt"}).exit_code, 0);
  const Outcome outcome = Start({"3", "out/card.txt"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out,
            "out/card.txt\nchecked  3\nhit      3\nlines column 2\n"
            "win at call 0\n");
  EXPECT_EQ(outcome.err, "");
}

struct SaveOntoCardCase {
  const char* name;
  std::string dir;     // the --save folder
  std::string target;  // the path the card would be saved to
};

class NeverSavesOverTheCardTest : public CheckProgramTest,
                                  public ::testing::WithParamInterface<SaveOntoCardCase> {};

TEST_P(NeverSavesOverTheCardTest, BeingReadButSavesTheOtherCards) {
  const auto& [name, dir, target] = GetParam();
  Write("card.txt", kCard3);
  MakeFolder("src");
  Write("src/other.txt", kCard3);
  MakeFolder("links");
  std::filesystem::create_symlink("../card.txt", dir_.Path() / "links/card.txt");
  MakeFolder("hard");
  std::filesystem::create_hard_link(dir_.Path() / "card.txt", dir_.Path() / "hard/card.txt");
  const Outcome outcome = Start({"--save", dir, "2", "card.txt", "src/other.txt"});
  EXPECT_EQ(outcome.exit_code, 1);
  // The other card goes on and is saved.
  EXPECT_EQ(outcome.out, "src/other.txt\nchecked  2\nhit      2\nlines none\nwin none\n");
  EXPECT_EQ(outcome.err,
            "tallumo-check: card.txt: cannot save " + target + ": it is the card being read\n");
  EXPECT_EQ(Read("card.txt"), kCard3);
  EXPECT_EQ(Read(dir + "/other.txt"),
            CardText({"  1 | ** |  3 ", "  4 |FREE|  6 ", "  7 |  8 |  9 "}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NeverSavesOverTheCardTest,
    ::testing::Values(SaveOntoCardCase{"this folder", ".", "./card.txt"},
                      SaveOntoCardCase{"this folder with a slash", "./", "./card.txt"},
                      SaveOntoCardCase{"a symbolic link", "links", "links/card.txt"},
                      SaveOntoCardCase{"a hard link", "hard", "hard/card.txt"}),
    testing::RowName());

TEST_F(CheckProgramTest, SaveFailuresSayWhy) {
  Write("card.txt", kCard3);
  MakeFolder("out");
  MakeFolder("out/card.txt");
  MakeFolder("ro");
  Write("ro/card.txt", "old\r\n");
  ASSERT_EQ(::chmod(dir_.File("ro/card.txt").c_str(), 0444), 0);
  const Outcome into_folder = Start({"--save", "out", "2", "card.txt"});
  EXPECT_EQ(into_folder.exit_code, 1);
  EXPECT_EQ(into_folder.out, "");
  EXPECT_EQ(into_folder.err, "tallumo-check: card.txt: cannot save out/card.txt: Is a directory\n");
  const Outcome read_only = Start({"--save", "ro", "2", "card.txt"});
  EXPECT_EQ(read_only.exit_code, 1);
  EXPECT_EQ(read_only.err,
            "tallumo-check: card.txt: cannot save ro/card.txt: Permission "
            "denied\n");
  EXPECT_EQ(Read("ro/card.txt"), "old\r\n");
}

TEST_F(CheckProgramTest, SaveOverTheFileSizeLimitFailsAndKeepsTheOldFile) {
  // 12 x 12 cards: about 1.6 KB written, over a limit of 512 bytes.
  std::string big;
  for (int line = 0; line < 12; ++line) {
    big += "|" + std::string(12, 'x') + "|\r\n";
  }
  Write("big.txt", big);
  MakeFolder("out");
  Write("out/big.txt", "old\r\n");
  const Outcome outcome = Start({"--quiet", "--save", "out", "5", "big.txt"}, "", "ulimit -f 1;");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tallumo-check: big.txt: cannot save out/big.txt: File too large\n");
  EXPECT_EQ(Read("out/big.txt"), "old\r\n");
  const auto entries = std::distance(std::filesystem::directory_iterator(dir_.Path() / "out"),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST_F(CheckProgramTest, WinnersStillSaveEveryCard) {
  Write("won.txt", kCard3);
  Write("lost.txt", kCard3);
  MakeFolder("out");
  const Outcome outcome =
      Start({"--winners", "--save=out", "1,9", "won.txt", "-p", "x", "lost.txt"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  const std::string marked = CardText({" ** |  2 |  3 ", "  4 |FREE|  6 ", "  7 |  8 | ** "});
  EXPECT_EQ(Read("out/won.txt"), marked);
  EXPECT_EQ(Read("out/lost.txt"), marked);
}

TEST_F(CheckProgramTest, AReportThatCannotBeWrittenIsAFailure) {
  Write("card.txt", kCard3);
  const Outcome records = Start({"5", "card.txt"}, "", "", "/dev/full");
  EXPECT_EQ(records.exit_code, 1);
  EXPECT_EQ(records.err, "tallumo-check: standard output: No space left on device\n");
  const Outcome winners = Start({"-w", "1,9", "card.txt"}, "", "", "/dev/full");
  EXPECT_EQ(winners.exit_code, 2);
  EXPECT_EQ(winners.err, "tallumo-check: standard output: No space left on device\n");
}

struct CheckUsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string problem;
};

class CheckUsageTest : public CheckProgramTest,
                       public ::testing::WithParamInterface<CheckUsageCase> {};

TEST_P(CheckUsageTest, BadArgumentsAreUsageErrors) {
  Write("card.txt", kCard3);
  Write("file", "");
  const Outcome outcome = Start(GetParam().args);
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tallumo-check: " + GetParam().problem + "\n" + kHint);
}

const CheckUsageCase kCheckUsageCases[] = {
    {"no CALLED", {}, "missing CALLED"},
    {"save without DIR", {"--save"}, "--save needs a DIR"},
    {"pattern without PATTERN", {"5", "card.txt", "-p"}, "-p needs a PATTERN"},
    {"no CARD", {"5"}, "no CARD given"},
    {"unknown long option", {"--frobnicate", "5", "card.txt"}, "unknown option '--frobnicate'"},
    {"unknown short option", {"5", "card.txt", "-z"}, "unknown option '-z'"},
    {"value for winners", {"--winners=yes", "5", "card.txt"}, "--winners takes no value"},
    {"save twice", {"--save", "a", "--save", "b", "5", "card.txt"}, "--save given twice"},
    {"calls twice", {"--calls", "a", "--calls=b", "card.txt"}, "--calls given twice"},
    {"calls and no CARD", {"--calls", "game.txt"}, "no CARD given"},
    {"missing calls file",
     {"--calls", "nowhere.txt", "card.txt"},
     "cannot read nowhere.txt: No such file or directory"},
    {"calls from a folder", {"--calls", ".", "card.txt"}, "cannot read .: Is a directory"},
    {"missing save folder",
     {"--save", "nowhere", "5", "card.txt"},
     "cannot save into nowhere: No such file or directory"},
    {"save into a file",
     {"--save", "file", "5", "card.txt"},
     "cannot save into file: Not a directory"},
    {"no jobs", {"--jobs", "0", "5", "card.txt"}, "--jobs must be a number from 1 to 64, not '0'"},
    {"jobs not a number",
     {"-j", "two", "5", "card.txt"},
     "--jobs must be a number from 1 to 64, not 'two'"},
    {"too many jobs",
     {"--jobs=65", "5", "card.txt"},
     "--jobs must be a number from 1 to 64, not '65'"},
    {"jobs twice", {"-j1", "-j2", "5", "card.txt"}, "--jobs given twice"},
};

INSTANTIATE_TEST_SUITE_P(Table, CheckUsageTest, ::testing::ValuesIn(kCheckUsageCases),
                         testing::RowName());

// ---- A hall of cards, run in many ways ------------------------------------

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int exit_code;
  std::string out;
  std::string err;
};

// Test listings show a row by its name.
void PrintTo(const RunCase& row, std::ostream* out) { *out << row.name; }

class HallTest : public CheckProgramTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    Write("card.txt", kCard3);
    // Called "5,1,9,...": a.txt wins at call 2, c.txt before any call,
    // d.txt and card.txt at call 3, b.txt never.
    Write("a.txt", CardText({"  5 |  1 |FREE", " 10 | 11 | 12 ", " 13 | 14 | 15 "}));
    Write("b.txt", CardText({" 10 | 11 | 12 ", " 13 | 14 | 15 ", " 16 | 17 | 18 "}));
    Write("c.txt", CardText({"FREE|FREE|FREE", " 10 | 11 | 12 ", " 13 | 14 | 15 "}));
    Write("d.txt", CardText({"  9 |  5 |  1 ", " 10 | 11 | 12 ", " 13 | 14 | 15 "}));
    Write("card4.txt", CardText({"  1 |  2 |  3 |  4 ", "  5 |  6 |  7 |  8 ",
                                 "  9 | 10 | 11 | 12 ", " 13 | 14 | 15 | 16 "}));
    Write("corners.txt", kCorners);
    Write("ell.txt", CardText({" ** |    |    ", " ** |    |    ", " ** | ** |    "}));
    Write("one.txt", CardText({"  1 "}));
    Write("game.txt", "# Friday, game 2\n7\n\n 3 \n5,7 # one call, comma and all\n1\n9\n");
    // As tallumo-caller writes a typed game in which 3 was taken back.
    Write("caller-game.txt",
          "# tallumo game 1\r\n# kind 75\r\n# draw typed\r\n# stage line\r\n1\r\n"
          "# taken back 3\r\n# next stage\r\n# undo 3\r\n7\r\n9\r\n");
    Write("corners-lf.txt", WithLfEnds(kCorners));
    Write("blank.txt", CardText({"    |    |    ", "    |    |    ", "    |    |    "}));
    Write("lf.txt", WithLfEnds(kCard3));
    Write("mixed.txt", "title\n" + kCard3);
    Write("header.txt", "| B  | I  | N  |\r\n" + kCard3);
    Write("wide.txt", CardText({"  1 |  2 |  3 ", "  4 |FREE|  6 | 10 ", "  7 |  8 |  9 "}));
    MakeFolder("folder");
  }

 public:
  static const std::string kCorners;
};

const std::string HallTest::kCorners =
    CardText({" ** |    | ** ", "    |    |    ", " ** |    | ** "});

TEST_P(HallTest, PrintsExactlyWhatIsAsked) {
  const RunCase& row = GetParam();
  const Outcome outcome = Start(row.args, row.input);
  EXPECT_EQ(outcome.out, row.out);
  EXPECT_EQ(outcome.err, row.err);
  EXPECT_EQ(outcome.exit_code, row.exit_code);
}

std::string Record(const std::string& name, const std::string& checked, const std::string& hit,
                   const std::string& lines, const std::string& win) {
  return name + "\nchecked " + checked + "\nhit     " + hit + "\nlines " + lines + "\nwin " + win +
         "\n";
}

const std::string kCorners4 =
    Record("card.txt", " 1 3 7 9", " 1 3 7 9", "diagonal, anti-diagonal", "at call 4 (9)");
const std::string kUsage = "tallumo-check: ";
const std::string kLoneLfWarning =
    "tallumo-check: mixed.txt: warning: line 1 holds an LF that follows no CR: "
    "in a file that holds a CR, lines that end in LF alone read as one line\n";
const std::string kOnce =
    "tallumo-check: \"-\" given more than once: standard input is read once\n" + kHint;

const RunCase kRunCases[] = {
    // Options and operands.
    {"options after the cards",
     {"1,3,7,9", "card.txt", "--pattern", "corners"},
     "",
     0,
     kCorners4,
     ""},
    {"pattern after an equals sign",
     {"--pattern=plus", "2,4,6,8", "card.txt"},
     "",
     0,
     Record("card.txt", " 2 4 6 8", " 2 4 6 8", "row 2, column 2", "at call 4 (8)"),
     ""},
    {"short options clustered",
     {"-wqp", "x", "1,3,7,9", "card.txt"},
     "",
     0,
     "4\t9\tcard.txt\n",
     ""},
    {"double dash ends the options",
     {"--", "-5", "card.txt"},
     "",
     0,
     Record("card.txt", " -5", "", "none", "none"),
     ""},
    // Standard input.
    {"called one number a line",
     {"-", "card.txt"},
     "1\n\n9\r\n",
     0,
     Record("card.txt", " 1 9", " 1 9", "diagonal", "at call 2 (9)"),
     ""},
    {"called last line without LF, trimmed",
     {"-", "card.txt"},
     "1\r\n 9",
     0,
     Record("card.txt", " 1 9", " 1 9", "diagonal", "at call 2 (9)"),
     ""},
    {"called from empty input: no call",
     {"-", "card.txt"},
     "",
     0,
     Record("card.txt", "", "", "none", "none"),
     ""},
    {"called from standard input with comments",
     {"-", "card.txt"},
     "# the game\n 1 # first ball\n\n#\n9\n",
     0,
     Record("card.txt", " 1 9", " 1 9", "diagonal", "at call 2 (9)"),
     ""},
    // A game file.
    {"calls from a game file",
     {"--calls", "game.txt", "card.txt"},
     "",
     0,
     Record("card.txt", " 7 3 5,7 1 9", " 7 3 1 9", "diagonal, anti-diagonal", "at call 2 (3)"),
     ""},
    {"calls from the caller's game file, a call taken back left out",
     {"--calls", "caller-game.txt", "card.txt"},
     "",
     0,
     Record("card.txt", " 1 7 9", " 1 7 9", "diagonal", "at call 3 (9)"),
     ""},
    {"calls from a game file, winners",
     {"-w", "--calls=game.txt", "a.txt", "card.txt", "c.txt"},
     "",
     0,
     "0\t\tc.txt\n2\t3\tcard.txt\n",
     ""},
    {"calls from standard input",
     {"--calls", "-", "card.txt"},
     "2\n5\n8",
     0,
     Record("card.txt", " 2 5 8", " 2 8", "column 2", "at call 3 (8)"),
     ""},
    {"calls and a dash card", {"--calls", "-", "-"}, "", 2, "", kOnce},
    {"calls and a dash pattern", {"--calls", "-", "-p", "crazy:-", "card.txt"}, "", 2, "", kOnce},
    {"card from standard input",
     {"2,5,8", "-"},
     kCard3,
     0,
     Record("-", " 2 5 8", " 2 8", "column 2", "at call 3 (8)"),
     ""},
    {"card from standard input among files",
     {"2", "card.txt", "-"},
     kCard3,
     0,
     Record("card.txt", " 2", " 2", "none", "none") + Record("-", " 2", " 2", "none", "none"),
     ""},
    {"pattern from standard input",
     {"--pattern", "-", "1,3,7,9", "card.txt"},
     HallTest::kCorners,
     0,
     kCorners4,
     ""},
    {"two dash cards", {"5", "-", "-"}, "", 2, "", kOnce},
    {"dash called and dash card", {"-", "card.txt", "-"}, "", 2, "", kOnce},
    {"dash pattern and dash called", {"-p", "-", "-", "card.txt"}, "", 2, "", kOnce},
    {"saving a dash card",
     {"--save", "folder", "5", "-"},
     "",
     2,
     "",
     "tallumo-check: --save cannot save a card read from standard input\n" + kHint},
    // Pattern files.
    {"pattern file", {"-p", "corners.txt", "1,3,7,9", "card.txt"}, "", 0, kCorners4, ""},
    {"card of another size than the pattern",
     {"-p", "corners.txt", "1", "card4.txt", "card.txt"},
     "",
     1,
     Record("card.txt", " 1", " 1", "none", "none"),
     "tallumo-check: card4.txt: a 4 x 4 card does not fit the 3 x 3 pattern "
     "corners.txt\n"},
    {"pattern that marks no cell",
     {"-p", "blank.txt", "5", "card.txt"},
     "",
     2,
     "",
     "tallumo-check: blank.txt: the pattern marks no cell\n" + kHint},
    {"pattern word misspelt",
     {"-p", "corner", "5", "card.txt"},
     "",
     2,
     "",
     "tallumo-check: unknown pattern \"corner\"; patterns are: line (one line), two lines, "
     "corners (four corners), x, plus, frame, blackout (full house), stamp, or a pattern file\n" +
         kHint},
    {"pattern file misspelt under a prefix",
     {"-p", "crazy:corner.txt", "5", "card.txt"},
     "",
     2,
     "",
     "tallumo-check: unknown pattern \"corner.txt\"; patterns are: line (one line), two "
     "lines, corners (four corners), x, plus, frame, blackout (full house), stamp, or a "
     "pattern file\n" +
         kHint},
    // The new patterns.
    {"patterns given twice: either wins",
     {"-w", "-p", "plus", "--pattern=x", "1,9,3,7,2,4,6,8", "card.txt"},
     "",
     0,
     "4\t7\tcard.txt\n",
     ""},
    {"crazy drawn pattern",
     {"-p", "crazy:ell.txt", "3,6,9,2", "card.txt"},
     "",
     0,
     Record("card.txt", " 3 6 9 2", " 3 6 9 2", "column 3", "at call 4 (2)"),
     ""},
    {"drawn pattern as drawn only",
     {"-p", "ell.txt", "3,6,9,2", "card.txt"},
     "",
     0,
     Record("card.txt", " 3 6 9 2", " 3 6 9 2", "column 3", "none"),
     ""},
    {"anywhere stamp",
     {"-w", "-p", "anywhere:stamp", "2,6,3", "card.txt"},
     "",
     0,
     "3\t3\tcard.txt\n",
     ""},
    {"two lines",
     {"-w", "-p", "two-lines", "2,8,4,6,1", "card.txt"},
     "",
     0,
     "4\t6\tcard.txt\n",
     ""},
    // What players call the patterns, a blank or a hyphen between words.
    {"two lines by its players' name",
     {"-w", "-p", "two lines", "2,8,4,6,1", "card.txt"},
     "",
     0,
     "4\t6\tcard.txt\n",
     ""},
    {"four corners",
     {"-w", "-p", "four-corners", "1,3,5,7,9", "card.txt"},
     "",
     0,
     "5\t9\tcard.txt\n",
     ""},
    {"full house at its last cell",
     {"-w", "-p", "full house", "9,1,2,3,4,6,7,5,8", "card.txt"},
     "",
     0,
     "9\t8\tcard.txt\n",
     ""},
    {"stamp on a card too small",
     {"-p", "stamp", "1", "one.txt", "card.txt"},
     "",
     1,
     Record("card.txt", " 1", " 1", "none", "none"),
     "tallumo-check: one.txt: a 1 x 1 card is too small for the pattern stamp (2 x 2 or more)\n"},
    {"pattern read before any card",
     {"-p", "folder", "5", "missing.txt"},
     "",
     2,
     "",
     "tallumo-check: folder: cannot read pattern: Is a directory\n" + kHint},
    // Winners.
    {"winners in the order they won",
     {"--winners", "5,1,9,3,7,2,8", "d.txt", "a.txt", "b.txt", "card.txt", "c.txt"},
     "",
     0,
     "0\t\tc.txt\n2\t1\ta.txt\n3\t9\td.txt\n3\t9\tcard.txt\n",
     ""},
    {"winners none", {"-w", "40", "b.txt", "card.txt"}, "", 1, "", ""},
    {"winners with an empty field", {"-w", "1,,9", "card.txt"}, "", 0, "3\t9\tcard.txt\n", ""},
    {"winners with a card that cannot be read",
     {"-w", "5,1", "a.txt", "missing.txt", "c.txt"},
     "",
     2,
     "0\t\tc.txt\n2\t1\ta.txt\n",
     "tallumo-check: missing.txt: No such file or directory\n"},
    {"winners with a card of another size",
     {"-w", "-p", "corners.txt", "1,3,7,9", "card4.txt", "card.txt"},
     "",
     2,
     "4\t9\tcard.txt\n",
     "tallumo-check: card4.txt: a 4 x 4 card does not fit the 3 x 3 pattern "
     "corners.txt\n"},
    // Warnings: they change neither the output nor the exit status.
    {"LF line ends, read as written",
     {"2,8", "lf.txt"},
     "",
     0,
     Record("lf.txt", " 2 8", " 2 8", "column 2", "at call 2 (8)"),
     ""},
    {"an LF alone in a file of CR LF lines",
     {"2,8", "mixed.txt"},
     "",
     0,
     Record("mixed.txt", " 2 8", " 2 8", "column 2", "at call 2 (8)"),
     kLoneLfWarning},
    {"a pattern file with LF line ends",
     {"-w", "-p", "corners-lf.txt", "1,3,7,9", "card.txt"},
     "",
     0,
     "4\t9\tcard.txt\n",
     ""},
    {"an LF alone quiet",
     {"2,8", "mixed.txt", "--quiet"},
     "",
     0,
     Record("mixed.txt", " 2 8", " 2 8", "column 2", "at call 2 (8)"),
     ""},
    {"a header row",
     {"5", "header.txt"},
     "",
     0,
     Record("header.txt", " 5", "", "none", "none"),
     "tallumo-check: header.txt: warning: line 1 holds 4 \"|\" where a row of "
     "a 4 x 4 card holds 5\n"},
    {"a header row quiet",
     {"-q", "5", "header.txt"},
     "",
     0,
     Record("header.txt", " 5", "", "none", "none"),
     ""},
    {"a row of another width",
     {"4,6", "wide.txt"},
     "",
     0,
     Record("wide.txt", " 4 6", " 4 6", "row 2", "at call 2 (6)"),
     "tallumo-check: wide.txt: warning: line 4 holds 5 \"|\" where a row of a "
     "3 x 3 card holds 4\n"},
    {"warnings beside winners", {"-w", "5", "mixed.txt"}, "", 1, "", kLoneLfWarning},
    {"no warning on a well-formed card",
     {"5", "card.txt"},
     "",
     0,
     Record("card.txt", " 5", "", "none", "none"),
     ""},
};

INSTANTIATE_TEST_SUITE_P(Table, HallTest, ::testing::ValuesIn(kRunCases), testing::RowName());

// ---- Many cards, checked by many threads or by one ------------------------

struct JobsCase {
  const char* name;
  std::vector<std::string> options;
};

void PrintTo(const JobsCase& row, std::ostream* out) { *out << row.name; }

class JobsTest : public CheckProgramTest, public ::testing::WithParamInterface<JobsCase> {
 protected:
  static constexpr int kCards = 600;

  // Cards of every outcome, mixed: winners at various calls, losers,
  // cards with warnings, of another size, missing, and folders.
  void SetUp() override {
    MakeFolder("folder");
    for (int i = 0; i < kCards; ++i) {
      const std::string name = "card" + std::to_string(i) + ".txt";
      cards_.push_back(name);
      const std::string a = std::to_string(i % 7 + 1);
      const std::string b = std::to_string(i % 11 + 1);
      const std::string c = std::to_string(i % 5 + 1);
      std::string text =
          CardText({"  " + a + " |  " + c + " | 20 ", " 21 |FREE| 22 ", " 23 | 24 |  " + b + " "});
      switch (i % 10) {
        case 3:
          text = WithLfEnds(text);
          break;
        case 5:
          text = CardText({"  1 |  2 ", "  3 |  4 "});
          break;
        case 7:
          cards_.back() = "missing" + std::to_string(i) + ".txt";
          continue;
        case 9:
          cards_.back() = "folder";
          continue;
      }
      Write(name, text);
    }
  }

  // Runs with `jobs` and gives the outcome, and standard output and error
  // as they interleave when both go to one file.
  std::pair<Outcome, std::string> Run(const std::vector<std::string>& options,
                                      const std::string& jobs) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--jobs", jobs, "1,2,3,4,5,6,7,8,9,10,11"});
    args.insert(args.end(), cards_.begin(), cards_.end());
    const Outcome apart = Start(args);
    std::string command =
        "cd " + Quoted(dir_.Path().string()) + " && LC_ALL=C " + Quoted(TALLUMO_CHECK_PROGRAM);
    for (const auto& arg : args) command += " " + Quoted(arg);
    command += " </dev/null >.both 2>&1";
    EXPECT_NE(std::system(command.c_str()), -1);
    return {apart, Read(".both")};
  }

  std::vector<std::string> cards_;
};

TEST_P(JobsTest, AnyNumberOfJobsPrintsTheSameBytes) {
  const auto [alone, alone_both] = Run(GetParam().options, "1");
  ASSERT_NE(alone.out, "");
  ASSERT_NE(alone.err, "");
  for (const char* jobs : {"2", "3", "8"}) {
    const auto [together, together_both] = Run(GetParam().options, jobs);
    EXPECT_EQ(together.exit_code, alone.exit_code) << jobs;
    EXPECT_TRUE(together.out == alone.out) << jobs << " jobs, standard output";
    EXPECT_TRUE(together.err == alone.err) << jobs << " jobs, standard error";
    EXPECT_TRUE(together_both == alone_both) << jobs << " jobs, interleaved";
  }
}

const JobsCase kJobsCases[] = {
    {"records", {}},
    {"records without warnings", {"--quiet"}},
    {"winners", {"--winners"}},
    {"winners of the corners", {"-w", "-p", "corners"}},
};

INSTANTIATE_TEST_SUITE_P(Table, JobsTest, ::testing::ValuesIn(kJobsCases),
                         [](const ::testing::TestParamInfo<JobsCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// ---- A report that stops being written, with threads or without -----------

struct FullOutputCase {
  const char* name;
  const char* jobs;
};

void PrintTo(const FullOutputCase& row, std::ostream* out) { *out << row.name; }

class FullOutputTest : public CheckProgramTest,
                       public ::testing::WithParamInterface<FullOutputCase> {};

// Enough cards that the report fails in the middle of the run, while other
// cards are still being checked: the run stops there and tells it once.
TEST_P(FullOutputTest, StopsAtTheFirstFailedWrite) {
  constexpr int kCards = 3000;
  Write("card.txt", kCard3);
  std::vector<std::string> args = {"--jobs", GetParam().jobs, "1,2,3"};
  args.insert(args.end(), kCards, "card.txt");
  const Outcome outcome = Start(args, "", "", "/dev/full");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "tallumo-check: standard output: No space left on device\n");
}

const FullOutputCase kFullOutputCases[] = {
    {"one job", "1"},
    {"two jobs", "2"},
    {"eight jobs", "8"},
};

INSTANTIATE_TEST_SUITE_P(Table, FullOutputTest, ::testing::ValuesIn(kFullOutputCases),
                         testing::RowName());

}  // namespace
}  // namespace tallumo
