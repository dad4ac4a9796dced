// The room's least privilege, as tallumo-room enters it: each case restricts
// a forked child, Landlock and the seccomp fallback alike, and looks at what
// the room still can do (save its tokens) and what it no longer can.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "platform/runtime/io_error.h"
#include "platform/runtime/text_file.h"
#include "room/core/token_register.h"
#include "room/least_privilege.h"
#include "tests/in_child.h"
#include "tests/sandbox_mechanisms.h"
#include "tests/temp_dir.h"

namespace tallumo {

namespace room {
namespace {

using testing::TempDir;

using testing::InChild;

// The line of /proc/self/status that starts with `field`, or empty.
std::string StatusLine(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return line;
  }
  return {};
}

// 0 when the open for writing worked (and the file is closed again), else errno.
int OpenedForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// 0 when a TCP socket on 127.0.0.1 did `what` to `port`, else errno.
int Tcp(bool connect, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto* name = reinterpret_cast<const sockaddr*>(&address);
  const int done = connect ? ::connect(fd, name, sizeof address) : ::bind(fd, name, sizeof address);
  const int outcome = done == 0 ? 0 : errno;
  ::close(fd);
  return outcome;
}

class RoomSandboxTest : public ::testing::TestWithParam<SandboxMechanism> {
 protected:
  void SetUp() override {
    if (GetParam() == SandboxMechanism::kLandlock && RunningLandlockAbi() == 0) {
      GTEST_SKIP() << "this kernel has no Landlock (ENOSYS or disabled at boot)";
    }
  }
  bool SkipLandlock() const { return GetParam() == SandboxMechanism::kSeccomp; }

  TempDir dir_;
  const std::string state_ = dir_.File("state");
  const std::string elsewhere_ = dir_.Path().string();
};

TEST_P(RoomSandboxTest, TheRoomSavesItsTokensAndWritesNothingElse) {
  const std::string found = InChild([&](int) -> std::string {
    TokenRegister tokens(state_);
    const SandboxResult result = EnterSandbox(tokens.FolderFd(), state_, 8085, SkipLandlock());
    std::string wrong;
    if (result.mechanism != GetParam()) return "took effect: " + DescribeSandbox(result) + "\n";
    if (StatusLine("NoNewPrivs:") != "NoNewPrivs:\t1") wrong += "no_new_privs not set\n";
    if (GetParam() == SandboxMechanism::kSeccomp && StatusLine("Seccomp:") != "Seccomp:\t2") {
      wrong += "no seccomp filter: " + StatusLine("Seccomp:") + "\n";
    }
    // Its own saves work: a file made, then replaced.
    for (int i = 0; i < 3; ++i) tokens.Issue("c" + std::to_string(i));
    // Nothing else is written: not beside the state folder, not by a save.
    if (const int error = OpenedForWriting(elsewhere_ + "/elsewhere"); error != EACCES) {
      wrong += std::string("open elsewhere: ") + std::strerror(error) + "\n";
    }
    try {
      TextFile file;
      file.BeginWriting(elsewhere_ + "/saved");
      file.WriteLine("x");
      file.Close();
      wrong += "a save elsewhere worked\n";
    } catch (const IoError&) {
      // Refused, as it should be.
    }
    return wrong;
  });
  EXPECT_EQ(found, "");
  EXPECT_FALSE(std::filesystem::exists(elsewhere_ + "/elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere_ + "/saved"));
  // What the sandboxed room saved is all there, as a room started again reads it.
  EXPECT_EQ(TokenRegister(state_).Count(), 3U);
}

TEST(RoomTcpTest, BindsOnlyTheRoomsPortAndConnectsNowhere) {
  if (RunningLandlockAbi() < 4) {
    GTEST_SKIP() << "TCP rights need Landlock ABI 4 (seccomp cannot read addresses)";
  }
  TempDir dir;
  const std::string state = dir.File("state");
  // A port of our own, free now, for the room; another stands for any other.
  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::uint16_t open_port = ntohs(address.sin_port);

  const std::string found = InChild([&](int) -> std::string {
    TokenRegister tokens(state);
    const SandboxResult result = EnterSandbox(tokens.FolderFd(), state, open_port);
    if (!result.tcp_restricted) return "TCP not restricted: " + DescribeSandbox(result) + "\n";
    std::string wrong;
    // A connect even to a port that listens, and a bind of any other port.
    if (const int error = Tcp(true, open_port); error != EACCES) {
      wrong += std::string("connect: ") + std::strerror(error) + "\n";
    }
    if (const int error = Tcp(false, static_cast<std::uint16_t>(open_port + 1)); error != EACCES) {
      wrong += std::string("bind of another port: ") + std::strerror(error) + "\n";
    }
    return wrong;
  });
  ::close(listening);
  EXPECT_EQ(found, "");
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, RoomSandboxTest,
                         ::testing::Values(SandboxMechanism::kLandlock, SandboxMechanism::kSeccomp),
                         testing::MechanismName);

// The descriptors /proc/self/fd lists, but the one listing it.
std::set<int> OpenDescriptors() {
  std::set<int> open;
  DIR* const dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return open;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::stoi(entry->d_name);
    if (fd != ::dirfd(dir)) open.insert(fd);
  }
  ::closedir(dir);
  return open;
}

TEST(RoomDescriptorsTest, OnlyTheStandardStreamsAndTheLinkAreKept) {
  TempDir dir;
  const std::string found = InChild([&](int link_fd) -> std::string {
    // What a careless caller leaves open: files, a pipe, a socket, a
    // descriptor far above the others.
    const int file = ::open(dir.File("leaked").c_str(), O_WRONLY | O_CREAT, 0600);
    int pipe_fds[2];
    if (file < 0 || ::pipe(pipe_fds) != 0) return "could not open what leaks\n";
    const int high = ::dup2(file, 900);
    const int below = ::dup(file);
    if (high != 900 || below < 0) return "could not dup\n";
    CloseInheritedDescriptors(link_fd);
    const std::set<int> expected = {0, 1, 2, link_fd};
    if (OpenDescriptors() != expected) {
      std::string listed;
      for (const int fd : OpenDescriptors()) listed += std::to_string(fd) + ' ';
      return "still open: " + listed + "\n";
    }
    return {};
  });
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace room
}  // namespace tallumo
