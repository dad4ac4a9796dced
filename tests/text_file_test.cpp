#include "platform/runtime/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/io_error.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using namespace std::string_literals;

std::vector<std::string> ReadAllLines(const std::string& path) {
  TextFile file;
  file.Reset(path);
  std::vector<std::string> lines;
  while (!file.Eof()) lines.push_back(file.ReadLine());
  file.Close();
  return lines;
}

int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& error) {
    return error.Number();
  }
  return 0;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class LineRulesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRulesTest, SplitsLines) {
  TempDir dir;
  const std::string path = dir.File("lines.txt");
  WriteBytes(path, GetParam().bytes);
  EXPECT_EQ(ReadAllLines(path), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, LineRulesTest,
    ::testing::Values(
        LineCase{"Empty", "", {}},
        LineCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        LineCase{"CrAlone", "a\rb\r", {"a", "b"}},
        LineCase{"LfAloneStaysInTheLine", "a\nb\nc", {"a\nb\nc"}},
        LineCase{"CrSwallowsOneLfOnly", "a\r\n\nb", {"a", "\nb"}},
        LineCase{"NoFinalTerminator", "a\r\nb", {"a", "b"}},
        LineCase{"EmptyLines", "\r\n\r\n", {"", ""}},
        LineCase{"DataEndMidLine", "ab\x1A" "cd\r\nef", {"ab"}},
        LineCase{"DataEndAtLineStart", "ab\r\n\x1A\r\ncd", {"ab"}},
        LineCase{"ByteOrderMarkIsData", "\xEF\xBB\xBF|a|\r\n", {"\xEF\xBB\xBF|a|"}},
        LineCase{"HighBytesUntouched", "\x82\xA0\x00\xFF\r\n"s, {"\x82\xA0\x00\xFF"s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFileTest, ReadsLinesLongerThanTheBufferAndCrLfAcrossIt) {
  TempDir dir;
  const std::string path = dir.File("long.txt");
  // The CR is the last byte of the first buffer fill, its LF the first of the next.
  const std::string first(256 * 1024 - 1, 'x');
  const std::string second(600 * 1024, 'y');
  WriteBytes(path, first + "\r\n" + second + "\r\nz");
  const auto lines = ReadAllLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], second);
  EXPECT_EQ(lines[2], "z");
}

TEST(TextFileTest, WritesEveryLineWithCrLf) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  TextFile file;
  file.Rewrite(path);
  file.WriteLine("+");
  file.WriteLine("");
  file.WriteLine("|\x82\xA0|");
  file.Close();
  EXPECT_EQ(ReadBytes(path), "+\r\n\r\n|\x82\xA0|\r\n");
}

TEST(TextFileTest, ClosingWhatIsNotOpenIs103) {
  TextFile file;
  EXPECT_EQ(ErrorNumberOf([&] { file.Close(); }), 103);
  EXPECT_EQ(ErrorNumberOf([&] { file.Eof(); }), 103);
  EXPECT_EQ(ErrorNumberOf([&] { file.WriteLine("x"); }), 103);
}

TEST(TextFileTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TextFile file;
  EXPECT_EQ(ErrorNumberOf([&] { file.Reset(dir.Path().string()); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { file.Reset(fifo); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { file.Reset("/dev/zero"); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { file.Reset(dir.File("missing.txt")); }), 2);
  EXPECT_FALSE(file.IsOpen());
}

TEST(TextFileTest, RewriteRefusesReadOnlyFilesAndFolders) {
  TempDir dir;
  const std::string path = dir.File("locked.txt");
  WriteBytes(path, "old");
  ::chmod(path.c_str(), 0444);
  TextFile file;
  EXPECT_EQ(ErrorNumberOf([&] { file.Rewrite(path); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { file.Rewrite(dir.Path().string()); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { file.Rewrite(dir.File("no/such/dir.txt")); }), 2);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_FALSE(file.IsOpen());
}

// Keeps the old file and leaves nothing else in the folder.
void ExpectOnlyOldFile(const TempDir& dir, const std::string& path) {
  EXPECT_EQ(ReadBytes(path), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(TextFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.File("card.txt");
  WriteBytes(path, "old\r\n");
  // Past the file-size limit write() fails with EFBIG instead of a signal.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  TextFile file;
  int number = 0;
  try {
    file.Rewrite(path);
    for (int i = 0; i < 100000; ++i) file.WriteLine("|  1 |  2 |  3 |");
    file.Close();
  } catch (const IoError& error) {
    number = error.Number();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(number, EFBIG);
  EXPECT_NO_THROW(file.Close());  // tidies up; the failure was already reported
  EXPECT_FALSE(file.IsOpen());
  ExpectOnlyOldFile(dir, path);
}

TEST(TextFileTest, DiscardedOrAbandonedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("card.txt");
  WriteBytes(path, "old\r\n");
  {
    TextFile file;
    file.Rewrite(path);
    file.WriteLine("new");
    file.Discard();
    file.Close();
  }
  ExpectOnlyOldFile(dir, path);
  {
    TextFile file;
    file.Rewrite(path);
    file.WriteLine("new");
  }
  ExpectOnlyOldFile(dir, path);
}

TEST(TextFileTest, ReplacingKeepsPermissionsAndWritesThroughLinks) {
  TempDir dir;
  const std::string real = dir.File("real.txt");
  const std::string link = dir.File("link.txt");
  WriteBytes(real, "old\r\n");
  ::chmod(real.c_str(), 0640);
  std::filesystem::create_symlink("real.txt", link);
  TextFile file;
  file.Rewrite(link);
  file.WriteLine("new");
  file.Close();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new\r\n");
  struct stat info;
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace tallumo
