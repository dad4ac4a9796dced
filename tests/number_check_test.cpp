/*
 * Tests CheckCalledNumbers, which cuts a comma-separated list of called texts into fields and,
 * field by field, marks each card cell whose trimmed text equals the field's trimmed text with the
 * hit marker, reporting each hit through a callback. It returns a checked text holding every field
 * and a hit text holding the field once per hit. A fixed table on a 3 x 3 card pins the exact
 * texts and hit order. ReferenceCheck, a plain scan of the whole card per field, is then compared
 * with the real check on random and hand-laid cards through LoggedCheck, which records field
 * starts, hits and card states in order. Marks stay on the card, so each check sees the hits of
 * earlier ones.
 */
#include "card/number_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

using namespace std::string_literals;
using Cell = std::pair<std::int32_t, std::int32_t>;

// A 3 x 3 card, given row by row:
//   |  5 | 12 |    |
//   | 12 |FREE|free|
//   | ** | 05 |  7 |
Card SampleCard() {
  // The texts are held row by row, but SetCardCell takes the column first, so rows[row][col] lands
  // at (col, row). Cell (2, 0) is all blanks, and (0, 2) already reads " ** ", the text a hit
  // writes.
  const char* rows[3][3] = {
      {"  5 ", " 12 ", "    "}, {" 12 ", "FREE", "free"}, {" ** ", " 05 ", "  7 "}};
  Card card(3);
  for (std::int32_t row = 0; row < 3; ++row) {
    for (std::int32_t col = 0; col < 3; ++col) {
      card.SetCardCell(col, row, rows[row][col]);
    }
  }
  return card;
}

// One list to check against a fresh SampleCard, with the full texts it must give and every cell it
// must report.
struct CheckCase {
  const char* name;
  const char* called;
  const char* checked_text;
  const char* hit_text;
  std::vector<Cell> hits;  // (col, row), in the order they are reported
};

class CheckCalledNumbersTest : public ::testing::TestWithParam<CheckCase> {};

// The callback checks that each cell is marked before it is reported. The card is then compared
// with a fresh one on which only the reported cells are marked, so a cell marked but not reported,
// or one reported but not marked, fails.
TEST_P(CheckCalledNumbersTest, MarksReportsAndLists) {
  const CheckCase& test = GetParam();
  Card card = SampleCard();
  std::vector<Cell> hits;
  const CheckResult result =
      CheckCalledNumbers(card, test.called, [&](std::int32_t col, std::int32_t row) {
        // A hit is reported once its cell already reads as hit.
        EXPECT_EQ(card.CardCells(col, row), kHitMarker);
        hits.emplace_back(col, row);
      });
  // Each field adds a blank and the field to "checked ", and each hit adds a blank and its field
  // to "hit     ". So "5" gives "checked  5" and, hitting (0, 0), "hit      5".
  EXPECT_EQ(result.checked_text, test.checked_text);
  EXPECT_EQ(result.hit_text, test.hit_text);
  EXPECT_EQ(hits, test.hits);
  // The cells reported are the only ones changed.
  Card expected = SampleCard();
  // A cell reported twice is marked twice here, which changes nothing.
  for (const auto& [col, row] : hits) expected.SetCardCell(col, row, kHitMarker);
  EXPECT_EQ(card, expected);
}

// Traces: ",7," is fenced into the fields "", "7" and "". The first empty field hits the blank
// cell (2, 0) and "7" hits (2, 2). The last empty field hits nothing, because (2, 0) now reads "
// ** ", trimmed "**". For "5,**", "5" marks (0, 0), and "**" then hits (0, 0) and the old marker
// at (0, 2), columns first. "05" matches " 05 " as text and never "  5 ".
INSTANTIATE_TEST_SUITE_P(
    Lists, CheckCalledNumbersTest,
    ::testing::Values(
        CheckCase{"OneNumber", "5", "checked  5", "hit      5", {{0, 0}}},
        CheckCase{"EmptyListHitsBlankCells", "", "checked  ", "hit      ", {{2, 0}}},
        CheckCase{"CommasAtTheEnds", ",7,", "checked   7 ", "hit       7", {{2, 0}, {2, 2}}},
        CheckCase{"BlanksKeptInTheTexts",
                  " 5 , 7",
                  "checked   5   7",
                  "hit       5   7",
                  {{0, 0}, {2, 2}}},
        CheckCase{"NumberInTwoCellsColumnsFirst",
                  "12",
                  "checked  12",
                  "hit      12 12",
                  {{0, 1}, {1, 0}}},
        CheckCase{"NumberTypedTwiceHitsOnce",
                  "12,12",
                  "checked  12 12",
                  "hit      12 12",
                  {{0, 1}, {1, 0}}},
        CheckCase{"StarsHitMarkedCellsAgain",
                  "5,**",
                  "checked  5 **",
                  "hit      5 ** **",
                  {{0, 0}, {0, 0}, {0, 2}}},
        CheckCase{"FreeIsCaseSensitive",
                  "FREE,free",
                  "checked  FREE free",
                  "hit      FREE free",
                  {{1, 1}, {2, 1}}},
        CheckCase{
            "LeadingZeroIsNotTheNumber", "05,007", "checked  05 007", "hit      05", {{1, 2}}},
        CheckCase{"LongFieldHitsNothing", "12345", "checked  12345", "hit     ", {}}),
    testing::RowName());

// A default Card has no cells, so no field can hit. Yet every field still goes into the checked
// text, and the hit text keeps only its prefix.
TEST(CheckCalledNumbersTest, EmptyCardBuildsTheCheckedTextOnly) {
  Card card;
  int hits = 0;
  const CheckResult result =
      CheckCalledNumbers(card, "1,2", [&](std::int32_t, std::int32_t) { ++hits; });
  EXPECT_EQ(result.checked_text, "checked  1 2");
  EXPECT_EQ(result.hit_text, "hit     ");
  EXPECT_EQ(hits, 0);
}

// The first check marks (2, 2) with " ** ", whose trimmed text "**" no longer equals "7", so the
// second check finds nothing.
TEST(CheckCalledNumbersTest, HitsStayForTheNextCheck) {
  Card card = SampleCard();
  auto ignore = [](std::int32_t, std::int32_t) {};
  CheckCalledNumbers(card, "7", ignore);
  const CheckResult again = CheckCalledNumbers(card, "7", ignore);
  EXPECT_EQ(again.hit_text, "hit     ");
  EXPECT_EQ(card.CardCells(2, 2), " ** ");
}

// The field callback gets the field's 1-based number and its untrimmed text before any of that
// field's hits. "12" hits (0, 1) then (1, 0), the empty field hits the blank cell (2, 0), and " 7"
// keeps its blank yet hits (2, 2).
TEST(CheckCalledNumbersTest, TellsEachFieldBeforeItsHits) {
  Card card = SampleCard();
  std::vector<std::string> events;
  CheckCalledNumbers(
      card, "12,, 7",
      [&](std::int32_t col, std::int32_t row) {
        events.push_back(std::to_string(col) + "," + std::to_string(row));
      },
      [&](std::int32_t k, std::string_view field) {
        events.push_back("field " + std::to_string(k) + " [" + std::string(field) + "]");
      });
  const std::vector<std::string> expected = {"field 1 [12]", "0,1",          "1,0", "field 2 []",
                                             "2,0",          "field 3 [ 7]", "2,2"};
  EXPECT_EQ(events, expected);
}

// The check as first written, one pass over the whole card for each field:
// what every faster way must do exactly.
CheckResult ReferenceCheck(Card& card, std::string_view called, const HitMade& hit_made,
                           const FieldStarted& field_started) {
  // Commas on both ends put every field, the first and the last included, between two commas. An
  // empty list becomes ",," and so one empty field.
  const std::string fenced = "," + std::string(called) + ",";
  // Both prefixes are eight bytes long, so the fields of the two texts line up when printed one
  // above the other.
  CheckResult result{"checked ", "hit     "};
  std::int32_t k = 1;
  // Each pass takes the text from start up to the next comma. After the final field no comma
  // follows start, so the loop ends, and k stays the field's 1-based number.
  for (std::size_t start = 1, end; (end = fenced.find(',', start)) != std::string::npos;
       start = end + 1, ++k) {
    const std::string field = fenced.substr(start, end - start);
    result.checked_text += " " + field;
    field_started(k, field);
    // Columns outer and rows inner fix the column-first hit order that any other check has to
    // reproduce.
    for (std::int32_t col = 0; col < card.CardCols(); ++col) {
      for (std::int32_t row = 0; row < card.CardRows(); ++row) {
        // Trimming both sides lets " 5 " equal "  5 ". Since earlier fields' hits are already
        // written, a later "**" field matches them too.
        if (TrimText(card.CardCells(col, row)) != TrimText(field)) continue;
        // The cell is marked before hit_made runs, so the callback already sees " ** ".
        card.SetCardCell(col, row, " ** ");
        hit_made(col, row);
        result.hit_text += " " + field;
      }
    }
  }
  return result;
}

using Check =
    std::function<CheckResult(Card&, std::string_view, const HitMade&, const FieldStarted&)>;

// The check under test, as one function to pass beside the reference.
CheckResult FullCheck(Card& card, std::string_view called, const HitMade& hit_made,
                      const FieldStarted& field_started) {
  return CheckCalledNumbers(card, called, hit_made, field_started);
}

// Runs `check` and logs what the caller sees, in order: each field as it
// starts, each hit with the cell's text and, on a small card, the whole card
// as it stands at that moment.
std::vector<std::string> LoggedCheck(const Check& check, Card& card, const std::string& called,
                                     CheckResult& result) {
  std::vector<std::string> log;
  // Up to 100 cells, such as a 10 x 10 card, the whole card is copied into every hit entry. Larger
  // cards log only the hit cell and its text.
  const bool small = card.CardCols() * card.CardRows() <= 100;
  result = check(
      card, called,
      [&](std::int32_t col, std::int32_t row) {
        std::string entry = "hit " + std::to_string(col) + "," + std::to_string(row) + " [" +
                            std::string(card.CardCells(col, row)) + "]";
        // Writing the whole card at each hit catches a check that marks cells in another order or
        // at another moment than it reports them, even when the final cards agree.
        for (std::int32_t c = 0; small && c < card.CardCols(); ++c) {
          for (std::int32_t r = 0; r < card.CardRows(); ++r) {
            entry += "|" + std::string(card.CardCells(c, r));
          }
        }
        log.push_back(entry);
      },
      [&](std::int32_t k, std::string_view field) {
        log.push_back("field " + std::to_string(k) + " [" + std::string(field) + "]");
      });
  return log;
}

// What the random cards and lists are made of.
enum class Texts {
  kMixed,           // numbers with and without blanks, FREE, hits, odd bytes
  kStarsAndBlanks,  // mostly "**", blank and empty texts
  kNumbers,         // numbers 0 to 999, more of them than a byte can tell apart
  kSparse,          // a card of "  1 " with a few other numbers far apart
};

// min_size to max_size and min_fields to max_fields are inclusive ranges, drawn anew for each
// trial and each list.
struct RandomCase {
  const char* name;
  Texts texts;
  std::int32_t min_size;
  std::int32_t max_size;
  int min_fields;
  int max_fields;
  int checks;  // lists checked one after the other on the same card
  int trials;

  friend void PrintTo(const RandomCase& test, std::ostream* out) { *out << test.name; }
};

class RandomTexts {
 public:
  // A fixed seed makes each trial's card and lists the same on every run, so a failure logged with
  // its trial number can be repeated.
  RandomTexts(Texts texts, unsigned seed) : texts_(texts), random_(seed) {}

  std::string Cell() {
    using namespace std::string_literals;
    // The s suffix makes std::string literals, so the embedded NUL byte stays in the string's
    // length and + can join the literals.
    static const std::vector<std::string> pool = {"  5 ",
                                                  " 5",
                                                  "5",
                                                  "05",
                                                  " 12 ",
                                                  "12",
                                                  "12\t",
                                                  "FREE",
                                                  "free",
                                                  " ** ",
                                                  "**",
                                                  "** ",
                                                  "*",
                                                  "    ",
                                                  "",
                                                  "\t\r",
                                                  " 1 2",
                                                  "\x81\x40"s + "5",
                                                  "\0"
                                                  "7"s,
                                                  "\xA0"s + "9"};
    static const std::vector<std::string> stars = {" ** ", "**", "    ", "", " ", "*", " 5 "};
    switch (texts_) {
      case Texts::kMixed:
        // 70 cells in 100 come from the pool. The rest are up to four random bytes.
        return Chance(70) ? Pick(pool) : Bytes(4);
      case Texts::kStarsAndBlanks:
        return Pick(stars);
      case Texts::kNumbers:
        // A width of 4 pads small numbers with blanks on random sides, e.g. 7 may become " 7  " or
        // "   7".
        return Padded(Below(1000), 4);
      case Texts::kSparse:
        // Only 2 cells in 100 get a number from 2 to 21. The rest read "  1 ".
        return Chance(2) ? Padded(2 + Below(20), 4) : "  1 ";
    }
    return {};
  }

  std::string Field() {
    using namespace std::string_literals;
    static const std::vector<std::string> pool = {"5",
                                                  " 5 ",
                                                  "05",
                                                  "12",
                                                  " 12",
                                                  "FREE",
                                                  "free",
                                                  "**",
                                                  " ** ",
                                                  "*",
                                                  "",
                                                  "  ",
                                                  "\t",
                                                  "1 2",
                                                  "\x81\x40"s + "5",
                                                  "\0"
                                                  "7"s,
                                                  "12345",
                                                  " 1234 5",
                                                  "  ** ",
                                                  "9",
                                                  "\xA0"s + "9"};
    static const std::vector<std::string> stars = {"**", " ** ", "", " ", "  ** ", "5", "*"};
    switch (texts_) {
      case Texts::kMixed:
        return Chance(70) ? Pick(pool) : Bytes(6);
      case Texts::kStarsAndBlanks:
        return Pick(stars);
      case Texts::kNumbers:
        // A width from 0 to 5 leaves some numbers bare and pads others past four bytes, so the
        // same number arrives with different blanks than in the cells.
        return Padded(Below(1000), Below(6));
      case Texts::kSparse:
        // Fields run from 2 to 21 and are never 1, so the "  1 " cells are never hit and the few
        // hits lie far apart.
        return Padded(2 + Below(20), Below(5));
    }
    return {};
  }

  // Both ends are included: Between(1, 3) returns 1, 2 or 3.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  // end must be at least 1, since uniform_int_distribution needs its low bound not above its high
  // one.
  int Below(int end) { return Between(0, end - 1); }
  // Chance(70) holds when a draw from 0 to 99 is below 70, so 70 times in 100.
  bool Chance(int percent) { return Below(100) < percent; }
  std::string Pick(const std::vector<std::string>& texts) {
    return texts[static_cast<std::size_t>(Below(static_cast<int>(texts.size())))];
  }
  // Up to `most` bytes of a few kinds: blanks, control bytes, digits, stars,
  // a letter, high bytes.
  std::string Bytes(int most) {
    static const char kAlphabet[] = {' ', '\t', '\0', '1', '2', '*', 'F', '\x81', '\xFF'};
    // The length runs from 0 to most bytes, so empty texts occur too.
    std::string text(static_cast<std::size_t>(Below(most + 1)), ' ');
    // sizeof counts the nine listed bytes. A braced char array has no terminator, so every draw is
    // one of them.
    for (char& byte : text) byte = kAlphabet[Below(sizeof kAlphabet)];
    return text;
  }
  // `number` with blanks on either side, `width` bytes at least.
  std::string Padded(int number, int width) {
    std::string text = std::to_string(number);
    // A number already at least width bytes long is returned unchanged.
    while (static_cast<int>(text.size()) < width) {
      text.insert(Chance(50) ? text.begin() : text.end(), ' ');
    }
    return text;
  }

  Texts texts_;
  std::mt19937 random_;
};

class CheckAgainstReferenceTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(CheckAgainstReferenceTest, SameCellsSameOrderSameTexts) {
  const RandomCase& test = GetParam();
  // Each trial is seeded with its own number.
  for (int trial = 0; trial < test.trials; ++trial) {
    RandomTexts random(test.texts, static_cast<unsigned>(trial));
    // A size of 0 gives an empty card, which the FewFields and ManyFields cases allow.
    const std::int32_t size = random.Between(test.min_size, test.max_size);
    Card card(size);
    for (std::int32_t col = 0; col < size; ++col) {
      for (std::int32_t row = 0; row < size; ++row) card.SetCardCell(col, row, random.Cell());
    }
    // Both checks start from equal cards and each keeps its own. A difference in state therefore
    // carries into later lists and the final comparison.
    Card expected_card = card;
    // Lists run one after another on the same cards, so later lists meet the marks of earlier
    // ones.
    for (int check = 0; check < test.checks; ++check) {
      std::string called = random.Field();
      // Between draws the total field count n. One field is already there, so n - 1 more are
      // joined by commas.
      for (int more = random.Between(test.min_fields, test.max_fields) - 1; more > 0; --more) {
        called += "," + random.Field();
      }
      CheckResult expected;
      CheckResult result;
      const std::vector<std::string> expected_log =
          LoggedCheck(ReferenceCheck, expected_card, called, expected);
      const std::vector<std::string> log = LoggedCheck(FullCheck, card, called, result);
      // ASSERT stops the trial at the first difference and prints the trial and the list, so the
      // case can be run again.
      ASSERT_EQ(log, expected_log) << "trial " << trial << ", list [" << called << "]";
      ASSERT_EQ(result.checked_text, expected.checked_text) << "trial " << trial;
      ASSERT_EQ(result.hit_text, expected.hit_text) << "trial " << trial;
      ASSERT_EQ(card, expected_card) << "trial " << trial;
    }
  }
}

// MoreDistinctFieldsThanAByte sends 260 to 320 fields of numbers up to 999 at cards of 36 to 100
// cells. FarApartOnALargeCard uses a 150 x 150 card, too large for the per-hit card copies.
INSTANTIATE_TEST_SUITE_P(
    RandomCards, CheckAgainstReferenceTest,
    ::testing::Values(RandomCase{"FewFields", Texts::kMixed, 0, 6, 1, 3, 1, 300},
                      RandomCase{"ManyFields", Texts::kMixed, 0, 8, 4, 24, 1, 300},
                      RandomCase{"StarsAndBlanks", Texts::kStarsAndBlanks, 1, 6, 1, 12, 1, 300},
                      RandomCase{"ChecksInARow", Texts::kMixed, 1, 6, 1, 12, 3, 200},
                      RandomCase{"MoreDistinctFieldsThanAByte", Texts::kNumbers, 6, 10, 260, 320, 1,
                                 10},
                      RandomCase{"FarApartOnALargeCard", Texts::kSparse, 150, 150, 4, 8, 1, 3}),
    testing::RowName());

// A card laid out by hand, and a list run against it and the reference.
struct LaidOutCase {
  const char* name;
  std::function<Card()> card;
  std::string called;
  std::string hit_text;  // empty: only as the reference's

  friend void PrintTo(const LaidOutCase& test, std::ostream* out) { *out << test.name; }
};

// A 130 x 130 card of "  1 " with sevens at the column-first positions 0,
// 5, 262 and 16,899: hits more than a column apart.
Card SevensFarApart() {
  Card card(130);
  for (std::int32_t col = 0; col < 130; ++col) {
    for (std::int32_t row = 0; row < 130; ++row) card.SetCardCell(col, row, "  1 ");
  }
  for (const auto& [col, row] : std::vector<Cell>{{0, 0}, {0, 5}, {2, 2}, {129, 129}}) {
    card.SetCardCell(col, row, " 7  ");
  }
  return card;
}

// A 20 x 20 card of the numbers 0 to 199, each number's next cell 200
// places on, every cell hit by the list "0,1,...,199".
Card NumbersFarFromTheirNext() {
  Card card(20);
  for (std::int32_t col = 0; col < 20; ++col) {
    for (std::int32_t row = 0; row < 20; ++row) {
      // The cell at column-first position p holds p % 200 after a blank. So 0 to 199 each appear
      // twice, 200 places, or ten columns, apart.
      card.SetCardCell(col, row, " " + std::to_string((col * 20 + row) % 200));
    }
  }
  return card;
}

// NumbersUpTo(2) is "0,1,2".
std::string NumbersUpTo(int last) {
  std::string called = "0";
  for (int number = 1; number <= last; ++number) called += "," + std::to_string(number);
  return called;
}

class LaidOutCardTest : public ::testing::TestWithParam<LaidOutCase> {};

// Both checks start from equal cards. Their logs, hit texts and final cards must agree, and a
// case's own hit text is checked too when one is given.
TEST_P(LaidOutCardTest, ChecksAsTheReferenceDoes) {
  const LaidOutCase& test = GetParam();
  Card card = test.card();
  Card expected_card = card;
  CheckResult expected;
  CheckResult result;
  EXPECT_EQ(LoggedCheck(FullCheck, card, test.called, result),
            LoggedCheck(ReferenceCheck, expected_card, test.called, expected));
  EXPECT_EQ(result.hit_text, expected.hit_text);
  if (!test.hit_text.empty()) {
    EXPECT_EQ(result.hit_text, test.hit_text);
  }
  EXPECT_EQ(card, expected_card);
}

// On SevensFarApart, "2,3,4" hit nothing. " 7" hits the four sevens, adding "  7" four times, and
// "**" then hits the same four cells, adding " **" four times.
INSTANTIATE_TEST_SUITE_P(
    Cards, LaidOutCardTest,
    ::testing::Values(LaidOutCase{"HitsFarApartOnALargeCard", SevensFarApart, "2,3,4, 7,**",
                                  "hit       7  7  7  7 ** ** ** **"},
                      LaidOutCase{"ManyNumbersEachFarFromItsNext", NumbersFarFromTheirNext,
                                  NumbersUpTo(199), ""}),
    testing::RowName());

// CalledList is cut once and then used for three fresh cards. Each card must give what checking
// the raw text alone gives, so a check leaves nothing in the list that changes the next card.
TEST(CalledListTest, CutOnceChecksEveryCardAsItsOwnText) {
  const CalledList called(" 12,**,,5 ,12");
  // The five fields are " 12", "**", "", "5 " and "12", which Field numbers from 1.
  EXPECT_EQ(called.FieldCount(), 5);
  EXPECT_EQ(called.Field(1), " 12");
  EXPECT_EQ(called.Field(3), "");
  EXPECT_EQ(called.CheckedText(), "checked   12 **  5  12");
  for (int card_number = 0; card_number < 3; ++card_number) {
    Card card = SampleCard();
    Card alone = SampleCard();
    const auto ignore = [](std::int32_t, std::int32_t) {};
    const CheckResult result = CheckCalledNumbers(card, called, ignore);
    const CheckResult expected = CheckCalledNumbers(alone, " 12,**,,5 ,12", ignore);
    EXPECT_EQ(result.checked_text, expected.checked_text);
    // Trace: " 12" hits (0, 1) and (1, 0). "**" then hits, columns first, (0, 1), (0, 2) and (1,
    // 0). "" hits the blank (2, 0) and "5 " hits (0, 0). The last "12" finds only markers.
    EXPECT_EQ(result.hit_text, "hit       12  12 ** ** **  5 ");
    EXPECT_EQ(result.hit_text, expected.hit_text);
    EXPECT_EQ(card, alone);
  }
}

TEST(FieldHelpersTest, CountAndCutFields) {
  // Every comma counts, the leading and trailing ones included.
  EXPECT_EQ(CountChar(',', ",1,,23,"), 4);
  EXPECT_EQ(CountChar(',', ""), 0);
  // NthField counts from 0, the text before the first comma. So on a list fenced with a leading
  // comma, field k is the k-th called field.
  EXPECT_EQ(NthField(',', ",1,,23,", 1), "1");
  EXPECT_EQ(NthField(',', ",1,,23,", 2), "");
  EXPECT_EQ(NthField(',', ",1,,23,", 3), "23");
}

}  // namespace
}  // namespace tallumo
