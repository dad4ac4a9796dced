/*
 * Runs each case in a forked child, so that handlers, raised signals and lowered file-size limits
 * never reach the test runner. After SetUpProcessSignals, a held temporary must be removed on
 * SIGTERM, SIGINT or SIGHUP, with the process still ending by that signal and a released name left
 * alone. A signal ignored beforehand stays ignored, and a write past RLIMIT_FSIZE fails with
 * EFBIG.
 */
#include "platform/runtime/process_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Runs `body` in a child process and gives its wait status.
int StatusOfChild(const std::function<int()>& body) {
  // The child leaves through _exit with the body's result, so the forked copy never returns into
  // gtest.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

class RemovingSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(RemovingSignalTest, RemovesTheHeldTemporaryThenEndsTheProgram) {
  TempDir dir;
  WriteBytes(dir.File(".tallumo-temporary"), "part of a save");
  WriteBytes(dir.File("card.txt"), "old");
  const int status = StatusOfChild([&] {
    SetUpProcessSignals();
    const int dir_fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    TemporaryRemovedOnSignal temporary;
    temporary.Hold(dir_fd, ".tallumo-temporary");
    ::raise(GetParam());
    return 0;  // not reached
  });
  // The child must end by the very signal raised, not by a normal exit, and only the held name may
  // be gone.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_FALSE(std::filesystem::exists(dir.File(".tallumo-temporary")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("card.txt")));
}

INSTANTIATE_TEST_SUITE_P(Signals, RemovingSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ProcessSignalsTest, AReleasedTemporaryIsLeftAlone) {
  TempDir dir;
  WriteBytes(dir.File("card.txt"), "new");
  const int status = StatusOfChild([&] {
    SetUpProcessSignals();
    const int dir_fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    TemporaryRemovedOnSignal temporary;
    temporary.Hold(dir_fd, "card.txt");
    temporary.Release();  // renamed into place
    ::raise(SIGTERM);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::exists(dir.File("card.txt")));
}

TEST(ProcessSignalsTest, ASignalStartedIgnoredStaysIgnored) {
  const int status = StatusOfChild([] {
    // With SIGHUP ignored before setup, the raise does nothing and the child reaches its return of
    // 7.
    std::signal(SIGHUP, SIG_IGN);  // as under nohup
    SetUpProcessSignals();
    ::raise(SIGHUP);
    return 7;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ProcessSignalsTest, AWritePastTheFileSizeLimitFailsInsteadOfKilling) {
  TempDir dir;
  const std::string path = dir.File("big.txt");
  const int status = StatusOfChild([&] {
    SetUpProcessSignals();
    // The limit is read first, so only the soft limit changes, to 10 bytes. The first 10-byte
    // write fits exactly, and the second must fail with EFBIG. Results 1 and 2 tell which step
    // went wrong.
    rlimit limit{10, RLIM_INFINITY};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 10;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    const char bytes[20] = {};
    if (::write(fd, bytes, 10) != 10) return 1;
    return ::write(fd, bytes, 10) < 0 && errno == EFBIG ? 0 : 2;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tallumo
