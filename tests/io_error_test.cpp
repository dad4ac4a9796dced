#include "platform/runtime/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tallumo {
namespace {

struct MessageCase {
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
    ::testing::Values(MessageCase{2, "ファイルが見つかりません"},
                      MessageCase{3, "不正なファイル名です"},
                      MessageCase{4, "オープンしたファイルが多すぎます"},
                      MessageCase{5, "ファイルへのアクセスが拒否されました"},
                      MessageCase{100, "ファイルの末尾以降を読み込みました"},
                      MessageCase{101, "ディスクがいっぱいです"},
                      MessageCase{106, "入力値が数値ではありません"},
                      MessageCase{103, "I/O エラー (103)"},
                      MessageCase{27, "I/O エラー (27)"},
                      MessageCase{-1, "I/O エラー (-1)"}));

TEST(IoErrorNumberTest, MapsSharedMeaningsAndKeepsTheRest) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},
      {ENFILE, 4}, {EACCES, 5},  {EPERM, 5},        {EROFS, 5},
      {EISDIR, 5}, {ENOSPC, 101}, {EDQUOT, 101},    {EIO, EIO},
      {EFBIG, EFBIG}, {ENOMEM, ENOMEM},
  };
  for (const auto& [error, number] : cases) {
    EXPECT_EQ(IoErrorNumberFromErrno(error), number) << "errno " << error;
  }
}

}  // namespace
}  // namespace tallumo
