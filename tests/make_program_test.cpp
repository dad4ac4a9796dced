// tallumo-make as a shell runs it: the files it writes, what it refuses,
// and its usage errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "card/card_file.h"
#include "tests/made_cards.h"
#include "tests/table_rows.h"

namespace tallumo {
namespace {

using testing::BrokenRules;
using testing::CellsOf;
using testing::NamesIn;
using testing::Outcome;
using testing::ReadBytes;
using testing::TempDir;

// This hint follows every usage error's message, as the usage test checks.
constexpr char kHint[] = "Try 'tallumo-make --help' for more information.\n";

// Each test runs the built program through a shell inside its own TempDir, so relative paths in
// the arguments land there.
class MakeProgramTest : public ::testing::Test {
 protected:
  // The shell_setup text is passed to RunIn along with the program and its arguments.
  Outcome Make(const std::vector<std::string>& args, std::string_view shell_setup = "") {
    return testing::RunIn(dir_, TALLUMO_MAKE_PROGRAM, args, shell_setup);
  }

  // Every file of folder `name`, by name, with its bytes.
  std::vector<std::pair<std::string, std::string>> Files(const std::string& name) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& file : NamesIn(dir_.Path() / name)) {
      files.emplace_back(file, ReadBytes(dir_.File(name + "/" + file)));
    }
    return files;
  }

  // The int32 callback of LoadCardLines is left empty, and the file is closed before the card is
  // returned.
  static Card ReadCard(const std::string& path) {
    Card card;
    TextFile file;
    LoadCardLines(file, path, card, [](std::int32_t) {});
    file.Close();
    return card;
  }

  TempDir dir_;
};

// Each serial is padded to four digits, which matches the program's names only for counts up to
// 9999; for example, 7 gives "card-0007.txt".
std::vector<std::string> SerialNames(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    std::string serial = std::to_string(i);
    serial.insert(0, 4 - serial.size(), '0');
    names.push_back("card-" + serial + ".txt");
  }
  return names;
}

struct KindRun {
  const char* kind;
  testing::MadeKind rules;
};

// Both kinds are made with 40 cards and seed 11, and every card must keep its kind's rules, differ
// from the others and carry its own claim code.
TEST_F(MakeProgramTest, WritesValidDistinctCardsThatReadBackUnderTheirSerials) {
  const KindRun runs[] = {{"75", testing::k75Ball}, {"80", testing::k80Ball}};
  for (const KindRun& run : runs) {
    const std::string folder = std::string("kind") + run.kind;
    const Outcome outcome = Make({"--kind", run.kind, "--count", "40", "--seed", "11", folder});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(NamesIn(dir_.Path() / folder), SerialNames(40));
    // Each card's cells go in as text, so 40 distinct entries at the end means no two cards share
    // a layout.
    std::set<std::string> seen;
    std::set<std::string> codes;
    for (int i = 1; i <= 40; ++i) {
      const std::string name = SerialNames(40)[static_cast<std::size_t>(i - 1)];
      const std::string path = dir_.File(folder + "/" + name);
      const Card card = ReadCard(path);
      EXPECT_EQ(BrokenRules(card, run.rules), std::vector<std::string>{}) << path;
      seen.insert(CellsOf(card));
      // The title, the claim code's line, then the table.
      const std::string bytes = ReadBytes(path);
      std::smatch head;
      // name.substr(5, 4) takes the four digits after "card-", so card-0007.txt must be titled
      // "card 0007". The code is six characters drawn from 2-9 and the capitals without I, L and
      // O, and the first table line begins "+----+".
      ASSERT_TRUE(std::regex_search(bytes, head,
                                    std::regex("^card " + name.substr(5, 4) +
                                               "\r\n# code ([2-9A-HJKMNP-Z]{6})\r\n\\+----\\+")))
          << path;
      codes.insert(head[1].str());
    }
    EXPECT_EQ(seen.size(), 40u) << run.kind;
    EXPECT_EQ(codes.size(), 40u) << run.kind;
  }
}

// The same seed must give the same bytes whether the flags are written as "--seed 123" or
// "--seed=123" and in either order. Seed 124 must change every file and every claim code.
TEST_F(MakeProgramTest, TheSameSeedWritesTheSameBytesAndAnotherSeedOtherCards) {
  ASSERT_EQ(Make({"--count", "25", "--seed", "123", "first"}).exit_code, 0);
  ASSERT_EQ(Make({"--seed=123", "--count=25", "again"}).exit_code, 0);
  ASSERT_EQ(Make({"--count", "25", "--seed", "124", "other"}).exit_code, 0);
  const auto first = Files("first");
  EXPECT_EQ(Files("again"), first);
  const auto other = Files("other");
  ASSERT_EQ(other.size(), first.size());
  // The second line of a card file: its claim code's.
  const auto code_line = [](const std::string& bytes) {
    const std::size_t start = bytes.find("\r\n") + 2;
    return bytes.substr(start, bytes.find("\r\n", start) - start);
  };
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Each file must differ, and not only its code line.
    EXPECT_NE(other[i].second, first[i].second) << first[i].first;
    EXPECT_TRUE(code_line(first[i].second).starts_with("# code ")) << first[i].first;
    EXPECT_NE(code_line(other[i].second), code_line(first[i].second)) << first[i].first;
  }
}

// Without --seed, stderr holds nothing but the seed line.
TEST_F(MakeProgramTest, WithoutASeedTellsTheOneUsedSoThatTheRunCanBeRepeated) {
  const Outcome outcome = Make({"--count", "5", "random"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(outcome.err, match, std::regex("tallumo-make: seed ([0-9]+)\n")))
      << outcome.err;
  // Running again with the reported seed must reproduce the first run's files byte for byte.
  ASSERT_EQ(Make({"--count", "5", "--seed", match[1].str(), "repeated"}).exit_code, 0);
  EXPECT_EQ(Files("repeated"), Files("random"));
}

TEST_F(MakeProgramTest, ANumberOfCardsPastFourDigitsWidensEverySerial) {
  // Past 9999 cards the serials take five digits; the check only needs the
  // width, so the run stops early at an existing last card.
  std::filesystem::create_directory(dir_.File("many"));
  // The file sits at the last card's name, and its five digits come from the count 12000.
  testing::WriteBytes(dir_.File("many/card-12000.txt"), "");
  const Outcome outcome = Make({"--count", "12000", "--seed", "1", "many"});
  EXPECT_EQ(outcome.exit_code, 1);
  // The run ends with exit code 1, and the message names the entry relative to the folder the run
  // started in.
  EXPECT_EQ(outcome.err, "tallumo-make: many/card-12000.txt: File exists\n");
}

struct InTheWay {
  const char* name;
  const char* entry;  // what stands in the way, in the test's folder
  const char* what;   // "file", "folder" or "link"
};

// Each case gets its own TempDir, so an entry left by one case cannot block the next.
TEST_F(MakeProgramTest, AnExistingTargetStopsTheRunWithNothingWritten) {
  const InTheWay cases[] = {
      {"the first card", "cards/card-0001.txt", "file"},
      {"the last card", "cards/card-0005.txt", "file"},
      {"a folder by a card's name", "cards/card-0003.txt", "folder"},
      {"a dangling link by a card's name", "cards/card-0002.txt", "link"},
      {"the sheet", "cards.pdf", "file"},
  };
  for (const InTheWay& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("cards"));
    const std::string entry = dir.File(c.entry);
    const std::string what = c.what;
    if (what == "file") testing::WriteBytes(entry, "old");
    if (what == "folder") std::filesystem::create_directory(entry);
    if (what == "link") std::filesystem::create_symlink(dir.File("nowhere"), entry);
    // The folder's names are taken before the run, because a refused run must leave exactly these
    // names.
    const auto before = NamesIn(dir.Path() / "cards");

    const Outcome outcome = testing::RunIn(
        dir, TALLUMO_MAKE_PROGRAM, {"--count", "5", "--seed", "1", "--pdf", "cards.pdf", "cards"});
    EXPECT_EQ(outcome.exit_code, 1) << c.name;
    EXPECT_EQ(outcome.err, std::string("tallumo-make: ") + c.entry + ": File exists\n") << c.name;
    EXPECT_EQ(NamesIn(dir.Path() / "cards"), before) << c.name;
    // An existing card file keeps its old bytes.
    if (what == "file") {
      EXPECT_EQ(ReadBytes(entry), "old") << c.name;
    }
    // The sheet exists afterwards only in the case where the sheet itself was the entry in the
    // way, so a blocked card stops the PDF as well.
    EXPECT_EQ(std::filesystem::exists(dir.File("cards.pdf")), std::string(c.entry) == "cards.pdf")
        << c.name;
  }
}

TEST_F(MakeProgramTest, MakesTheFolderWithItsParentsWhenMissing) {
  // Both missing parents, a and b, are made along with the cards folder.
  ASSERT_EQ(Make({"--seed", "1", "--count", "2", "a/b/cards"}).exit_code, 0);
  EXPECT_EQ(NamesIn(dir_.Path() / "a/b/cards"), SerialNames(2));
}

TEST_F(MakeProgramTest, AFileWhereTheFolderShouldBeIsAFailure) {
  testing::WriteBytes(dir_.File("cards"), "");
  // The program uses a file at the folder's path as a failure with exit code 1 rather than a usage
  // error.
  const Outcome outcome = Make({"--seed", "1", "cards"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "tallumo-make: cards: Not a directory\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string problem;
};

// The fixture is combined with the parameter interface so that table rows can use Make and dir_.
class MakeUsageTest : public MakeProgramTest, public ::testing::WithParamInterface<UsageCase> {};

// Usage errors exit with 2, set apart from the 1 of file failures. The message is followed by the
// hint, and nothing is created in the run's folder.
TEST_P(MakeUsageTest, BadArgumentsAreUsageErrorsThatWriteNothing) {
  const Outcome outcome = Make(GetParam().args);
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.err, std::string("tallumo-make: ") + GetParam().problem + "\n" + kHint);
  EXPECT_EQ(NamesIn(dir_.Path()), std::vector<std::string>{});
}

const UsageCase kUsageCases[] = {
    {"no DIR", {"--seed", "1"}, "missing DIR"},
    {"two DIRs", {"a", "b"}, "one DIR only, not also 'b'"},
    {"an empty DIR", {""}, "DIR is empty"},
    {"kind 90", {"--kind", "90", "d"}, "bad --kind '90': 75 or 80"},
    {"kind with blanks", {"--kind", " 75", "d"}, "bad --kind ' 75': 75 or 80"},
    {"no cards", {"--count", "0", "d"}, "bad --count '0': 1 to 100000"},
    {"too many cards", {"--count", "100001", "d"}, "bad --count '100001': 1 to 100000"},
    {"a negative count", {"--count", "-1", "d"}, "bad --count '-1': 1 to 100000"},
    {"a count in letters", {"--count", "ten", "d"}, "bad --count 'ten': 1 to 100000"},
    {"a seed past 64 bits",
     {"--seed", "18446744073709551616", "d"},
     "bad --seed '18446744073709551616': a number from 0 to 18446744073709551615"},
    {"a negative seed",
     {"--seed", "-5", "d"},
     "bad --seed '-5': a number from 0 to 18446744073709551615"},
    {"paper a5", {"--pdf", "s.pdf", "--paper", "a5", "d"}, "bad --paper 'a5': a4 or letter"},
    {"paper without a sheet",
     {"--paper", "letter", "d"},
     "--paper is for the sheet: give --pdf FILE too"},
    {"an empty sheet name", {"--pdf=", "d"}, "--pdf needs a FILE"},
    {"a style of its own",
     {"--pdf", "s.pdf", "--style", "red", "d"},
     "bad --style 'red': classic or window"},
    {"a style without a sheet",
     {"--style", "window", "d"},
     "--style is for the sheet: give --pdf FILE too"},
    {"cards a page without a sheet",
     {"--per-page", "4", "d"},
     "--per-page is for the sheet: give --pdf FILE too"},
    {"large print without a sheet",
     {"--large", "d"},
     "--large is for the sheet: give --pdf FILE too"},
    {"cards a page in letters",
     {"--pdf", "s.pdf", "--per-page", "six", "d"},
     "bad --per-page 'six': a number of cards"},
    {"no cards a page",
     {"--pdf", "s.pdf", "--per-page", "0", "d"},
     "--per-page 0: 1, 2, 4 or 6 for 75-ball cards"},
    {"9 75-ball cards a page",
     {"--pdf", "s.pdf", "--per-page", "9", "d"},
     "--per-page 9: 1, 2, 4 or 6 for 75-ball cards"},
    {"3 80-ball cards a page",
     {"--kind", "80", "--pdf", "s.pdf", "--per-page", "3", "d"},
     "--per-page 3: 1, 2, 4, 6, 9 or 12 for 80-ball cards"},
    {"16 80-ball cards a page",
     {"--kind", "80", "--pdf", "s.pdf", "--per-page", "16", "d"},
     "--per-page 16: 1, 2, 4, 6, 9 or 12 for 80-ball cards"},
    {"large print 4 a page",
     {"--kind", "80", "--large", "--per-page", "4", "--pdf", "s.pdf", "d"},
     "--per-page 4: --large prints 1 or 2 cards a page"},
    {"large 75-ball cards 2 a page",
     {"--large", "--per-page", "2", "--pdf", "s.pdf", "d"},
     "--per-page 2: large 75-ball cards take a page each"},
    {"the window's style in large print",
     {"--style", "window", "--large", "--pdf", "s.pdf", "d"},
     "--large is for the classic style"},
    {"the window's style 4 a page",
     {"--style", "window", "--per-page", "4", "--pdf", "s.pdf", "d"},
     "--per-page is for the classic style"},
    {"a link without a sheet",
     {"--join", "http://h/", "d"},
     "--join is for the sheet: give --pdf FILE too"},
    {"a link in the window's style",
     {"--style", "window", "--join", "http://h/", "--pdf", "s.pdf", "d"},
     "--join is for the classic style"},
    {"an empty link", {"--pdf", "s.pdf", "--join=", "d"}, "--join needs a URL"},
    {"a link of another scheme",
     {"--pdf", "s.pdf", "--join", "ftp://h/", "d"},
     "bad --join 'ftp://h/': an http:// or https:// address with its host"},
    {"a link without a scheme",
     {"--pdf", "s.pdf", "--join", "127.0.0.1:8080", "d"},
     "bad --join '127.0.0.1:8080': an http:// or https:// address with its host"},
    {"a link without a host",
     {"--pdf", "s.pdf", "--join", "http://", "d"},
     "bad --join 'http://': an http:// or https:// address with its host"},
    {"a link with an empty host",
     {"--pdf", "s.pdf", "--join", "https:///room", "d"},
     "bad --join 'https:///room': an http:// or https:// address with its host"},
    {"a link with a fragment",
     {"--pdf", "s.pdf", "--join", "http://h/#room", "d"},
     "bad --join 'http://h/#room': no #fragment: the serial goes in the query"},
    {"a link with a blank",
     {"--pdf", "s.pdf", "--join", "http://h/a b", "d"},
     "bad --join: printable ASCII only, no blanks (percent-encode the rest)"},
    {"a link with a control byte",
     {"--pdf", "s.pdf", "--join", "http://h/\x1b[2J", "d"},
     "bad --join: printable ASCII only, no blanks (percent-encode the rest)"},
    {"a link with DEL",
     {"--pdf", "s.pdf", "--join", "http://h/\x7f", "d"},
     "bad --join: printable ASCII only, no blanks (percent-encode the rest)"},
    {"a link past ASCII",
     {"--pdf", "s.pdf", "--join", "http://h/caf\xc3\xa9", "d"},
     "bad --join: printable ASCII only, no blanks (percent-encode the rest)"},
    {"a link of 65 bytes",
     {"--pdf", "s.pdf", "--join", "http://h/" + std::string(56, 'a'), "d"},
     "bad --join 'http://h/" + std::string(56, 'a') +
         "': at most 64 bytes, for a code that a phone reads on the card"},
    {"an option twice", {"--kind", "75", "--kind", "80", "d"}, "--kind given twice"},
    {"an option without its value", {"d", "--count"}, "--count needs a K"},
    {"an unknown option", {"--colour", "d"}, "unknown option '--colour'"},
    {"an unknown short option", {"-k", "75", "d"}, "unknown option '-k'"},
};

// Each row's name labels its test instance.
INSTANTIATE_TEST_SUITE_P(Table, MakeUsageTest, ::testing::ValuesIn(kUsageCases),
                         testing::RowName());

}  // namespace
}  // namespace tallumo
