// The room's least privilege, as tallumo-room enters it: each case restricts
// a forked child, Landlock and the seccomp fallback alike, and looks at what
// the room still can do (save and read its tokens) and what it no longer
// can (write or read elsewhere, run a program, reach an abstract socket,
// signal another process, hold a capability or a variable).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
using testing::StatusFile;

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
    const StatusFile status;
    const SandboxResult result = EnterSandbox(tokens.FolderFd(), state_, 8085, SkipLandlock());
    std::string wrong;
    if (result.mechanism != GetParam()) return "took effect: " + DescribeSandbox(result) + "\n";
    if (status.Line("NoNewPrivs:") != "NoNewPrivs:\t1") wrong += "no_new_privs not set\n";
    if (GetParam() == SandboxMechanism::kSeccomp && status.Line("Seccomp:") != "Seccomp:\t2") {
      wrong += "no seccomp filter: " + status.Line("Seccomp:") + "\n";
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

// 0 when the file opened for reading and began with `bytes`, else errno
// (EIO for other bytes).
int ReadGives(int dir_fd, const std::string& path, std::string_view bytes) {
  const int fd = ::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string got(bytes.size(), '\0');
  const ssize_t n = ::read(fd, got.data(), got.size());
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size()) && got == bytes ? 0 : EIO;
}

int Listed(const std::string& path) {
  DIR* const dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  ::closedir(dir);
  return 0;
}

// 0 when `run` started /bin/true in a child (which then exited 0), else the
// errno its exec failed with.
int Ran(const std::function<void()>& run) {
  const pid_t child = ::fork();
  if (child < 0) return errno;
  if (child == 0) {
    run();
    ::_exit(errno == 0 ? 125 : errno);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
}

enum class Reach { kAllowed, kRefused, kRefusedWithLandlock };

struct ReachCase {
  const char* name;
  Reach expect;
  std::function<int()> run;  // 0 or errno
};

TEST_P(RoomSandboxTest, ReadsOnlyItsStateRunsNothingAndHoldsNoCapability) {
  // The caller's seed, a file of the same owner beside the state folder.
  testing::WriteBytes(elsewhere_ + "/seed", "the caller's seed");
  const std::string found = InChild([&](int) -> std::string {
    TokenRegister tokens(state_);
    const std::string serial = "S1";
    tokens.Issue(serial);
    const StatusFile status;
    const bool bounding = status.MayDropBoundingSet();
    const SandboxResult result = EnterSandbox(tokens.FolderFd(), state_, 8085, SkipLandlock());
    if (result.mechanism != GetParam()) return "took effect: " + DescribeSandbox(result) + "\n";
    const std::vector<ReachCase> cases = {
        {"read the seed beside the state folder", Reach::kRefusedWithLandlock,
         [&] { return ReadGives(AT_FDCWD, elsewhere_ + "/seed", "the caller's seed"); }},
        {"read a system file", Reach::kRefusedWithLandlock,
         [] { return ReadGives(AT_FDCWD, "/etc/passwd", ""); }},
        {"list a folder beside it", Reach::kRefusedWithLandlock,
         [&] { return Listed(elsewhere_); }},
        {"read its tokens by path", Reach::kAllowed,
         [&] { return ReadGives(AT_FDCWD, state_ + "/tokens-0000.txt", "# tallumo room tokens"); }},
        {"read its tokens through its folder", Reach::kAllowed,
         [&] { return ReadGives(tokens.FolderFd(), "tokens-0000.txt", "# tallumo room tokens"); }},
        {"list its folder", Reach::kAllowed, [&] { return Listed(state_); }},
        {"run /bin/true (execve)", Reach::kRefused,
         [] {
           return Ran([] {
             char* const argv[] = {const_cast<char*>("true"), nullptr};
             ::execve("/bin/true", argv, nullptr);
           });
         }},
        {"run /bin/true (execveat)", Reach::kRefused,
         [] {
           return Ran([] {
             char* const argv[] = {const_cast<char*>("true"), nullptr};
             ::syscall(SYS_execveat, AT_FDCWD, "/bin/true", argv, nullptr, 0);
           });
         }},
    };
    std::string wrong;
    for (const ReachCase& row : cases) {
      const int outcome = row.run();
      const bool refused =
          row.expect == Reach::kRefused ||
          (row.expect == Reach::kRefusedWithLandlock && GetParam() == SandboxMechanism::kLandlock);
      if (refused ? (outcome == EACCES || outcome == EPERM) : outcome == 0) continue;
      wrong += std::string(row.name) + ": " + (refused ? "expected EACCES" : "expected to work") +
               ", got " + (outcome == 0 ? "success" : std::strerror(outcome)) + "\n";
    }
    // Root may empty its bounding set too (CAP_SETPCAP); a user keeps it,
    // and no_new_privs keeps it from mattering.
    wrong += status.HeldCapabilities(bounding);
    return wrong;
  });
  EXPECT_EQ(found, "");
}

// 0 when a socket connected to the abstract UNIX socket `name`, else errno.
int ConnectAbstract(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int outcome =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 ? 0 : errno;
  ::close(fd);
  return outcome;
}

int ListenAbstract(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
      ::listen(fd, 4) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// How the room is kept from the session's sockets and other processes:
// Landlock's own scopes (ABI 6), an older Landlock's seccomp stand-in, the
// seccomp fallback.
struct ScopeCase {
  const char* name;
  bool skip_landlock;
  int most_landlock_abi;
};

class RoomScopeTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(RoomScopeTest, ReachesNoAbstractSocketAndSignalsNoOtherProcess) {
  const ScopeCase& how = GetParam();
  if (!how.skip_landlock && RunningLandlockAbi() == 0) {
    GTEST_SKIP() << "this kernel has no Landlock (ENOSYS or disabled at boot)";
  }
  if (!how.skip_landlock && how.most_landlock_abi == 0 && RunningLandlockAbi() < 6) {
    GTEST_SKIP() << "this kernel's Landlock (ABI " << RunningLandlockAbi()
                 << ") has no scopes: they came with ABI 6 (the seccomp stand-in is tested)";
  }
  TempDir dir;
  const std::string state = dir.File("state");
  // A session bus stands for any: an abstract socket of a process outside.
  const std::string name = "tallumo-test-bus-" + std::to_string(::getpid());
  const int bus = ListenAbstract(name);
  ASSERT_GE(bus, 0) << std::strerror(errno);
  ASSERT_EQ(ConnectAbstract(name), 0);
  const std::string found = InChild([&](int) -> std::string {
    TokenRegister tokens(state);
    const SandboxResult result =
        EnterSandbox(tokens.FolderFd(), state, 8085, how.skip_landlock, how.most_landlock_abi);
    const std::string line = DescribeSandbox(result);
    if (!result.scoped ||
        line.find("; no abstract UNIX socket or signal out") == std::string::npos) {
      return "not scoped: " + line + "\n";
    }
    std::string wrong;
    if (how.most_landlock_abi > 0 &&
        line.find("(scoped by seccomp: Landlock ABI 5 has no scopes") == std::string::npos) {
      wrong += "does not say Landlock has no scopes: " + line + "\n";
    }
    if (const int error = ConnectAbstract(name); error != EPERM && error != EACCES) {
      wrong += std::string("connect to the bus: ") + std::strerror(error) + "\n";
    }
    // Signal 0 asks the kernel's leave without sending anything.
    if (const int error = ::kill(::getppid(), 0) == 0 ? 0 : errno; error != EPERM) {
      wrong +=
          std::string("signal the test: ") + (error == 0 ? "sent" : std::strerror(error)) + "\n";
    }
    if (::kill(::getpid(), 0) != 0) wrong += "signal itself: " + std::string(std::strerror(errno));
    return wrong;
  });
  ::close(bus);
  EXPECT_EQ(found, "");
}

INSTANTIATE_TEST_SUITE_P(Ways, RoomScopeTest,
                         ::testing::Values(ScopeCase{"LandlockScopes", false, 0},
                                           ScopeCase{"LandlockAbi5AndSeccomp", false, 5},
                                           ScopeCase{"Seccomp", true, 0}),
                         [](const ::testing::TestParamInfo<ScopeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RoomEnvironmentTest, TheRoomKeepsNoVariable) {
  const std::string found = InChild([]() -> std::string {
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"}) {
      ::setenv(name, "inherited", 1);
    }
    ClearEnvironment();
    std::string kept;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      kept += std::string(*entry) + "\n";
    }
    return kept;
  });
  EXPECT_EQ(found, "");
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
