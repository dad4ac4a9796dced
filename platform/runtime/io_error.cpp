#include "platform/runtime/io_error.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace tallumo {
namespace {

struct NumberedText {
  int number;
  const char* text;
};

constexpr NumberedText kMessages[] = {
    {2, "ファイルが見つかりません"},
    {3, "不正なファイル名です"},
    {4, "オープンしたファイルが多すぎます"},
    {5, "ファイルへのアクセスが拒否されました"},
    {100, "ファイルの末尾以降を読み込みました"},
    {101, "ディスクがいっぱいです"},
    {106, "入力値が数値ではありません"},
};

constexpr std::pair<int, int> kErrnoNumbers[] = {
    {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},
    {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},        {EROFS, 5},
    {EISDIR, 5},  {ENOSPC, 101}, {EDQUOT, 101},
};

}  // namespace

IoError::IoError(int number, int system_error)
    : std::runtime_error(IoErrorMessage(number)),
      number_(number),
      system_error_(system_error) {}

std::string IoErrorMessage(int number) {
  for (const auto& [known, text] : kMessages) {
    if (known == number) return text;
  }
  char text[64];
  std::snprintf(text, sizeof text, "I/O エラー (%d)", number);
  return text;
}

int IoErrorNumberFromErrno(int error) {
  for (const auto& [errno_value, number] : kErrnoNumbers) {
    if (errno_value == error) return number;
  }
  return error;
}

void ThrowIoErrorFromErrno(int error) {
  throw IoError(IoErrorNumberFromErrno(error), error);
}

}  // namespace tallumo
