// Ends a child process in the middle of saving a large card, and checks
// that the target is always the old file or the new one, whole, and that
// nothing else is left in its folder. The signal comes either from outside
// at a random moment, or from the child itself just before each of the
// save's system calls in turn.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// For signals at random moments: 1,000 x 1,000 cells make a 10 MB file.
const int kLargeCardSize = FromEnvironment("TALLUMO_CRASH_CARD_SIZE", 1000);
// For a signal before each call: 150 kB, written in one go.
constexpr int kSmallCardSize = 120;

void SaveCard(const std::string& path, int size, int first) {
  TextFile file;
  const Card card = NumberedCard(size, first);
  RunThenClose(file, [&] { SaveCardText(file, path, card); });
}

std::string SavedBytes(int size, int first) {
  TempDir dir;
  SaveCard(dir.File("card.txt"), size, first);
  return ReadBytes(dir.File("card.txt"));
}

struct Child {
  pid_t pid = -1;
  int output = -1;
};

// Starts a child saving card `first` of `size` to `target`; with
// `signal_call`, it raises `signal_number` before that system call.
Child StartSaving(const std::string& target, int size, int first, bool named, int signal_call = 0,
                  int signal_number = 0) {
  std::vector<std::string> args = {TALLUMO_SAVE_CHILD, target, std::to_string(size),
                                   std::to_string(first)};
  if (named) args.emplace_back("--named");
  if (signal_call > 0) {
    args.insert(args.end(),
                {"--signal-at-call", std::to_string(signal_call), std::to_string(signal_number)});
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// The child's next line of output, without its newline.
std::string NextLine(const Child& child) {
  std::string line;
  char byte;
  while (line.size() < 64 && ::read(child.output, &byte, 1) == 1) {
    if (byte == '\n') return line;
    line += byte;
  }
  return line;
}

struct Ending {
  int status = 0;
  std::string said;  // what the child wrote after "saving"
};

Ending WaitForEnd(Child& child) {
  Ending ending;
  ending.said = NextLine(child);
  ::waitpid(child.pid, &ending.status, 0);
  ::close(child.output);
  child = {};
  return ending;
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
  bool named;        // the save goes through a named temporary
  int timed_rounds;  // 0: one round at each system call instead
};

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, LeavesTheOldFileOrTheNewOneAndNothingElse) {
  const CrashCase& test = GetParam();
  const bool timed = test.timed_rounds > 0;
  const int size = timed ? kLargeCardSize : kSmallCardSize;
  const std::string bytes[2] = {SavedBytes(size, 1), SavedBytes(size, 2)};
  TempDir dir;
  const std::string target = dir.File("card.txt");
  int current = 0;  // which of the two cards the target holds
  WriteBytes(target, bytes[current]);

  // One whole save: how long it takes, and how many calls it makes.
  Child child = StartSaving(target, size, 2, test.named);
  ASSERT_EQ(NextLine(child), "saving");
  const auto start = Clock::now();
  const Ending whole = WaitForEnd(child);
  const auto save_time = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0);
  ASSERT_EQ(ReadBytes(target), bytes[1]);
  current = 1;
  const int calls = std::atoi(whole.said.c_str() + std::strlen("calls "));
  ASSERT_GT(calls, 5) << whole.said;

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::int64_t longest_us =
      std::chrono::duration_cast<std::chrono::microseconds>(save_time).count();
  const int rounds = !timed ? calls
                     : test.signal_number == SIGKILL
                         ? FromEnvironment("TALLUMO_CRASH_ROUNDS", test.timed_rounds)
                         : test.timed_rounds;
  int ended_mid_save = 0;
  int kept_old = 0;
  int left_for_the_next_save = 0;
  // On a loaded machine a timed round's signal may come after its save
  // every time: the rounds go on, aimed earlier, until one lands mid-save.
  const auto more_rounds = [&](int round) {
    return round < rounds || (timed && ended_mid_save == 0 && round < 10 * rounds);
  };
  int round = 0;
  for (; more_rounds(round); ++round) {
    const int other = 1 - current;
    child = timed ? StartSaving(target, size, other + 1, test.named)
                  : StartSaving(target, size, other + 1, test.named, round + 1, test.signal_number);
    ASSERT_EQ(NextLine(child), "saving");
    if (timed) {
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, longest_us)(random)));
      ::kill(child.pid, test.signal_number);
    }
    const Ending ending = WaitForEnd(child);
    const std::string where = "round " + std::to_string(round) + ", seed " + std::to_string(seed);
    if (WIFSIGNALED(ending.status)) {
      EXPECT_EQ(WTERMSIG(ending.status), test.signal_number) << where;
      ++ended_mid_save;
    } else {
      EXPECT_TRUE(timed) << where << ": the signal came before a call";
      EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0) << where;
      // Saves run faster than the first: aim the signals earlier.
      longest_us = longest_us * 4 / 5;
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
      SaveCard(target, size, current + 1);
      EXPECT_EQ(ReadBytes(target), bytes[current]) << where;
    }
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"card.txt"}) << where;
  }
  std::cout << "[ crash    ] " << test.name << ": " << round << " rounds of "
            << strsignal(test.signal_number)
            << (timed ? " at random moments" : ", one before each call") << " of a "
            << bytes[0].size() / 1000 << " kB save of " << calls << " calls; " << ended_mid_save
            << " ended mid-save; old file kept " << kept_old << ", new file " << round - kept_old
            << "; a temporary left for the next save " << left_for_the_next_save;
  if (timed) std::cout << "; seed " << seed;
  std::cout << std::endl;
  EXPECT_GT(ended_mid_save, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashTest,
    ::testing::Values(CrashCase{"Killed", SIGKILL, false, 50},
                      CrashCase{"KilledBeforeEachCall", SIGKILL, false, 0},
                      CrashCase{"KilledWithANamedTemporaryBeforeEachCall", SIGKILL, true, 0},
                      CrashCase{"Terminated", SIGTERM, false, 10},
                      CrashCase{"TerminatedBeforeEachCall", SIGTERM, false, 0},
                      CrashCase{"TerminatedWithANamedTemporary", SIGTERM, true, 0},
                      CrashCase{"InterruptedWithANamedTemporary", SIGINT, true, 0},
                      CrashCase{"HungUpWithANamedTemporary", SIGHUP, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallumo
