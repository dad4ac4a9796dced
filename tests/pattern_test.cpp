/*
 * Tests Pattern, which turns a named word, a players' name or a drawn file into the set of masks,
 * the cells to cover, that win on a card of a given size. Results are compared as MaskDrawings,
 * rows joined by '/' with '#' for a covered cell. The crazy: prefix adds every quarter turn and
 * anywhere: every shift across the card, giving the same set in either order. Add joins patterns
 * and counts a shared mask once. ReadPattern splits prefixes off with SplitPatternText, reads
 * files through a callback and reports unknown names, while SizeProblem, Fits and MakeMaskTable
 * decide which card sizes a pattern can be played on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "game/mask_counts.h"
#include "game/pattern.h"
#include "tests/drawn_card.h"
#include "tests/drawn_mask.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using testing::DrawnCard;
using testing::MaskDrawings;
using testing::SortedDrawings;

// A card of the pattern drawn: 'x' the cells to cover, '.' the others.
Pattern DrawnPattern(const std::vector<std::string_view>& rows) {
  // The name drawn.txt is what size messages quote for these patterns.
  return Pattern::Drawn(DrawnCard(rows), "drawn.txt");
}

// A row lists its drawings in any order, since SortedDrawings orders them before they are
// compared.
struct MasksCase {
  const char* name;
  const char* pattern;  // a named word with its prefixes
  std::int32_t size;
  std::vector<std::string_view> masks;  // every mask, drawn
};

// Prints a row by its name, so a failing parameter shows its name.
void PrintTo(const MasksCase& row, std::ostream* out) { *out << row.name; }

class NamedMasksTest : public ::testing::TestWithParam<MasksCase> {};

// Fits is asserted first, so a size the pattern refuses fails here rather than inside Masks.
TEST_P(NamedMasksTest, AreExactlyTheMasksDrawn) {
  const MasksCase& row = GetParam();
  const PatternRead read = ReadPattern(row.pattern);
  ASSERT_TRUE(read.pattern) << read.problem;
  ASSERT_TRUE(read.pattern->Fits(row.size));
  EXPECT_EQ(MaskDrawings(read.pattern->Masks(row.size), row.size), SortedDrawings(row.masks));
}

// On a size n card of 2 or more, line gives n rows, n columns and two diagonals: 6 on 2 and 8 on
// 3. On one cell they all coincide in one mask. Plus takes column and row n / 2, so on 4 it is
// column and row 2, off centre, and crazy plus there gives four turns. Two lines of 2 unites pairs
// of the six lines. Two rows, two columns or two diagonals fill the card, while a row with a
// column or diagonal leaves one of the four cells empty, so there are five masks.
const MasksCase kNamedMasks[] = {
    // One cell: every pattern that fits is that cell.
    {"line of 1", "line", 1, {"#"}},
    {"corners of 1", "corners", 1, {"#"}},
    {"x of 1", "x", 1, {"#"}},
    {"plus of 1", "plus", 1, {"#"}},
    {"frame of 1", "frame", 1, {"#"}},
    {"blackout of 1", "blackout", 1, {"#"}},
    {"crazy anywhere line of 1", "crazy:anywhere:line", 1, {"#"}},
    // Two: rows, columns and diagonals all differ.
    {"line of 2", "line", 2, {"##/..", "../##", "#./#.", ".#/.#", "#./.#", ".#/#."}},
    {"corners of 2", "corners", 2, {"##/##"}},
    {"x of 2", "x", 2, {"##/##"}},
    {"plus of 2", "plus", 2, {".#/##"}},
    {"frame of 2", "frame", 2, {"##/##"}},
    {"blackout of 2", "blackout", 2, {"##/##"}},
    {"two lines of 2", "two-lines", 2, {"##/##", "##/#.", "##/.#", "#./##", ".#/##"}},
    {"stamp of 2", "stamp", 2, {"##/##"}},
    {"crazy plus of 2", "crazy:plus", 2, {".#/##", "#./##", "##/#.", "##/.#"}},
    // Three.
    {"line of 3",
     "line",
     3,
     {"###/.../...", ".../###/...", ".../.../###", "#../#../#..", ".#./.#./.#.", "..#/..#/..#",
      "#../.#./..#", "..#/.#./#.."}},
    {"corners of 3", "corners", 3, {"#.#/.../#.#"}},
    {"x of 3", "x", 3, {"#.#/.#./#.#"}},
    {"plus of 3", "plus", 3, {".#./###/.#."}},
    {"frame of 3", "frame", 3, {"###/#.#/###"}},
    {"blackout of 3", "blackout", 3, {"###/###/###"}},
    {"stamp of 3", "stamp", 3, {"##./##./...", ".##/.##/...", ".../##./##.", ".../.##/.##"}},
    {"anywhere stamp of 3",
     "anywhere:stamp",
     3,
     {"##./##./...", ".##/.##/...", ".../##./##.", ".../.##/.##"}},
    {"anywhere corners of 3 is corners", "anywhere:corners", 3, {"#.#/.../#.#"}},
    // Four, an even size: the middle is column and row 2.
    {"plus of 4", "plus", 4, {"..#./..#./####/..#."}},
    {"x of 4", "x", 4, {"#..#/.##./.##./#..#"}},
    {"corners of 4", "corners", 4, {"#..#/..../..../#..#"}},
    {"frame of 4", "frame", 4, {"####/#..#/#..#/####"}},
    {"stamp of 4",
     "stamp",
     4,
     {"##../##../..../....", "..##/..##/..../....", "..../..../##../##..", "..../..../..##/..##"}},
    {"crazy plus of 4",
     "crazy:plus",
     4,
     {"..#./..#./####/..#.", ".#../####/.#../.#..", ".#../.#../####/.#..", "..#./####/..#./..#."}},
    {"anywhere stamp of 4",
     "anywhere:stamp",
     4,
     {"##../##../..../....", ".##./.##./..../....", "..##/..##/..../....", "..../##../##../....",
      "..../.##./.##./....", "..../..##/..##/....", "..../..../##../##..", "..../..../.##./.##.",
      "..../..../..##/..##"}},
};

INSTANTIATE_TEST_SUITE_P(Table, NamedMasksTest, ::testing::ValuesIn(kNamedMasks),
                         testing::RowName());

struct CountCase {
  const char* name;
  const char* pattern;
  std::int32_t size;
  std::size_t masks;
  std::vector<std::string_view> among;  // some of them, drawn
};

void PrintTo(const CountCase& row, std::ostream* out) { *out << row.name; }

class MaskCountTest : public ::testing::TestWithParam<CountCase> {};

// The count is of distinct drawings. A row's listed masks need only be among them, so the table
// gives a few examples without drawing every mask.
TEST_P(MaskCountTest, CountsDistinctMasksAndHoldsTheOnesDrawn) {
  const CountCase& row = GetParam();
  const PatternRead read = ReadPattern(row.pattern);
  ASSERT_TRUE(read.pattern) << read.problem;
  const std::vector<std::string> drawings = MaskDrawings(read.pattern->Masks(row.size), row.size);
  EXPECT_EQ(drawings.size(), row.masks);
  for (const std::string& mask : SortedDrawings(row.among)) {
    EXPECT_NE(std::ranges::find(drawings, mask), drawings.end()) << mask;
  }
}

// Line on n has 2n + 2 masks, 12 on 5 and 10 on 4. Two-lines takes any pair of them: C(12, 2) = 66
// on 5 and C(10, 2) = 45 on 4, with no two pairs alike. Anywhere stamp puts its 2 x 2 square in (n
// - 1)^2 spots, 16 on 5. Crazy: or anywhere: changes nothing where every turn or shift is already
// a mask.
const CountCase kMaskCounts[] = {
    {"line of 5",
     "line",
     5,
     12,
     {"#..../.#.../..#../...#./....#", "...../...../#####/...../....."}},
    {"line of 4", "line", 4, 10, {"...#/..#./.#../#..."}},
    {"two lines of 3", "two-lines", 3, 28, {"###/###/...", "###/.#./.#.", "#.#/.#./#.#"}},
    {"two lines of 5: any two of the twelve lines",
     "two-lines",
     5,
     66,
     {"#####/...../...../...../#####", "#...#/.#.#./..#../.#.#./#...#",
      "#..../#..../#..../#..../#####"}},
    {"stamp of 5", "stamp", 5, 4, {"...../...../...../...##/...##"}},
    {"anywhere stamp of 5", "anywhere:stamp", 5, 16, {"...../.##../.##../...../....."}},
    {"crazy line of 5 is line", "crazy:line", 5, 12, {}},
    {"crazy two lines of 5 is two lines", "crazy:two-lines", 5, 66, {}},
    // On a card of 75 or 80 balls a line runs any way, so two lines are any
    // two, as players of those cards expect: a column and a row win.
    {"two lines by its players' name of 5",
     "two lines",
     5,
     66,
     {"#..../#..../#..../#..../#####", "#####/...../...../...../#####",
      "#.#../.##../..#../..##./..#.#"}},
    {"two lines by its players' name of 4", "two lines", 4, 45, {"#.../#.../#.../####"}},
    {"anywhere blackout of 5 is blackout", "anywhere:blackout", 5, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, MaskCountTest, ::testing::ValuesIn(kMaskCounts),
                         testing::RowName());

// ---- crazy: and anywhere: of drawn shapes --------------------------------

struct DrawnCase {
  const char* name;
  std::vector<std::string_view> shape;  // the pattern file, as DrawnCard draws it
  bool crazy;
  bool anywhere;
  std::size_t masks;
  std::vector<std::string_view> drawn;  // every mask, when few; else some
};

void PrintTo(const DrawnCase& row, std::ostream* out) { *out << row.name; }

class DrawnShapeTest : public ::testing::TestWithParam<DrawnCase> {};

// Each row's shape is turned and moved as its flags ask, and the masks are counted and matched on
// a card as large as the shape.
TEST_P(DrawnShapeTest, TurnsAndMovesTheShape) {
  const DrawnCase& row = GetParam();
  Pattern pattern = DrawnPattern(row.shape);
  // Crazy and Anywhere return new patterns, assigned back, crazy first.
  if (row.crazy) pattern = pattern.Crazy();
  if (row.anywhere) pattern = pattern.Anywhere();
  // The card is as large as the file has rows, so anywhere: can move the shape only within that
  // square.
  const auto size = static_cast<std::int32_t>(row.shape.size());
  const std::vector<std::string> drawings = MaskDrawings(pattern.Masks(size), size);
  EXPECT_EQ(drawings.size(), row.masks);
  // When the count equals the number of listed masks, the whole set must equal them. Otherwise
  // each listed mask must be present.
  if (drawings.size() == row.drawn.size()) {
    EXPECT_EQ(drawings, SortedDrawings(row.drawn));
  } else {
    for (const std::string& mask : SortedDrawings(row.drawn)) {
      EXPECT_NE(std::ranges::find(drawings, mask), drawings.end()) << mask;
    }
  }
  // The two prefixes in either order make the same set.
  if (row.crazy && row.anywhere) {
    EXPECT_EQ(MaskDrawings(DrawnPattern(row.shape).Anywhere().Crazy().Masks(size), size), drawings);
  }
}

// The anywhere L on 4 sits in a box 2 wide and 3 tall, so it has 3 x 2 = 6 places. On 5, each of
// its four turns, in a box of 2 x 3 or 3 x 2, fits in 4 x 3 = 12 places, 48 in all. The diamond is
// the same in every turn, so crazy adds nothing to its 9 places on 5. The anywhere T on 4 is drawn
// one cell in from the top left, yet its masks include the top-left place, so a shift moves it in
// both directions.
const DrawnCase kDrawnShapes[] = {
    {"an L as drawn", {"x..", "x..", "xxx"}, false, false, 1, {"#../#../###"}},
    {"crazy L: four turns",
     {"x..", "x..", "xxx"},
     true,
     false,
     4,
     {"#../#../###", "###/#../#..", "###/..#/..#", "..#/..#/###"}},
    {"crazy T: four turns",
     {"xxx", ".x.", ".x."},
     true,
     false,
     4,
     {"###/.#./.#.", "..#/###/..#", ".#./.#./###", "#../###/#.."}},
    {"crazy diamond: one shape in every turn",
     {".x.", "x.x", ".x."},
     true,
     false,
     1,
     {".#./#.#/.#."}},
    {"anywhere diamond on 4",
     {".x..", "x.x.", ".x..", "...."},
     false,
     true,
     4,
     {".#../#.#./.#../....", "..#./.#.#/..#./....", "..../.#../#.#./.#..", "..../..#./.#.#/..#."}},
    {"anywhere T on 4",
     {"....", ".xxx", "..x.", "..x."},
     false,
     true,
     4,
     {"###./.#../.#../....", ".###/..#./..#./....", "..../###./.#../.#..", "..../.###/..#./..#."}},
    {"anywhere L on 4",
     {"x...", "x...", "xx..", "...."},
     false,
     true,
     6,
     {"#.../#.../##../....", ".#../.#../.##./....", "..#./..#./..##/....", "..../#.../#.../##..",
      "..../.#../.#../.##.", "..../..#./..#./..##"}},
    {"anywhere diamond on 5",
     {".x...", "x.x..", ".x...", ".....", "....."},
     false,
     true,
     9,
     {"...../...../...#./..#.#/...#."}},
    {"crazy anywhere L on 5: four turns in twelve places each",
     {"x....", "x....", "xx...", ".....", "....."},
     true,
     true,
     48,
     {"...../...../...##/....#/....#", "...../...../...../###../#...."}},
    {"crazy anywhere diamond on 5",
     {".x...", "x.x..", ".x...", ".....", "....."},
     true,
     true,
     9,
     {"...../..#../.#.#./..#../....."}},
};

INSTANTIATE_TEST_SUITE_P(Table, DrawnShapeTest, ::testing::ValuesIn(kDrawnShapes),
                         testing::RowName());

// ---- Several patterns, words and sizes -----------------------------------

TEST(PatternTest, SeveralPatternsWinByAnyOfTheirMasks) {
  // Add keeps the masks of both patterns: corners and x on 3 differ only in the centre.
  Pattern corners = *Pattern::Named("corners");
  corners.Add(*Pattern::Named("x"));
  EXPECT_EQ(MaskDrawings(corners.Masks(3), 3), SortedDrawings({"#.#/.../#.#", "#.#/.#./#.#"}));
  // A mask both give is one mask.
  Pattern twice = *Pattern::Named("x");
  // Adding x to itself leaves x's single mask on 3.
  twice.Add(*Pattern::Named("x"));
  EXPECT_EQ(twice.Masks(3).size(), 1U);
  Pattern lines = *Pattern::Named("line");
  lines.Add(*Pattern::Named("stamp"));
  // The 12 lines on 5 and the 4 corner stamps, none alike, make 16.
  EXPECT_EQ(lines.Masks(5).size(), 16U);
  // A file pattern joins a named one on the file's own 2 x 2 size.
  Pattern with_file = DrawnPattern({"x.", ".."});
  with_file.Add(*Pattern::Named("blackout"));
  EXPECT_EQ(MaskDrawings(with_file.Masks(2), 2), SortedDrawings({"#./..", "##/##"}));
}

TEST(PatternTest, KnowsItsWordsOnly) {
  for (const char* word :
       {"line", "corners", "x", "plus", "frame", "blackout", "two-lines", "stamp"}) {
    EXPECT_TRUE(Pattern::Named(word)) << word;
  }
  // Named matches whole words exactly. Other case, other spellings, extra or missing blanks,
  // underscores and prefixes such as crazy: are all refused.
  for (const char* word : {"", "X", "Line", "corner", "lines", " x", "two_lines", "crazy:x",
                           "fullhouse", "full  house", "full house ", "Full house", "one_line",
                           "four corner", "two-lines-", "blackout house"}) {
    EXPECT_FALSE(Pattern::Named(word)) << word;
  }
}

struct PlayersNameCase {
  const char* name;
  const char* called;  // what players call it, with any prefix
  const char* is;      // the pattern's own name, with the same prefix
};

void PrintTo(const PlayersNameCase& row, std::ostream* out) { *out << row.name; }

class PlayersNameTest : public ::testing::TestWithParam<PlayersNameCase> {};

// Each players' name must behave as the pattern it stands for on sizes 1, 3, 4 and 5.
TEST_P(PlayersNameTest, IsThePatternItNames) {
  const PlayersNameCase& row = GetParam();
  const PatternRead called = ReadPattern(row.called);
  ASSERT_TRUE(called.pattern) << called.problem;
  const PatternRead is = ReadPattern(row.is);
  ASSERT_TRUE(is.pattern) << is.problem;
  for (const std::int32_t size : {1, 3, 4, 5}) {
    // Only whether there is a problem is compared, since the messages quote the names as written.
    EXPECT_EQ(called.pattern->SizeProblem(size).has_value(),
              is.pattern->SizeProblem(size).has_value())
        << size;
    // Masks are asked only of sizes the pattern fits.
    if (!is.pattern->Fits(size)) continue;
    EXPECT_EQ(MaskDrawings(called.pattern->Masks(size), size),
              MaskDrawings(is.pattern->Masks(size), size))
        << size;
  }
}

// Players' names take a blank or a hyphen, and prefixes still work before them.
const PlayersNameCase kPlayersNames[] = {
    {"full house is blackout", "full house", "blackout"},
    {"full house with a hyphen", "full-house", "blackout"},
    {"one line is line", "one line", "line"},
    {"one line with a hyphen", "one-line", "line"},
    {"four corners is corners", "four corners", "corners"},
    {"four corners with a hyphen", "four-corners", "corners"},
    {"two lines is two-lines", "two lines", "two-lines"},
    {"crazy four corners", "crazy:four corners", "crazy:corners"},
    {"anywhere full house", "anywhere:full-house", "anywhere:blackout"},
};

INSTANTIATE_TEST_SUITE_P(Table, PlayersNameTest, ::testing::ValuesIn(kPlayersNames),
                         testing::RowName());

TEST(PatternTest, OffersEveryNameItKnowsAndKnowsEveryNameItOffers) {
  const std::vector<std::string_view>& names = Pattern::Names();
  for (const char* name : {"line", "one line", "two lines", "corners", "four corners", "x", "plus",
                           "frame", "blackout", "full house", "stamp"}) {
    EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
  }
  for (const std::string_view name : names) {
    // Every offered name, players' names included, is accepted by Named.
    EXPECT_TRUE(Pattern::Named(name)) << name;
    // And a message that lists the patterns lists it.
    EXPECT_NE(Pattern::NamedWords().find(name), std::string_view::npos) << name;
  }
}

TEST(PatternTest, ANameThatIsNoPatternNorFileListsThePatterns) {
  // The list gives each word once, with its players' name in brackets, and ends with the file
  // choice.
  const std::string listed =
      "; patterns are: line (one line), two lines, corners (four corners), x, plus, frame, "
      "blackout (full house), stamp, or a pattern file";
  EXPECT_EQ(ReadPattern("fullhouse").problem, "unknown pattern \"fullhouse\"" + listed);
  // The prefix is known; what it applies to is not.
  EXPECT_EQ(ReadPattern("crazy:Full house").problem, "unknown pattern \"Full house\"" + listed);
  // A prefix with nothing after it leaves an empty name, quoted as "".
  EXPECT_EQ(ReadPattern("crazy:").problem, "unknown pattern \"\"" + listed);
}

struct WordsCase {
  const char* name;
  const char* text;
  bool crazy;
  bool anywhere;
  const char* base;
};

void PrintTo(const WordsCase& row, std::ostream* out) { *out << row.name; }

class PatternWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(PatternWordsTest, SplitsPrefixesFromWhatTheyApplyTo) {
  const WordsCase& row = GetParam();
  const PatternWords words = SplitPatternText(row.text);
  EXPECT_EQ(words.crazy, row.crazy);
  EXPECT_EQ(words.anywhere, row.anywhere);
  EXPECT_EQ(words.base, row.base);
}

// Prefixes count only at the start of the text, in lower case and in either order. Anything else,
// such as "./crazy:x" or "Crazy:x", is left whole as the base.
const WordsCase kPatternWords[] = {
    {"a word", "line", false, false, "line"},
    {"crazy file", "crazy:kite.txt", true, false, "kite.txt"},
    {"anywhere word", "anywhere:stamp", false, true, "stamp"},
    {"both", "crazy:anywhere:x", true, true, "x"},
    {"both the other way", "anywhere:crazy:x", true, true, "x"},
    {"a file named crazy", "./crazy:x", false, false, "./crazy:x"},
    {"a prefix alone", "crazy:", true, false, ""},
    {"upper case is a file", "Crazy:x", false, false, "Crazy:x"},
};

INSTANTIATE_TEST_SUITE_P(Table, PatternWordsTest, ::testing::ValuesIn(kPatternWords),
                         testing::RowName());

struct SizeCase {
  const char* name;
  const char* pattern;  // a word, or "drawn" for the 3 x 3 file drawn.txt
  std::int32_t size;
  const char* problem;  // "" when it fits
};

void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }

class PatternSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PatternSizeTest, RefusesCardsItCannotBePlayedOn) {
  const SizeCase& row = GetParam();
  // The drawn diagonal is the default and is replaced unless the row names "drawn".
  Pattern pattern = DrawnPattern({"x..", ".x.", "..x"});
  if (std::string_view(row.pattern) != "drawn") {
    const PatternRead read = ReadPattern(row.pattern);
    ASSERT_TRUE(read.pattern) << read.problem;
    pattern = *read.pattern;
  }
  // MakeMaskTable gives either a table or a problem text for the size.
  const SizedTable table = MakeMaskTable(pattern, row.size);
  EXPECT_EQ(table.problem, row.problem);
  // A table exists exactly when the problem is empty.
  EXPECT_EQ(table.table.has_value(), std::string_view(row.problem).empty());
  // Fits must be the negation of SizeProblem having a value.
  EXPECT_EQ(pattern.Fits(row.size), !pattern.SizeProblem(row.size));
}

// A file fits only its own size, even refusing 0, while line fits 0 and 1. Stamp and two-lines
// need at least 2 x 2, and messages quote the pattern as read, prefix included.
const SizeCase kPatternSizes[] = {
    {"a file fits its own size", "drawn", 3, ""},
    {"a file fits no other size", "drawn", 4,
     "a 4 x 4 card does not fit the 3 x 3 pattern drawn.txt"},
    {"a file fits no empty card", "drawn", 0,
     "a 0 x 0 card does not fit the 3 x 3 pattern drawn.txt"},
    {"line fits one cell", "line", 1, ""},
    {"line fits the empty card", "line", 0, ""},
    {"stamp needs two rows", "stamp", 1,
     "a 1 x 1 card is too small for the pattern stamp (2 x 2 or more)"},
    {"two lines need two rows", "two-lines", 1,
     "a 1 x 1 card is too small for the pattern two-lines (2 x 2 or more)"},
    {"two lines by its players' name", "two lines", 1,
     "a 1 x 1 card is too small for the pattern two lines (2 x 2 or more)"},
    {"crazy stamp as stamp", "crazy:stamp", 1,
     "a 1 x 1 card is too small for the pattern crazy:stamp (2 x 2 or more)"},
    {"stamp fits two", "stamp", 2, ""},
    // The first size whose pairs of lines pass 2^24 cells.
    {"two lines of a large card are too many to follow", "two-lines", 161,
     "a 161 x 161 card is too large to follow for this pattern"},
};

INSTANTIATE_TEST_SUITE_P(Table, PatternSizeTest, ::testing::ValuesIn(kPatternSizes),
                         testing::RowName());

TEST(PatternTest, AnEmptyCardHasNoMasks) {
  // A size of 0 has no cells, so it has no masks even where the pattern fits.
  EXPECT_TRUE(Pattern::Named("blackout")->Masks(0).empty());
  // Turns and shifts of nothing still give nothing.
  EXPECT_TRUE(Pattern::Named("line")->Crazy().Anywhere().Masks(0).empty());
}

TEST(PatternTest, ReadsAFileWithPrefixesAndRefusesOneThatMarksNothing) {
  // The callback stands in for reading a file: it fills drawn and returns nothing, or returns the
  // message to report.
  const auto read_file = [](const std::string& path, Card& drawn) -> std::optional<std::string> {
    if (path == "kite.txt") {
      drawn = DrawnCard({"x...", ".x..", "..xx", "..xx"});
    } else if (path == "none.txt") {
      drawn = DrawnCard({"..", ".."});
    } else {
      return path + ": cannot read pattern: No such file or directory";
    }
    return std::nullopt;
  };
  const PatternRead kite = ReadPattern("crazy:kite.txt", read_file);
  ASSERT_TRUE(kite.pattern) << kite.problem;
  // The kite's four turns all differ, so crazy: gives four masks on its own 4 x 4 size.
  EXPECT_EQ(kite.pattern->Masks(4).size(), 4U);
  // A file pattern keeps its size under crazy:, and the message quotes it with its prefix.
  EXPECT_EQ(kite.pattern->SizeProblem(5),
            "a 5 x 5 card does not fit the 4 x 4 pattern crazy:kite.txt");
  // A file with no 'x' is refused after it is read.
  EXPECT_EQ(ReadPattern("none.txt", read_file).problem, "none.txt: the pattern marks no cell");
  // A read failure reports the callback's message, which names the path alone, without the prefix.
  EXPECT_EQ(ReadPattern("anywhere:gone.txt", read_file).problem,
            "gone.txt: cannot read pattern: No such file or directory");
}

}  // namespace
}  // namespace tallumo
