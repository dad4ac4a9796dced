/*
 * Tests the card-file writer and the helpers that name its files. SerialText zero-pads a card's
 * serial to four digits, or to the digit count of the total when that is wider; CardFileName and
 * CardTitle build on that serial. CardFileWriter puts one file per card in a folder. Each file
 * holds a title line, the claim code's line and then the card as Save writes it, and it reads back
 * through LoadCardLines and ReadCardEntry. The writer tests follow the program's order of calls:
 * RequireNoTargets refuses any entry already at a target name, WriteAll makes the folder and files
 * and reports the first one that fails, and Undo removes only what the writer made.
 */
#include "cli/make/card_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "card/card_file.h"
#include "cli/make/card_maker.h"
#include "game/card_folder.h"
#include "game/claim_code.h"
#include "platform/cmdline/options.h"
#include "tests/made_cards.h"
#include "tests/saved_card.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using testing::NamesIn;
using testing::ReadBytes;
using testing::TempDir;

// One table row: the row's name for test listings, the serial and count given to SerialText, and
// the text it must return.
struct SerialCase {
  const char* name;
  std::size_t serial;
  std::size_t count;
  const char* text;
};

class SerialTextTest : public ::testing::TestWithParam<SerialCase> {};

// The width follows the count's digits, with four as the floor. A count of 9999 keeps serial 7 at
// "0007", while a count of 10000 has five digits, so the same serial becomes "00007".
TEST_P(SerialTextTest, PadsToFourDigitsOrToTheWidthOfTheCount) {
  EXPECT_EQ(SerialText(GetParam().serial, GetParam().count), GetParam().text);
}

// The rows sit on both sides of each width step: the last count of four digits, then the first
// counts of five and six digits.
INSTANTIATE_TEST_SUITE_P(Table, SerialTextTest,
                         ::testing::Values(SerialCase{"first of one", 1, 1, "0001"},
                                           SerialCase{"four digits", 7, 9999, "0007"},
                                           SerialCase{"last of four digits", 9999, 9999, "9999"},
                                           SerialCase{"five digits", 7, 10000, "00007"},
                                           SerialCase{"last of five digits", 10000, 10000, "10000"},
                                           SerialCase{"six digits", 1, 100000, "000001"},
                                           SerialCase{"last of six digits", 100000, 100000,
                                                      "100000"}),
                         testing::RowName());

// A count of 300 has only three digits, so the four-digit floor applies and serial 12 is written
// as "0012" in both the file name and the title.
TEST(CardFileNameTest, NamesAndTitlesCarryTheSerial) {
  EXPECT_EQ(CardFileName(12, 300), "card-0012.txt");
  EXPECT_EQ(CardTitle(12, 300), "card 0012");
}

struct KindCase {
  const char* name;
  BingoKind kind;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const KindCase& row, std::ostream* out) { *out << row.name; }

// Claim codes of the alphabet, one a card.
std::vector<std::string> Codes(std::size_t count) {
  std::vector<std::string> codes;
  // Code i is made from the card's index, so it lines up with card i of the same call.
  for (std::size_t i = 0; i < count; ++i) codes.push_back(MakeClaimCode("5", std::to_string(i)));
  return codes;
}

// Each test runs once for each bingo kind and gets its own fresh TempDir.
class CardFileTest : public ::testing::TestWithParam<KindCase> {
 protected:
  TempDir dir_;
};

// The file is the title line, the claim code's line and then exactly what
// Save writes.
TEST_P(CardFileTest, IsTheTitleLineTheCodeLineAndThenTheCardAsSaveWritesIt) {
  // A single card is enough here, because the test compares the file's layout rather than its
  // numbers.
  const Card card = MakeDistinctCards(GetParam().kind, 1, 4).front();
  // A count of 1 keeps the serial at the four-digit floor, so the title line reads "card 0001".
  CardFileWriter writer(dir_.File("cards"), 1);
  const std::string code = "K7Q2PX";
  writer.WriteAll({&card, 1}, {&code, 1});

  const std::string saved = dir_.File("saved.txt");
  // The expected tail is whatever the save routine writes, so a change to the saved format carries
  // through without editing this test.
  testing::WriteCardFile(saved, card);
  // Both header lines end in "\r\n", the same as the saved card's lines.
  EXPECT_EQ(ReadBytes(writer.PathOf(0)), "card 0001\r\n# code K7Q2PX\r\n" + ReadBytes(saved));
}

TEST_P(CardFileTest, ReadsBackToTheSameCardWithEveryLineInItsPlace) {
  const std::vector<Card> cards = MakeDistinctCards(GetParam().kind, 20, 5);
  CardFileWriter writer(dir_.File("cards"), cards.size());
  const std::vector<std::string> codes = Codes(cards.size());
  writer.WriteAll(cards, codes);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string path = writer.PathOf(i);
    Card read;
    TextFile file;
    // The int32 callback is left empty; only the card read into `read` is checked.
    LoadCardLines(file, path, read, [](std::int32_t) {});
    // The file is closed before ReadCardEntry opens the same path again.
    file.Close();
    EXPECT_EQ(read, cards[i]) << path;
    // As the caller reads it for play: the title's serial and the code.
    CardEntry entry;
    // A return of nullopt means the file was read without a problem, so the entry's fields can be
    // checked.
    ASSERT_EQ(ReadCardEntry(path, entry), std::nullopt) << path;
    EXPECT_EQ(entry.card, cards[i]) << path;
    // Serials start at 1 while indices start at 0. With a count of 20 the width stays at four, so
    // index 0 is expected as "0001".
    EXPECT_EQ(entry.serial, SerialText(i + 1, cards.size())) << path;
    EXPECT_EQ(entry.code, codes[i]) << path;

    const std::string bytes = ReadBytes(path);
    // Because the file ends in "\r\n", every line, the last one included, is found by the loop
    // below with its terminator.
    ASSERT_TRUE(bytes.ends_with("\r\n")) << path;
    std::size_t start = 0;
    std::size_t lines = 0;
    while (start < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << path;
      const std::string line = bytes.substr(start, end - start);
      // A bare "\n" inside a line would mean a line ending other than "\r\n" had slipped in.
      EXPECT_EQ(line.find('\n'), std::string::npos) << path;
      const auto bars = std::count(line.begin(), line.end(), '|');
      // Only lines containing bars are checked as table rows. A row of C columns has C+1 bars and
      // 5C+1 bytes, so a 5-column row has 6 bars and 26 bytes.
      if (bars > 0) {
        EXPECT_EQ(bars, cards[i].CardCols() + 1) << path << ": " << line;
        EXPECT_EQ(line.size(), 5u * static_cast<std::size_t>(cards[i].CardCols()) + 1);
      }
      start = end + 2;
      ++lines;
    }
    // The count is two header lines plus 2R+1 table lines, so a card of 5 rows gives 13 lines.
    EXPECT_EQ(lines, 2u * static_cast<std::size_t>(cards[i].CardRows()) + 3) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CardFileTest,
                         ::testing::Values(KindCase{"Ball75", BingoKind::k75},
                                           KindCase{"Ball80", BingoKind::k80}),
                         testing::RowName());

class CardFileWriterTest : public ::testing::Test {
 protected:
  std::vector<Card> Cards(std::size_t count) { return MakeDistinctCards(BingoKind::k75, count, 6); }
  TempDir dir_;
};

TEST_F(CardFileWriterTest, MakesTheFolderAndItsParentsAndUndoTakesThemBack) {
  // The trailing slash is accepted, and none of a, b or c exists before the write.
  CardFileWriter writer(dir_.File("a/b/c/"), 3);
  writer.RequireNoTargets();
  writer.WriteAll(Cards(3), Codes(3));
  EXPECT_EQ(NamesIn(dir_.Path() / "a/b/c"),
            (std::vector<std::string>{"card-0001.txt", "card-0002.txt", "card-0003.txt"}));
  // Undo takes back the parent folders it made as well as the files, which leaves the temporary
  // folder empty.
  writer.Undo();
  EXPECT_EQ(NamesIn(dir_.Path()), std::vector<std::string>{});
}

TEST_F(CardFileWriterTest, UndoLeavesWhatWasThereBefore) {
  // Here the folder and a file of the user's already exist before the writer runs.
  std::filesystem::create_directory(dir_.File("cards"));
  testing::WriteBytes(dir_.File("cards/notes.txt"), "mine");
  CardFileWriter writer(dir_.File("cards"), 2);
  writer.WriteAll(Cards(2), Codes(2));
  writer.Undo();
  // The folder survives Undo because the writer did not make it, and notes.txt is never touched.
  EXPECT_EQ(NamesIn(dir_.Path() / "cards"), std::vector<std::string>{"notes.txt"});
}

TEST_F(CardFileWriterTest, AFailedFileNamesItselfAndUndoRemovesTheOnesBefore) {
  // A folder sitting at card 2's name blocks that file. Card 1 has already been written by then,
  // and card 3 is never reached.
  std::filesystem::create_directories(dir_.File("cards/card-0002.txt"));
  CardFileWriter writer(dir_.File("cards"), 3);
  try {
    writer.WriteAll(Cards(3), Codes(3));
    FAIL() << "a folder in the way was written over";
  } catch (const WriteFailure& failure) {
    EXPECT_EQ(failure.Path(), dir_.File("cards/card-0002.txt"));
    // The failure's message is the errno text the writer reports, which for this folder is
    // EACCES's.
    EXPECT_STREQ(failure.what(), ErrnoText(EACCES).c_str());
  }
  // The blocking folder shows up under card 2's name, and no card-0003.txt was made.
  EXPECT_EQ(NamesIn(dir_.Path() / "cards"),
            (std::vector<std::string>{"card-0001.txt", "card-0002.txt"}));
  writer.Undo();
  // Undo removes card 1, which it wrote, and leaves the folder that was in the way.
  EXPECT_EQ(NamesIn(dir_.Path() / "cards"), std::vector<std::string>{"card-0002.txt"});
}

struct InTheWayCase {
  const char* name;
  const char* make;  // what stands in the way of card 5 of 5
};

class EntryInTheWayTest : public ::testing::TestWithParam<InTheWayCase> {};

// RequireNoTargets is checked before anything is written. With a count of 5 the last target name
// is card-0005.txt.
TEST_P(EntryInTheWayTest, OfATargetIsRefusedByName) {
  TempDir dir;
  const std::string target = dir.File("card-0005.txt");
  const std::string kind = GetParam().make;
  if (kind == "file") testing::WriteBytes(target, "");
  if (kind == "folder") std::filesystem::create_directory(target);
  // A link to a missing target reads as absent to any check that follows links, so the refusal has
  // to come from the entry itself.
  if (kind == "link") std::filesystem::create_symlink(dir.File("nowhere"), target);
  CardFileWriter writer(dir.Path().string(), 5);
  try {
    writer.RequireNoTargets();
    ADD_FAILURE() << "not refused";
  } catch (const WriteFailure& failure) {
    EXPECT_EQ(failure.Path(), target);
    EXPECT_STREQ(failure.what(), ErrnoText(EEXIST).c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EntryInTheWayTest,
                         ::testing::Values(InTheWayCase{"a file", "file"},
                                           InTheWayCase{"a folder", "folder"},
                                           InTheWayCase{"a dangling link", "link"}),
                         testing::RowName());

// A plain file at the folder's path is refused with ENOTDIR, and the failure names that path.
TEST_F(CardFileWriterTest, AFileWhereTheFolderShouldBeIsRefused) {
  testing::WriteBytes(dir_.File("cards"), "");
  CardFileWriter writer(dir_.File("cards"), 1);
  try {
    writer.RequireNoTargets();
    FAIL() << "a file was taken for the folder";
  } catch (const WriteFailure& failure) {
    EXPECT_EQ(failure.Path(), dir_.File("cards"));
    EXPECT_STREQ(failure.what(), ErrnoText(ENOTDIR).c_str());
  }
}

}  // namespace
}  // namespace tallumo
