/*
 * Tests the sandbox's write restriction, its TCP option, the line that describes it, and
 * capability dropping, each in a child made by InChild so the test process itself stays
 * unrestricted and can inspect the folders afterwards. Each child runs probes that return 0 or an
 * errno and gathers every mismatch into one string, which must come back empty. SandboxTest runs
 * once per mechanism: SetUp seeds two separate temp folders and opens them, Places carries paths
 * and descriptors into the WriteCases rows, and Checked compares each outcome with the row's
 * Expect for that mechanism. The TCP cases skip below Landlock ABI 4, and the capability cases
 * read /proc/self/status through a StatusFile opened before DropCapabilities.
 */
#include "platform/sandbox/sandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sandbox/capabilities.h"
#include "tests/in_child.h"
#include "tests/sandbox_mechanisms.h"
#include "tests/temp_dir.h"

namespace tallumo {

namespace {

using testing::TempDir;
using testing::WriteBytes;

using testing::InChild;

// 0 when `result` is not negative, else errno.
int Outcome(long result) { return result < 0 ? errno : 0; }

// An open that is closed again at once: its outcome alone.
int Opened(int fd) {
  // Taken before close, so the errno read is the open's and not one a close might set.
  const int outcome = Outcome(fd);
  if (fd >= 0) ::close(fd);
  return outcome;
}

// The folders a case works in: the state folder and a folder beside it.
struct Places {
  std::string state;
  // Stays -1 until SetUp opens the folder; TearDown closes only non-negative descriptors.
  int state_fd = -1;
  std::string elsewhere;
  int elsewhere_fd = -1;
};

// kAllowedWithLandlockOnly expects success under Landlock and EACCES/EPERM under seccomp.
enum class Expect { kAllowed, kRefused, kAllowedWithLandlockOnly };

struct WriteCase {
  const char* name;
  Expect expect;
  std::function<int(const Places&)> run;  // 0 or errno
};

// O_TMPFILE in the folder and a link to it: how the runtime's atomic save
// writes, here on the state folder's own descriptor.
int SaveAtomically(int dir_fd, const char* name) {
  // Opening "." relative to dir_fd makes an unnamed file inside that folder; it gets a name only
  // through the linkat below.
  const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY, 0644);
  if (fd < 0) return errno;
  // Linking through the /proc/self/fd path with AT_SYMLINK_FOLLOW names the unnamed file without
  // the CAP_DAC_READ_SEARCH that AT_EMPTY_PATH would require.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // linkat is tried only after the one byte is written, so a success leaves a file holding "x",
  // which the test reads back as "saved".
  const int outcome =
      ::write(fd, "x", 1) == 1
          ? Outcome(::linkat(AT_FDCWD, self.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW))
          : errno;
  ::close(fd);
  return outcome;
}

int ReadsKept(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  char bytes[4] = {};
  const ssize_t n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  // A short read or other bytes gives EIO, so success shows that the content SetUp wrote is
  // readable and not merely that the open worked.
  return n == 4 && std::memcmp(bytes, "kept", 4) == 0 ? 0 : EIO;
}

// The rows run in order in one child. Refused rows must leave "kept", "old" and "empty" in place
// for later rows; one wrongly allowed, such as the unlink of "kept", also makes later rows on that
// file fail with ENOENT.
std::vector<WriteCase> WriteCases() {
  return {
      // Outside the state folder, by path and through a folder's descriptor.
      {"create by path", Expect::kRefused,
       [](const Places& p) {
         return Opened(::open((p.elsewhere + "/new").c_str(), O_CREAT | O_WRONLY, 0644));
       }},
      {"create through a descriptor", Expect::kRefused,
       [](const Places& p) {
         // The same refusal through elsewhere_fd shows that the limit does not depend on going
         // through a path.
         return Opened(::openat(p.elsewhere_fd, "new", O_CREAT | O_WRONLY, 0644));
       }},
      {"open a file for writing", Expect::kRefused,
       [](const Places& p) { return Opened(::open((p.elsewhere + "/kept").c_str(), O_WRONLY)); }},
      {"open a file to read and write", Expect::kRefused,
       [](const Places& p) { return Opened(::open((p.elsewhere + "/kept").c_str(), O_RDWR)); }},
      {"open a file to append", Expect::kRefused,
       [](const Places& p) {
         return Opened(::openat(p.elsewhere_fd, "kept", O_WRONLY | O_APPEND));
       }},
      {"truncate a file", Expect::kRefused,
       [](const Places& p) { return Outcome(::truncate((p.elsewhere + "/kept").c_str(), 0)); }},
      {"unlink a file", Expect::kRefused,
       [](const Places& p) { return Outcome(::unlink((p.elsewhere + "/kept").c_str())); }},
      {"unlinkat a file", Expect::kRefused,
       [](const Places& p) { return Outcome(::unlinkat(p.elsewhere_fd, "kept", 0)); }},
      {"rename into it", Expect::kRefused,
       [](const Places& p) {
         // The source "old" lies inside the state folder and the target outside, so the rename is
         // refused and "old" stays for the link and rewrite rows.
         return Outcome(::rename((p.state + "/old").c_str(), (p.elsewhere + "/moved").c_str()));
       }},
      {"renameat into it", Expect::kRefused,
       [](const Places& p) {
         return Outcome(::renameat(p.state_fd, "old", p.elsewhere_fd, "moved"));
       }},
      {"renameat out of it", Expect::kRefused,
       [](const Places& p) {
         // Taking an entry out of the folder beside it is a write there too, even though the
         // destination is the state folder.
         return Outcome(::renameat(p.elsewhere_fd, "kept", p.state_fd, "taken"));
       }},
      {"link into it", Expect::kRefused,
       [](const Places& p) {
         // A hard link adds an entry outside, so it is refused even though its source is inside.
         return Outcome(::linkat(p.state_fd, "old", p.elsewhere_fd, "hard", 0));
       }},
      {"make a folder", Expect::kRefused,
       [](const Places& p) { return Outcome(::mkdir((p.elsewhere + "/dir").c_str(), 0755)); }},
      {"remove a folder", Expect::kRefused,
       [](const Places& p) { return Outcome(::rmdir((p.elsewhere + "/empty").c_str())); }},
      {"make a symbolic link", Expect::kRefused,
       [](const Places& p) { return Outcome(::symlinkat("kept", p.elsewhere_fd, "link")); }},
      {"make a fifo", Expect::kRefused,
       [](const Places& p) { return Outcome(::mkfifo((p.elsewhere + "/fifo").c_str(), 0644)); }},

      // Inside it, through its descriptor: how the room writes its state.
      {"inside: create and write", Expect::kAllowed,
       [](const Places& p) {
         // O_EXCL makes this fail with EEXIST if "new" already existed, so a pass proves the child
         // made it; the parent later reads "state" from it.
         const int fd = ::openat(p.state_fd, "new", O_CREAT | O_EXCL | O_WRONLY, 0644);
         if (fd < 0) return errno;
         const int outcome = ::write(fd, "state", 5) == 5 ? 0 : errno;
         ::close(fd);
         return outcome;
       }},
      {"inside: rewrite", Expect::kAllowed,
       [](const Places& p) { return Opened(::openat(p.state_fd, "old", O_WRONLY | O_TRUNC)); }},
      {"inside: atomic save", Expect::kAllowed,
       [](const Places& p) { return SaveAtomically(p.state_fd, "saved"); }},
      {"inside: rename", Expect::kAllowed,
       [](const Places& p) {
         // "rename-me" and "unlink-me" are seeded by SetUp, so a refusal here shows as
         // EACCES/EPERM and not ENOENT.
         return Outcome(::renameat(p.state_fd, "rename-me", p.state_fd, "renamed"));
       }},
      {"inside: unlink", Expect::kAllowed,
       [](const Places& p) { return Outcome(::unlinkat(p.state_fd, "unlink-me", 0)); }},
      {"inside: make a folder", Expect::kAllowed,
       [](const Places& p) { return Outcome(::mkdirat(p.state_fd, "dir", 0755)); }},
      // By path, only a path-based mechanism can tell the folder.
      {"inside by path: create", Expect::kAllowedWithLandlockOnly,
       [](const Places& p) {
         return Opened(::open((p.state + "/by-path").c_str(), O_CREAT | O_WRONLY, 0644));
       }},

      // Reads anywhere.
      {"read a file elsewhere", Expect::kAllowed,
       [](const Places& p) { return ReadsKept(p.elsewhere + "/kept"); }},
      {"read a system file", Expect::kAllowed,
       [](const Places&) { return Opened(::open("/etc/passwd", O_RDONLY | O_CLOEXEC)); }},
      {"list a folder elsewhere", Expect::kAllowed,
       [](const Places& p) {
         // Only writes are restricted here, so listing the folder beside the state folder must
         // work under either mechanism.
         DIR* dir = ::opendir(p.elsewhere.c_str());
         if (dir == nullptr) return errno;
         ::closedir(dir);
         return 0;
       }},
  };
}

// Either errno counts as refused; any other error, such as ENOENT or EEXIST, is reported as a
// mismatch.
bool Refusal(int error) { return error == EACCES || error == EPERM; }

// Returns "" when the outcome matches. For "inside by path: create" under seccomp, allowed is
// false, so EACCES returns "" while success returns a line naming the row.
std::string Checked(const WriteCase& row, SandboxMechanism mechanism, int outcome) {
  const bool allowed =
      row.expect == Expect::kAllowed ||
      (row.expect == Expect::kAllowedWithLandlockOnly && mechanism == SandboxMechanism::kLandlock);
  if (allowed && outcome == 0) return {};
  if (!allowed && Refusal(outcome)) return {};
  return std::string(row.name) + ": " + (allowed ? "expected to work" : "expected EACCES/EPERM") +
         ", got " + (outcome == 0 ? "success" : std::strerror(outcome)) + "\n";
}

// O_DIRECTORY makes the open fail with -1 when the path is not a folder.
int OpenFolder(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class SandboxTest : public ::testing::TestWithParam<SandboxMechanism> {
 protected:
  // Skips the Landlock run on kernels without Landlock; the seccomp run still goes ahead.
  void SetUp() override {
    if (GetParam() == SandboxMechanism::kLandlock && RunningLandlockAbi() == 0) {
      GTEST_SKIP() << "this kernel has no Landlock (ENOSYS or disabled at boot)";
    }
    // Seeded in the parent before any child is restricted; each holds "old" so that the rename,
    // unlink and link rows have targets.
    for (const char* name : {"old", "rename-me", "unlink-me"}) {
      WriteBytes(state_.File(name), "old");
    }
    WriteBytes(elsewhere_.File("kept"), "kept");
    // The target of "remove a folder"; the test checks it still exists afterwards.
    std::filesystem::create_directory(elsewhere_.Path() / "empty");
    // Braced in Places field order: state path, its descriptor, elsewhere path, its descriptor.
    places_ = {state_.Path().string(), OpenFolder(state_.Path()), elsewhere_.Path().string(),
               OpenFolder(elsewhere_.Path())};
    ASSERT_GE(places_.state_fd, 0);
    ASSERT_GE(places_.elsewhere_fd, 0);
  }
  // Closes only the parent's descriptors; the child's copies end with the child.
  void TearDown() override {
    if (places_.state_fd >= 0) ::close(places_.state_fd);
    if (places_.elsewhere_fd >= 0) ::close(places_.elsewhere_fd);
  }

  // Setting skip_landlock is how the seccomp run forces the fallback even where Landlock exists.
  SandboxOptions Options() const {
    SandboxOptions options;
    options.skip_landlock = GetParam() == SandboxMechanism::kSeccomp;
    return options;
  }

  // Two separate temp folders, so the folder beside the state folder is never inside it.
  TempDir state_;
  TempDir elsewhere_;
  Places places_;
};

TEST_P(SandboxTest, WritesOnlyInsideTheStateFolderAndReadsAnywhere) {
  const std::string found = InChild([&] {
    const SandboxResult result = RestrictWritesTo(places_.state_fd, places_.state, Options());
    // If another mechanism took effect, every row's expectation would be wrong, so the child stops
    // with the description instead.
    if (result.mechanism != GetParam()) return "took effect: " + DescribeSandbox(result) + "\n";
    std::string wrong;
    for (const WriteCase& row : WriteCases()) {
      wrong += Checked(row, result.mechanism, row.run(places_));
    }
    return wrong;
  });
  EXPECT_EQ(found, "");
  // What was refused is untouched; nothing appeared outside.
  EXPECT_EQ(testing::ReadBytes(elsewhere_.File("kept")), "kept");
  // Checked in the parent after the child exits, so refused rows are shown to have left no trace
  // on disk.
  EXPECT_FALSE(std::filesystem::exists(elsewhere_.Path() / "new"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere_.Path() / "moved"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere_.Path() / "empty"));
  EXPECT_EQ(testing::ReadBytes(state_.File("new")), "state");
  // The atomic save's one byte, proving the linkat named the temp file.
  EXPECT_EQ(testing::ReadBytes(state_.File("saved")), "x");
}

TEST_P(SandboxTest, SaysWhichMechanismTookEffect) {
  const std::string found = InChild([&] {
    const SandboxResult result = RestrictWritesTo(places_.state_fd, places_.state, Options());
    const std::string line = DescribeSandbox(result);
    // For example, "Landlock ABI 6" on a kernel whose ABI is 6, else "seccomp".
    const std::string wanted = GetParam() == SandboxMechanism::kLandlock
                                   ? "Landlock ABI " + std::to_string(RunningLandlockAbi())
                                   : std::string("seccomp");
    // rfind(wanted, 0) == 0 tests that the line starts with wanted; the state folder's path must
    // appear in it too.
    if (line.rfind(wanted, 0) != 0 || line.find(places_.state) == std::string::npos) {
      return "described as: " + line + "\n";
    }
    return std::string();
  });
  EXPECT_EQ(found, "");
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, SandboxTest,
                         ::testing::Values(SandboxMechanism::kLandlock, SandboxMechanism::kSeccomp),
                         testing::MechanismName);

TEST(SandboxStateFolderTest, AFileInPlaceOfTheFolderRestrictsNothing) {
  TempDir dir;
  WriteBytes(dir.File("not-a-folder"), "x");
  const std::string found = InChild([&] {
    // A regular file's descriptor, not a folder's, in the place of the state folder.
    const int fd = ::open(dir.File("not-a-folder").c_str(), O_RDONLY);
    const SandboxResult result = RestrictWritesTo(fd, dir.File("not-a-folder"), {});
    // Expects kNone together with a note saying why; then a create beside it must still work.
    if (result.mechanism != SandboxMechanism::kNone || result.note.empty()) {
      return "took effect: " + DescribeSandbox(result) + "\n";
    }
    // A result of none leaves the process as it was.
    return Opened(::open(dir.File("still-writable").c_str(), O_CREAT | O_WRONLY, 0644)) == 0
               ? std::string()
               : "a write failed after no sandbox\n";
  });
  EXPECT_EQ(found, "");
}

// A TCP socket of 127.0.0.1 bound to `port` (0: any); -1 and errno if not.
int BoundSocket(std::uint16_t port) {
  // Port 0 lets the kernel choose a free port, which PortOf reads back.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved so that close cannot overwrite the bind's errno seen by the caller.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::uint16_t PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// Opened closes the socket at once, so a successful probe leaves the port free again.
int BindOutcome(std::uint16_t port) {
  const int fd = BoundSocket(port);
  return Opened(fd);
}

int ConnectOutcome(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int outcome =
      Outcome(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  ::close(fd);
  return outcome;
}

TEST(SandboxTcpTest, BindsOnlyTheListeningPortAndConnectsNowhere) {
  if (RunningLandlockAbi() < 4) {
    GTEST_SKIP() << "this kernel's Landlock (ABI " << RunningLandlockAbi()
                 << ") has no TCP rights: they came with ABI 4";
  }
  TempDir state;
  const int state_fd = OpenFolder(state.Path());
  ASSERT_GE(state_fd, 0);
  // A listening socket to connect to, and two free ports: the room's and
  // another.
  const int listening = BoundSocket(0);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  // Bound and closed only to learn a free port number for the room.
  const int probe = BoundSocket(0);
  ASSERT_GE(probe, 0);
  const std::uint16_t room_port = PortOf(probe);
  ::close(probe);
  const int other = BoundSocket(0);
  ASSERT_GE(other, 0);
  const std::uint16_t other_port = PortOf(other);
  ::close(other);

  // Runs the same probes with and without tcp_port, so the restriction is seen to come from the
  // option alone.
  const auto restricted = [&](std::optional<std::uint16_t> tcp_port) {
    return InChild([&] {
      SandboxOptions options;
      options.tcp_port = tcp_port;
      const SandboxResult result = RestrictWritesTo(state_fd, state.Path().string(), options);
      std::string wrong;
      if (result.tcp_restricted != tcp_port.has_value()) {
        wrong += "TCP restricted: " + DescribeSandbox(result) + "\n";
      }
      const int own = BindOutcome(room_port);  // free, or taken meanwhile: never refused
      if (Refusal(own)) wrong += std::string("bind own port: ") + std::strerror(own) + "\n";
      const int bind = BindOutcome(other_port);
      // Connects to a port that is listening, so a refusal comes from the sandbox and not from a
      // closed port.
      const int connect = ConnectOutcome(PortOf(listening));
      const bool refused = tcp_port.has_value();
      if (refused != Refusal(bind))
        wrong += std::string("bind other: ") + std::strerror(bind) + "\n";
      // Unrestricted, the connect must succeed outright; restricted, only EACCES/EPERM passes.
      if (refused ? !Refusal(connect) : connect != 0) {
        wrong += std::string("connect: ") + std::strerror(connect) + "\n";
      }
      return wrong;
    });
  };
  EXPECT_EQ(restricted(room_port), "");
  // The option is an option: without it, TCP is left alone.
  EXPECT_EQ(restricted(std::nullopt), "");
  ::close(listening);
  ::close(state_fd);
}

// Drops the capabilities in a child that `become` made what the case
// stands for; what is still held afterwards (the bounding set too where
// CAP_SETPCAP was held), or why the case cannot be made here.
std::string HeldAfterDropping(const std::function<std::string()>& become) {
  return InChild([&]() -> std::string {
    if (std::string unavailable = become(); !unavailable.empty()) return unavailable;
    // Opened before DropCapabilities and read again afterwards through the same descriptor.
    const testing::StatusFile status;
    // Checked before dropping: only a process that held CAP_SETPCAP is expected to end with an
    // empty bounding set.
    const bool bounding = status.MayDropBoundingSet();
    if (std::string failed = DropCapabilities(); !failed.empty()) return "failed: " + failed;
    return status.HeldCapabilities(bounding);
  });
}

// The prefix marks a setup this machine cannot make; the tests turn it into a skip.
constexpr std::string_view kUnavailable = "unavailable: ";

TEST(CapabilitiesTest, NoneLeftWhateverTheProcessStartedWith) {
  // Root, or a user with none: either way every set ends empty, and the
  // bounding set too where there was the right to change it.
  EXPECT_EQ(HeldAfterDropping([] { return std::string(); }), "");
}

// After unshare(CLONE_NEWUSER) the child holds every capability inside the new namespace,
// CAP_SETPCAP included, so the bounding set must end empty too.
TEST(CapabilitiesTest, TheRootOfAUserNamespaceEndsWithNone) {
  const std::string held = HeldAfterDropping([] {
    // Every capability, within the new namespace.
    return ::unshare(CLONE_NEWUSER) == 0 ? std::string()
                                         : std::string(kUnavailable) + std::strerror(errno);
  });
  if (held.starts_with(kUnavailable)) GTEST_SKIP() << "no user namespace here: " << held;
  EXPECT_EQ(held, "");
}

TEST(CapabilitiesTest, AUserThatKeptCapabilitiesFromRootEndsWithNone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to become a user that keeps its capabilities";
  const std::string held = HeldAfterDropping([] {
    // Permitted kept across the change of user, effective gone: no
    // CAP_SETPCAP to change the bounding set with.
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      // Any failing step skips the test instead of failing it.
      return std::string(kUnavailable) + "becoming user 65534: " + std::strerror(errno);
    }
    return std::string();
  });
  if (held.starts_with(kUnavailable)) GTEST_SKIP() << held;
  EXPECT_EQ(held, "");
}

}  // namespace
}  // namespace tallumo
