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

// The one table from errno to the run time's numbers. The conditions that
// the run time names keep its numbers. An errno whose value is one of the
// run time's own numbers (2-5, 100-106) but means something else goes to
// 1000 + errno, so that its box never shows another condition's text.
// Every errno not listed is its own number.
constexpr std::pair<int, int> kErrnoNumbers[] = {
    // File not found, bad file name, too many open files, access denied.
    {ENOENT, 2},
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EROFS, 5},
    {EISDIR, 5},
    // Disk full.
    {ENOSPC, 101},
    {EDQUOT, 101},
    // Values that would read as the run time's own numbers.
    {ESRCH, 1000 + ESRCH},
    {EINTR, 1000 + EINTR},
    {EIO, 1000 + EIO},
    {ENETDOWN, 1000 + ENETDOWN},
    {ENETUNREACH, 1000 + ENETUNREACH},
    {ENETRESET, 1000 + ENETRESET},
    {ECONNABORTED, 1000 + ECONNABORTED},
    {ECONNRESET, 1000 + ECONNRESET},
    {ENOBUFS, 1000 + ENOBUFS},
    {EISCONN, 1000 + EISCONN},
};

}  // namespace

IoError::IoError(int number, int system_error)
    : std::runtime_error(IoErrorMessage(number)), number_(number), system_error_(system_error) {}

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

void ThrowIoErrorFromErrno(int error) { throw IoError(IoErrorNumberFromErrno(error), error); }

}  // namespace tallumo
