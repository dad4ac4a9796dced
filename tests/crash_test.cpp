// Ends a child process in the middle of saving a large card, at random
// moments, and checks that the target is always the old file or the new one,
// whole, and that nothing else is left in its folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "card/card_file.h"
#include "platform/runtime/text_file.h"
#include "tests/numbered_card.h"
#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::NumberedCard;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Clock = std::chrono::steady_clock;

int FromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

// 1,000 x 1,000 cells make a 10 MB file.
const int kCardSize = FromEnvironment("TALLUMO_CRASH_CARD_SIZE", 1000);

std::string SavedBytes(int first) {
  TempDir dir;
  TextFile file;
  const Card card = NumberedCard(kCardSize, first);
  RunThenClose(file, [&] { SaveCardText(file, dir.File("card.txt"), card); });
  return ReadBytes(dir.File("card.txt"));
}

struct Child {
  pid_t pid = -1;
  int output = -1;
};

Child StartSaving(const std::string& target, int first, bool named) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const std::string size = std::to_string(kCardSize);
  const std::string first_text = std::to_string(first);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl(TALLUMO_SAVE_CHILD, TALLUMO_SAVE_CHILD, target.c_str(), size.c_str(),
            first_text.c_str(), named ? "--named" : nullptr,
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Waits until the child says it starts saving.
bool WaitUntilSaving(const Child& child) {
  std::string said;
  char byte;
  while (said.size() < 16 && ::read(child.output, &byte, 1) == 1) {
    if (byte == '\n') return said == "saving";
    said += byte;
  }
  return false;
}

int WaitForEnd(Child& child) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  ::close(child.output);
  child = {};
  return status;
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct CrashCase {
  const char* name;
  int signal_number;
  bool named;  // the save goes through a named temporary
  int rounds;
};

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, LeavesTheOldFileOrTheNewOneAndNothingElse) {
  const CrashCase& test = GetParam();
  const std::string bytes[2] = {SavedBytes(1), SavedBytes(2)};
  TempDir dir;
  const std::string target = dir.File("card.txt");
  int current = 0;  // which of the two cards the target holds
  WriteBytes(target, bytes[current]);

  // How long one save takes, to spread the signals over it.
  Child child = StartSaving(target, 2, test.named);
  ASSERT_TRUE(WaitUntilSaving(child));
  const auto start = Clock::now();
  const int calibration = WaitForEnd(child);
  const auto save_time = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(calibration) && WEXITSTATUS(calibration) == 0);
  ASSERT_EQ(ReadBytes(target), bytes[1]);
  current = 1;

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(
      save_time * 11 / 10);
  std::uniform_int_distribution<std::int64_t> delay(0, longest.count());
  const int rounds = test.signal_number == SIGKILL
                         ? FromEnvironment("TALLUMO_CRASH_ROUNDS", test.rounds)
                         : test.rounds;
  int ended_mid_save = 0;
  int kept_old = 0;
  int left_for_the_next_save = 0;
  for (int round = 0; round < rounds; ++round) {
    const int other = 1 - current;
    child = StartSaving(target, other + 1, test.named);
    ASSERT_TRUE(WaitUntilSaving(child));
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child.pid, test.signal_number);
    const int status = WaitForEnd(child);
    const std::string where = "round " + std::to_string(round) + ", seed " +
                              std::to_string(seed);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), test.signal_number) << where;
      ++ended_mid_save;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
    }
    const std::string now = ReadBytes(target);
    if (now == bytes[current]) {
      ++kept_old;
    } else {
      ASSERT_EQ(now.size(), bytes[other].size()) << where;
      ASSERT_TRUE(now == bytes[other]) << where << ": a torn file";
      current = other;
    }
    if (FilesIn(dir.Path()).size() > 1) {
      // Killed between naming its file and the rename: the next save in the
      // folder must take the leftover away. A save of the same card leaves
      // the target's bytes as they are.
      EXPECT_EQ(test.signal_number, SIGKILL) << where << ": a handled signal";
      ++left_for_the_next_save;
      TextFile file;
      const Card same = NumberedCard(kCardSize, current + 1);
      RunThenClose(file, [&] { SaveCardText(file, target, same); });
      EXPECT_EQ(ReadBytes(target), bytes[current]) << where;
    }
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"card.txt"}) << where;
  }
  std::cout << "[ crash    ] " << test.name << ": " << rounds << " rounds of "
            << strsignal(test.signal_number) << " within "
            << longest.count() / 1000 << " ms of a "
            << bytes[0].size() / 1000000 << " MB save; " << ended_mid_save
            << " ended mid-save; old file kept " << kept_old << ", new file "
            << rounds - kept_old << "; a temporary left for the next save "
            << left_for_the_next_save << "; seed " << seed << std::endl;
  EXPECT_GT(ended_mid_save, rounds / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashTest,
    ::testing::Values(CrashCase{"Killed", SIGKILL, false, 50},
                      CrashCase{"Terminated", SIGTERM, false, 10},
                      CrashCase{"TerminatedWithANamedTemporary", SIGTERM, true, 10},
                      CrashCase{"InterruptedWithANamedTemporary", SIGINT, true, 10},
                      CrashCase{"HungUpWithANamedTemporary", SIGHUP, true, 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallumo
