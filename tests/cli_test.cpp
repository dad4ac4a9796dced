#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card.h"
#include "cli/complete_lines.h"
#include "temp_dir.h"

namespace tallumo {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// ---- Line detection -------------------------------------------------------

// A cell drawn as one character: 'x' a hit, 'F' the free cell, '*' an
// unpadded "**" from a file, 'f' a lower-case "free", ' ' a blank cell,
// anything else a number.
std::string_view DrawnCell(char drawn) {
  switch (drawn) {
    case 'x':
      return kHitMarker;
    case 'F':
      return "FREE";
    case '*':
      return "**";
    case 'f':
      return "free";
    case ' ':
      return "    ";
    default:
      return " 12 ";
  }
}

// A card drawn one string per row, one character per cell.
Card DrawnCard(const std::vector<std::string_view>& rows) {
  const auto size = static_cast<std::int32_t>(rows.size());
  Card card(size);
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      const std::string_view line = rows[static_cast<std::size_t>(row)];
      card.SetCardCell(col, row,
                       DrawnCell(line[static_cast<std::size_t>(col)]));
    }
  }
  return card;
}

struct LinesCase {
  const char* name;
  std::vector<std::string_view> rows;
  const char* text;
};

TEST(CompleteLinesTest, ListsRowsColumnsAndDiagonalsInOrder) {
  const LinesCase cases[] = {
      {"empty card", {}, "lines none"},
      {"one number", {"."}, "lines none"},
      {"one hit", {"x"}, "lines row 1, column 1, diagonal, anti-diagonal"},
      {"middle row", {"...", "xxx", "..."}, "lines row 2"},
      {"middle column", {".x.", ".x.", ".x."}, "lines column 2"},
      {"diagonal through the free cell",
       {"x..", ".F.", "..*"},
       "lines diagonal"},
      {"anti-diagonal", {"..x", ".x.", "x.."}, "lines anti-diagonal"},
      {"lower-case free and a blank cell are numbers",
       {"xfx", "x x", "xxx"},
       "lines row 3, column 1, column 3"},
      {"all covered",
       {"xF", "*x"},
       "lines row 1, row 2, column 1, column 2, diagonal, anti-diagonal"},
  };
  for (const auto& [name, rows, text] : cases) {
    EXPECT_EQ(LinesText(CompleteLines(DrawnCard(rows))), text) << name;
  }
}

// ---- The program, end to end ----------------------------------------------

constexpr std::string_view kCard3 =
    "+----+----+----+\r\n"
    "|  1 |  2 |  3 |\r\n"
    "+----+----+----+\r\n"
    "|  4 |FREE|  6 |\r\n"
    "+----+----+----+\r\n"
    "|  7 |  8 |  9 |\r\n"
    "+----+----+----+\r\n";

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

std::string Quoted(std::string_view arg) {
  std::string quoted = "'";
  for (const char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

class CheckProgramTest : public ::testing::Test {
 protected:
  // Runs the program in the test's folder with `args`; `shell_setup` runs
  // in the same shell first (a ulimit, say).
  Outcome Start(const std::vector<std::string>& args,
                std::string_view input = "", std::string_view shell_setup = "",
                std::string_view out_target = ".out") {
    WriteBytes(dir_.File(".in"), input);
    std::string command = "cd " + Quoted(dir_.Path().string()) + " && " +
                          std::string(shell_setup) + " " +
                          Quoted(TALLUMO_CHECK_PROGRAM);
    for (const auto& arg : args) command += " " + Quoted(arg);
    command += " <.in 2>.err >" + Quoted(out_target);
    const int status = std::system(command.c_str());
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {exit_code, ReadBytes(dir_.File(".out")),
            ReadBytes(dir_.File(".err"))};
  }

  void Write(std::string_view name, std::string_view bytes) {
    WriteBytes(dir_.File(name), bytes);
  }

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
            "lines row 2, diagonal\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CheckProgramTest, GoesOnPastCardsThatCannotBeRead) {
  Write("a.txt", kCard3);
  Write("b.txt", "| 4  |\r\n");
  std::filesystem::create_directory(dir_.Path() / "folder");
  const Outcome outcome =
      Start({"4", "a.txt", "missing.txt", "b.txt", "folder"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out,
            "a.txt\nchecked  4\nhit      4\nlines none\n"
            "b.txt\nchecked  4\nhit      4\n"
            "lines row 1, column 1, diagonal, anti-diagonal\n");
  // Never opened: the finishing close's error is the one told.
  EXPECT_EQ(outcome.err,
            "tallumo-check: missing.txt: I/O エラー (103)\n"
            "tallumo-check: folder: I/O エラー (103)\n");
}

TEST_F(CheckProgramTest, TakesOneCalledLineFromStandardInputForEveryCard) {
  Write("card.txt", kCard3);
  Write("plain.txt", "no table here\r\n");
  const Outcome outcome = Start({"-", "card.txt", "card.txt", "plain.txt"},
                                "1,FREE, 9\r\nnot this line\n");
  EXPECT_EQ(outcome.exit_code, 0);
  // Each card is read afresh: the second run hits the same cells again.
  const std::string card_report =
      "card.txt\nchecked  1 FREE  9\nhit      1 FREE  9\nlines diagonal\n";
  EXPECT_EQ(outcome.out,
            card_report + card_report +
                "plain.txt\nchecked  1 FREE  9\nhit     \nlines none\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CheckProgramTest, SavesTheMarkedCardIntoDirReplacingAnOldOne) {
  Write("card.txt", kCard3);
  std::filesystem::create_directory(dir_.Path() / "out");
  Write("out/card.txt", "old\r\n");
  const Outcome outcome = Start({"--save", "out", "2,8,5", "./card.txt"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out,
            "./card.txt\nchecked  2 8 5\nhit      2 8\nlines column 2\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadBytes(dir_.File("out/card.txt")),
            "+----+----+----+\r\n"
            "|  1 | ** |  3 |\r\n"
            "+----+----+----+\r\n"
            "|  4 |FREE|  6 |\r\n"
            "+----+----+----+\r\n"
            "|  7 | ** |  9 |\r\n"
            "+----+----+----+\r\n");
  EXPECT_EQ(ReadBytes(dir_.File("card.txt")), kCard3);
}

TEST_F(CheckProgramTest, SaveOverTheFileSizeLimitFailsAndKeepsTheOldFile) {
  // 12 x 12 cards: about 1.6 KB written, over a limit of 512 bytes.
  std::string big;
  for (int line = 0; line < 12; ++line) {
    big += "|" + std::string(12, 'x') + "|\r\n";
  }
  Write("big.txt", big);
  std::filesystem::create_directory(dir_.Path() / "out");
  Write("out/big.txt", "old\r\n");
  const Outcome outcome =
      Start({"--save", "out", "5", "big.txt"}, "", "ulimit -f 1;");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tallumo-check: big.txt: I/O エラー (27)\n");
  EXPECT_EQ(ReadBytes(dir_.File("out/big.txt")), "old\r\n");
  const auto entries =
      std::distance(std::filesystem::directory_iterator(dir_.Path() / "out"),
                    std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST_F(CheckProgramTest, AReportThatCannotBeWrittenIsAFailure) {
  Write("card.txt", kCard3);
  const Outcome outcome = Start({"5", "card.txt"}, "", "", "/dev/full");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err,
            "tallumo-check: standard output: ディスクがいっぱいです.\n");
}

TEST_F(CheckProgramTest, BadArgumentsAreUsageErrors) {
  Write("card.txt", kCard3);
  Write("file", "");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "missing CALLED"},
      {{"--save"}, "--save needs a DIR"},
      {{"5"}, "no CARD given"},
      {{"--frobnicate", "5", "card.txt"}, "unknown option '--frobnicate'"},
      {{"--save", "a", "--save", "b", "5", "card.txt"}, "--save given twice"},
      {{"--save", "nowhere", "5", "card.txt"},
       "nowhere: not a writable directory"},
      {{"--save", "file", "5", "card.txt"}, "file: not a writable directory"},
  };
  for (const auto& [args, problem] : cases) {
    const Outcome outcome = Start(args);
    EXPECT_EQ(outcome.exit_code, 2) << problem;
    EXPECT_EQ(outcome.out, "") << problem;
    EXPECT_EQ(outcome.err,
              "tallumo-check: " + problem +
                  "\n"
                  "usage: tallumo-check [--save DIR] CALLED CARD...\n"
                  "       tallumo-check --help | --version\n");
  }
}

TEST_F(CheckProgramTest, HelpAndVersionGoToStandardOutput) {
  const Outcome help = Start({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with(
      "usage: tallumo-check [--save DIR] CALLED CARD...\n"))
      << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome version = Start({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "tallumo-check " TALLUMO_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace tallumo
