#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/card_file.h"
#include "cli/card_scan.h"
#include "tests/saved_card.h"
#include "tests/table_rows.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Lines that cross this many bytes, where reads of a larger file may end.
constexpr std::size_t kScanBuffer = std::size_t{256} * 1024;

struct ScanCase {
  const char* name;
  std::string bytes;
  std::int64_t card_lines;
  std::int64_t lone_lf_line;
  std::int64_t odd_bars_line;
  std::int64_t odd_bars_count;
  std::vector<std::string> warnings;
};

// Test listings show a row by its name.
void PrintTo(const ScanCase& row, std::ostream* out) { *out << row.name; }

// `head` padded with "." bytes so that `tail` starts at the scan's second
// buffer.
std::string AtBufferEnd(const std::string& head, const std::string& tail) {
  return head + std::string(kScanBuffer - head.size(), '.') + tail;
}

class CardScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CardScanTest, FollowsTheReadersLineRules) {
  const ScanCase& row = GetParam();
  TempDir dir;
  const std::string path = dir.File("card.txt");
  WriteBytes(path, row.bytes);

  Card card;
  TextFile file;
  LoadCardLines(file, path, card, [](std::int32_t) {});
  file.Close();
  ASSERT_EQ(card.CardCols(), row.card_lines);

  const CardScan found = ScanCardFile(row.bytes);
  EXPECT_EQ(found.card_lines, row.card_lines);
  EXPECT_EQ(found.lone_lf_line, row.lone_lf_line);
  EXPECT_EQ(found.odd_bars_line, row.odd_bars_line);
  EXPECT_EQ(found.odd_bars_count, row.odd_bars_count);
  EXPECT_EQ(CardWarnings(found, card.CardCols()), row.warnings);
}

const std::string kLoneLf =
    "line 1 holds an LF that follows no CR: in a file that holds a CR, lines "
    "that end in LF alone read as one line";

const ScanCase kScanCases[] = {
    {"empty file", "", 0, 0, 0, 0, {}},
    {"a saved card",
     "+----+----+\r\n|  3 | 17 |\r\n+----+----+\r\n"
     "| ** |FREE|\r\n+----+----+\r\n",
     2,
     0,
     0,
     0,
     {}},
    {"last line without its end", "|  1 |  2 |\r\n|  3 |  4 |", 2, 0, 0, 0, {}},
    {"lines ended by CR alone", "|  1 |  2 |\r|  3 |  4 |\r", 2, 0, 0, 0, {}},
    {"CR CR LF is an empty line between", "|  1 |  2 |\r\r\n|  3 |  4 |\r\n", 2, 0, 0, 0, {}},
    {"lines ended by LF alone, with no CR at all",
     "+----+----+\n|  1 |  2 |\n+----+----+\n|  3 |  4 |\n+----+----+\n",
     2,
     0,
     0,
     0,
     {}},
    {"LF-only lines past the first buffer",
     AtBufferEnd("|  1 |  2 |\n", "|  3 |  4 |\n"),
     2,
     0,
     0,
     0,
     {}},
    {"LF alone in a file whose one CR comes last",
     "+----+----+\n|  1 |  2 |\n+----+----+\n|  3 |  4 |\n+----+----+\r\n",
     1,
     1,
     1,
     6,
     {kLoneLf, "line 1 holds 6 \"|\" where a row of a 1 x 1 card holds 2"}},
    {"LF alone in the third line",
     "|  1 |  2 |\r\n|  3 |  4 |\r\nnote\nmore\r\n",
     2,
     3,
     0,
     0,
     {"line 3 holds an LF that follows no CR: in a file that holds a CR, "
      "lines that end in LF alone read as one line"}},
    {"a header row",
     "| B  | I  |\r\n|  1 |  2 |\r\n|  3 |  4 |\r\n",
     3,
     0,
     1,
     3,
     {"line 1 holds 3 \"|\" where a row of a 3 x 3 card holds 4"}},
    {"the first of two odd rows",
     "+\r\n|  1 |  2 |  3 |\r\n|  4 |\r\n|  5 |\r\n",
     3,
     0,
     3,
     2,
     {"line 3 holds 2 \"|\" where a row of a 3 x 3 card holds 4"}},
    {"a title with a bar",
     "Hall 1 | Game 2\r\n|  1 |  2 |\r\n",
     2,
     0,
     1,
     1,
     {"line 1 holds 1 \"|\" where a row of a 2 x 2 card holds 3"}},
    {"nothing read after 0x1A", "|  1 |\r\n\x1A|\n|||\r\n", 1, 0, 0, 0, {}},
    {"0x1A inside a line",
     "|  1 |  2 |\r\n|  3 |\x1A|\r\n",
     2,
     0,
     2,
     2,
     {"line 2 holds 2 \"|\" where a row of a 2 x 2 card holds 3"}},
    {"CR LF across the buffers", AtBufferEnd("|  1 |  2 |", "\r\n|  3 |  4 |\r\n"), 2, 0, 0, 0, {}},
    {"LF after a CR at a buffer's end",
     AtBufferEnd("|  1 |  2 |", "").substr(0, kScanBuffer - 1) + "\r\n|  3 |  4 |\r\n",
     2,
     0,
     0,
     0,
     {}},
    {"bars counted past 255 blocks and in a short tail",
     "|  1 |  2 |\r\n" + std::string(16 * 300 + 5, '|') + "\r\n",
     2,
     0,
     2,
     16 * 300 + 5,
     {"line 2 holds 4805 \"|\" where a row of a 2 x 2 card holds 3"}},
    {"the first card line odd, the rest alike",
     "|  1 |\r\n|  2 |  3 |  4 |\r\n|  5 |  6 |  7 |\r\n",
     3,
     0,
     1,
     2,
     {"line 1 holds 2 \"|\" where a row of a 3 x 3 card holds 4"}},
    {"LF alone at a buffer's start",
     AtBufferEnd("|  1 |", "\n|  2 |\r\n"),
     1,
     1,
     1,
     4,
     {kLoneLf, "line 1 holds 4 \"|\" where a row of a 1 x 1 card holds 2"}},
};

INSTANTIATE_TEST_SUITE_P(Table, CardScanTest, ::testing::ValuesIn(kScanCases), testing::RowName());

TEST(CardScanTest, ACardSaveWroteGivesNoWarning) {
  TempDir dir;
  Card card(5);
  for (std::int32_t col = 0; col < 5; ++col) {
    for (std::int32_t row = 0; row < 5; ++row) {
      card.SetCardCell(col, row, (col + row) % 3 == 0 ? " ** " : " 17 ");
    }
  }
  card.SetCardCell(2, 2, "FREE");
  const std::string path = dir.File("saved.txt");
  testing::WriteCardFile(path, card);
  const std::string bytes = testing::ReadBytes(path);
  EXPECT_EQ(ScanCardFile(bytes).card_lines, 5);
  EXPECT_EQ(CardWarnings(ScanCardFile(bytes), 5), std::vector<std::string>{});
}

}  // namespace
}  // namespace tallumo
