#include "platform/runtime/io_error.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/system_calls.h"
#include "platform/runtime/text_file.h"
#include "tests/scoped_limit.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::ScopedFileSizeLimit;
using testing::ScopedResourceLimit;
using testing::TempDir;
using testing::WriteBytes;

struct MessageCase {
  const char* name;
  int number;
  const char* message;
};

class IoErrorMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(IoErrorMessageTest, GivesTheRunTimeText) {
  EXPECT_EQ(IoErrorMessage(GetParam().number), GetParam().message);
  EXPECT_EQ(IoError(GetParam().number).what(), std::string(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, IoErrorMessageTest,
    ::testing::Values(MessageCase{"FileNotFound", 2, "ファイルが見つかりません"},
                      MessageCase{"BadFileName", 3, "不正なファイル名です"},
                      MessageCase{"TooManyOpenFiles", 4, "オープンしたファイルが多すぎます"},
                      MessageCase{"AccessDenied", 5, "ファイルへのアクセスが拒否されました"},
                      MessageCase{"ReadPastEnd", 100, "ファイルの末尾以降を読み込みました"},
                      MessageCase{"DiskFull", 101, "ディスクがいっぱいです"},
                      MessageCase{"NotANumber", 106, "入力値が数値ではありません"},
                      MessageCase{"FileNotOpen", 103, "I/O エラー (103)"},
                      MessageCase{"FileTooLarge", 27, "I/O エラー (27)"},
                      MessageCase{"Negative", -1, "I/O エラー (-1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure met for real, and the number and errno it must carry.
struct FailureCase {
  const char* name;
  std::function<void(TextFile&, const TempDir&)> fail;
  int number;
  int system_error;
};

class IoErrorNumberTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(IoErrorNumberTest, CarriesTheNumberAndTheErrno) {
  TempDir dir;
  TextFile file;
  try {
    GetParam().fail(file, dir);
    FAIL() << "no failure";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Number(), GetParam().number);
    EXPECT_EQ(error.SystemError(), GetParam().system_error);
    EXPECT_EQ(error.what(), IoErrorMessage(GetParam().number));
  }
}

void ReadFile(TextFile& file, const std::string& path) {
  file.OpenForReading(path);
  file.ReadAll(std::uint64_t{1} << 30);
}

void WriteFile(TextFile& file, const std::string& path, int lines) {
  file.BeginWriting(path);
  for (int i = 0; i < lines; ++i) file.WriteLine("|  1 |  2 |  3 |");
  file.Close();
}

// Fails every call of kind `call` with `error` while `action` runs.
void WithFault(SystemCall call, int error, const std::function<void()>& action) {
  ScopedSystemCallFault fault([=](SystemCall made) { return made == call ? error : 0; });
  action();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, IoErrorNumberTest,
    ::testing::Values(FailureCase{"MissingFile",
                                  [](TextFile& file, const TempDir& dir) {
                                    file.OpenForReading(dir.File("missing.txt"));
                                  },
                                  2, ENOENT},
                      FailureCase{"MissingFolder",
                                  [](TextFile& file, const TempDir& dir) {
                                    file.BeginWriting(dir.File("missing/card.txt"));
                                  },
                                  2, ENOENT},
                      FailureCase{"FileTakenForAFolder",
                                  [](TextFile& file, const TempDir& dir) {
                                    WriteBytes(dir.File("card.txt"), "");
                                    file.OpenForReading(dir.File("card.txt/card.txt"));
                                  },
                                  3, ENOTDIR},
                      FailureCase{"NameTooLong",
                                  [](TextFile& file, const TempDir& dir) {
                                    file.OpenForReading(dir.File(std::string(256, 'n')));
                                  },
                                  3, ENAMETOOLONG},
                      FailureCase{"TooManyOpenFiles",
                                  [](TextFile& file, const TempDir& dir) {
                                    WriteBytes(dir.File("card.txt"), "");
                                    // UBSan checks a thrown object's type with the help
                                    // of a pipe; one IoError made now lets it remember.
                                    const IoError remembered(4);
                                    ScopedResourceLimit no_more_files(RLIMIT_NOFILE, 0);
                                    file.OpenForReading(dir.File("card.txt"));
                                  },
                                  4, EMFILE},
                      FailureCase{"FolderOpenedForReading",
                                  [](TextFile& file, const TempDir& dir) {
                                    file.OpenForReading(dir.Path().string());
                                  },
                                  5, EACCES},
                      FailureCase{"ReadOnlyFileOpenedForWriting",
                                  [](TextFile& file, const TempDir& dir) {
                                    WriteBytes(dir.File("card.txt"), "old");
                                    ::chmod(dir.File("card.txt").c_str(), 0444);
                                    file.BeginWriting(dir.File("card.txt"));
                                  },
                                  5, EACCES},
                      FailureCase{"FileSizeLimit",
                                  [](TextFile& file, const TempDir& dir) {
                                    ScopedFileSizeLimit limit(1000);
                                    WriteFile(file, dir.File("card.txt"), 1000);
                                  },
                                  EFBIG, EFBIG},
                      FailureCase{"DiskFull",
                                  [](TextFile& file, const TempDir& dir) {
                                    WithFault(SystemCall::kWrite, ENOSPC,
                                              [&] { WriteFile(file, dir.File("card.txt"), 1); });
                                  },
                                  101, ENOSPC},
                      // On Linux EIO is 5, which is the run time's access denied.
                      FailureCase{"DiskErrorOnFsync",
                                  [](TextFile& file, const TempDir& dir) {
                                    WithFault(SystemCall::kFsync, EIO,
                                              [&] { WriteFile(file, dir.File("card.txt"), 1); });
                                  },
                                  1000 + EIO, EIO},
                      FailureCase{"DiskErrorOnRead",
                                  [](TextFile& file, const TempDir& dir) {
                                    WriteBytes(dir.File("card.txt"), "| 1 |\r\n");
                                    WithFault(SystemCall::kRead, EIO,
                                              [&] { ReadFile(file, dir.File("card.txt")); });
                                  },
                                  1000 + EIO, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// Linux errno values stay well below this.
constexpr int kLargestErrno = 255;
// The numbers whose texts name a condition of their own.
const std::set<int> kNamedConditions = {2, 3, 4, 5, 101};

// EINTR is 4 (too many open files), EIO 5 (access denied), ECONNABORTED
// 103 (file not open): none of them may show another condition's text.
TEST(IoErrorNumberTest, NoErrnoReadsAsTheRunTimesOwnNumber) {
  for (int error = 1; error <= kLargestErrno; ++error) {
    const int number = IoErrorNumberFromErrno(error);
    const bool own_value = (2 <= number && number <= 5) || (100 <= number && number <= 106);
    if (own_value && number == error) {
      EXPECT_EQ(error, ENOENT) << "errno " << error << " kept as " << number;
    }
    EXPECT_NE(number, 100) << "errno " << error;
    EXPECT_NE(number, 103) << "errno " << error;
    EXPECT_NE(number, 106) << "errno " << error;
  }
}

TEST(IoErrorNumberTest, OnlyNamedConditionsShareANumber) {
  std::map<int, std::vector<int>> errnos_of;
  for (int error = 1; error <= kLargestErrno; ++error) {
    errnos_of[IoErrorNumberFromErrno(error)].push_back(error);
  }
  for (const auto& [number, errnos] : errnos_of) {
    if (errnos.size() > 1) {
      EXPECT_TRUE(kNamedConditions.count(number)) << "number " << number;
    }
  }
}

}  // namespace
}  // namespace tallumo
