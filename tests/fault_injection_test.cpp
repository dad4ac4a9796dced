// Fails, one at a time, every occurrence of every system call that Read
// and Save make, with a disk error, a full disk and an interrupting signal,
// and checks what the user is left with each time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "card/card.h"
#include "card/card_file.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/system_calls.h"
#include "platform/runtime/text_file.h"
#include "tests/fault_tally.h"
#include "tests/numbered_card.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::NumberedCard;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr int kInjectedErrors[] = {EIO, ENOSPC, EINTR};

// 180 x 180 cells: more than one buffer of bytes to read and to write.
constexpr std::int32_t kCardSize = 180;

const Card& OldCard() {
  static const Card card = NumberedCard(3, 7);
  return card;
}

const Card& NewCard() {
  static const Card card = NumberedCard(kCardSize, 1);
  return card;
}

// The bytes Save writes for `card`.
std::string SavedBytes(const Card& card) {
  TempDir dir;
  TextFile file;
  RunThenClose(file, [&] { SaveCardText(file, dir.File("card.txt"), card); });
  return ReadBytes(dir.File("card.txt"));
}

struct Failure {
  bool failed = false;
  int number = 0;
  int system_error = 0;
};

template <typename Command>
Failure FailureOf(const Command& command) {
  try {
    command();
  } catch (const IoError& error) {
    return {true, error.Number(), error.SystemError()};
  }
  return {};
}

// Fails the `occurrence`-th call (from 1) with `error`, and notes whether
// the file was open at that moment. `standing` may refuse calls of its own
// on every occurrence, outside the count.
class OneFault {
 public:
  OneFault(int occurrence, int error, const TextFile& file, SystemCallFault standing = {})
      : occurrence_(occurrence), error_(error), file_(file), standing_(std::move(standing)) {}

  int operator()(SystemCall call) {
    if (standing_) {
      if (const int refused = standing_(call); refused != 0) return refused;
    }
    if (++calls_ != occurrence_) return 0;
    call_ = call;
    file_open_ = file_.IsOpen();
    return error_;
  }

  int Calls() const { return calls_; }
  bool Injected() const { return calls_ >= occurrence_; }
  SystemCall Call() const { return call_; }
  // What the user must be told: the system's error while the file is open;
  // a failed open leaves none, and the finishing close's 103 is shown.
  int ExpectedNumber() const {
    return file_open_ ? IoErrorNumberFromErrno(error_) : kIoFileNotOpen;
  }

 private:
  int occurrence_;
  int error_;
  const TextFile& file_;
  SystemCallFault standing_;
  int calls_ = 0;
  SystemCall call_ = SystemCall::kOpen;
  bool file_open_ = false;
};

using testing::FaultTally;

std::string Describe(const OneFault& fault, int error, int occurrence) {
  return std::string(SystemCallName(fault.Call())) + " #" + std::to_string(occurrence) +
         " with errno " + std::to_string(error);
}

TEST(FaultInjectionTest, ReadKeepsTheOldCardOrGivesTheNewOneWhole) {
  TempDir dir;
  const std::string path = dir.File("card.txt");
  WriteBytes(path, SavedBytes(NewCard()));
  FaultTally tally;
  for (const int error : kInjectedErrors) {
    for (int occurrence = 1;; ++occurrence) {
      Card card = OldCard();
      TextFile file;
      OneFault fault(occurrence, error, file);
      Failure failure;
      {
        ScopedSystemCallFault scope(std::ref(fault));
        failure = FailureOf([&] {
          RunThenClose(file, [&] { LoadCardLines(file, path, card, [](std::int32_t) {}); });
        });
      }
      if (!fault.Injected()) break;
      const std::string where = Describe(fault, error, occurrence);
      if (!failure.failed) {
        EXPECT_EQ(card, NewCard()) << where;
        tally.Count(error == EINTR ? "retried, new card whole" : "ignored, new card whole");
        continue;
      }
      EXPECT_NE(error, EINTR) << where << ": an interrupted call is made again";
      EXPECT_EQ(card, OldCard()) << where;
      EXPECT_EQ(failure.number, fault.ExpectedNumber()) << where;
      if (failure.number != kIoFileNotOpen) {
        EXPECT_EQ(failure.system_error, error) << where;
      }
      tally.Count("error " + std::to_string(failure.number) + ", old card kept");
    }
  }
  tally.Print("Read");
  // Open, fstat, the read of the bytes, the read that finds their end and
  // the close, each failed with every error in turn.
  EXPECT_EQ(tally.tried, 5 * static_cast<int>(std::size(kInjectedErrors)));
}

// Where Save writes, and what the folder must hold afterwards.
struct SaveCase {
  const char* name;
  bool old_file;  // the target exists before the save
  bool through_link;
  bool unnamed_files;  // the file system has O_TMPFILE
};

class SaveFaultTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveFaultTest, KeepsTheOldFileOrPutsTheNewOneWhole) {
  const SaveCase& test = GetParam();
  const std::string old_bytes = SavedBytes(OldCard());
  const std::string new_bytes = SavedBytes(NewCard());
  const SystemCallFault no_unnamed_files = [](SystemCall call) {
    return call == SystemCall::kOpenUnnamed ? EOPNOTSUPP : 0;
  };
  FaultTally tally;
  for (const int error : kInjectedErrors) {
    for (int occurrence = 1;; ++occurrence) {
      TempDir dir;
      const std::string real = dir.File("card.txt");
      const std::string target = test.through_link ? dir.File("link.txt") : real;
      if (test.old_file) WriteBytes(real, old_bytes);
      if (test.through_link) std::filesystem::create_symlink("card.txt", target);
      std::vector<std::string> names = {"card.txt"};
      if (test.through_link) names.emplace_back("link.txt");

      TextFile file;
      OneFault fault(occurrence, error, file,
                     test.unnamed_files ? SystemCallFault{} : no_unnamed_files);
      Failure failure;
      {
        ScopedSystemCallFault scope(std::ref(fault));
        failure =
            FailureOf([&] { RunThenClose(file, [&] { SaveCardText(file, target, NewCard()); }); });
      }
      if (!fault.Injected()) break;
      const std::string where = Describe(fault, error, occurrence);

      // Never a temporary left, and a link stays a link.
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        left.push_back(entry.path().filename().string());
      }
      std::sort(left.begin(), left.end());
      const bool made = std::filesystem::exists(real);
      if (!made) names.erase(names.begin());
      EXPECT_EQ(left, names) << where;
      if (test.through_link) {
        EXPECT_TRUE(std::filesystem::is_symlink(target)) << where;
      }
      const std::string bytes = made ? ReadBytes(real) : "";
      const bool kept_old = test.old_file ? bytes == old_bytes : !made;
      const bool new_whole = bytes == new_bytes;

      if (!failure.failed) {
        EXPECT_TRUE(new_whole) << where;
        tally.Count(error == EINTR ? "retried, new file whole" : "ignored, new file whole");
        continue;
      }
      EXPECT_NE(error, EINTR) << where << ": an interrupted call is made again";
      EXPECT_TRUE(kept_old || new_whole) << where;
      EXPECT_EQ(failure.number, fault.ExpectedNumber()) << where;
      if (failure.number != kIoFileNotOpen) {
        EXPECT_EQ(failure.system_error, error) << where;
      }
      tally.Count("error " + std::to_string(failure.number) +
                  (kept_old ? ", old file kept" : ", new file whole"));
    }
  }
  tally.Print(std::string("Save ") + test.name);
  EXPECT_GT(tally.tried, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveFaultTest,
    ::testing::Values(SaveCase{"ReplacingAFile", true, false, true},
                      SaveCase{"MakingANewFile", false, false, true},
                      SaveCase{"ThroughALink", true, true, true},
                      SaveCase{"ReplacingWithANamedTemporary", true, false, false},
                      SaveCase{"MakingWithANamedTemporary", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallumo
