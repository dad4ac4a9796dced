#pragma once

#include <linux/landlock.h>

#include <cstddef>
#include <cstdint>

// Our own wrapper of Landlock's three system calls (glibc has none), and the
// access rights of each ABI. Debian 12's kernel headers stop at ABI 2: what
// later ABIs added is declared here, with the kernel's values.
namespace tallumo::landlock {

// Rights on files, as the kernel numbers them.
inline constexpr std::uint64_t kExecute = LANDLOCK_ACCESS_FS_EXECUTE;
inline constexpr std::uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
inline constexpr std::uint64_t kReadDir = LANDLOCK_ACCESS_FS_READ_DIR;
inline constexpr std::uint64_t kWriteFile = LANDLOCK_ACCESS_FS_WRITE_FILE;
inline constexpr std::uint64_t kRemoveDir = LANDLOCK_ACCESS_FS_REMOVE_DIR;
inline constexpr std::uint64_t kRemoveFile = LANDLOCK_ACCESS_FS_REMOVE_FILE;
inline constexpr std::uint64_t kMakeChar = LANDLOCK_ACCESS_FS_MAKE_CHAR;
inline constexpr std::uint64_t kMakeDir = LANDLOCK_ACCESS_FS_MAKE_DIR;
inline constexpr std::uint64_t kMakeReg = LANDLOCK_ACCESS_FS_MAKE_REG;
inline constexpr std::uint64_t kMakeSock = LANDLOCK_ACCESS_FS_MAKE_SOCK;
inline constexpr std::uint64_t kMakeFifo = LANDLOCK_ACCESS_FS_MAKE_FIFO;
inline constexpr std::uint64_t kMakeBlock = LANDLOCK_ACCESS_FS_MAKE_BLOCK;
inline constexpr std::uint64_t kMakeSym = LANDLOCK_ACCESS_FS_MAKE_SYM;
inline constexpr std::uint64_t kRefer = std::uint64_t{1} << 13;     // ABI 2
inline constexpr std::uint64_t kTruncate = std::uint64_t{1} << 14;  // ABI 3
inline constexpr std::uint64_t kIoctlDev = std::uint64_t{1} << 15;  // ABI 5

// Rights on TCP ports (ABI 4).
inline constexpr std::uint64_t kBindTcp = std::uint64_t{1} << 0;
inline constexpr std::uint64_t kConnectTcp = std::uint64_t{1} << 1;

// What a domain keeps to itself (ABI 6): no connect to an abstract UNIX
// socket and no signal to a process outside it.
inline constexpr std::uint64_t kScopeAbstractUnixSocket = std::uint64_t{1} << 0;
inline constexpr std::uint64_t kScopeSignal = std::uint64_t{1} << 1;

// Rule types: LANDLOCK_RULE_PATH_BENEATH is 1; a port rule (ABI 4) is 2.
inline constexpr int kRulePathBeneath = 1;
inline constexpr int kRuleNetPort = 2;

// The ruleset as of ABI 6. The kernel reads the size it is given and
// accepts a larger one from an older kernel's point of view when the fields
// it does not know are zero.
struct RulesetAttr {
  std::uint64_t handled_access_fs = 0;
  std::uint64_t handled_access_net = 0;
  std::uint64_t scoped = 0;
};

struct NetPortAttr {
  std::uint64_t allowed_access = 0;
  std::uint64_t port = 0;
};

// Each gives what the system call gives: a descriptor or 0, or -1 and errno.
int CreateRuleset(const RulesetAttr* attr, std::size_t size, std::uint32_t flags);
int AddRule(int ruleset_fd, int rule_type, const void* rule_attr, std::uint32_t flags);
int RestrictSelf(int ruleset_fd, std::uint32_t flags);

// The running kernel's ABI (1 and up), or -1 and errno: ENOSYS where it was
// built without Landlock, EOPNOTSUPP where Landlock is off at boot.
int AbiVersion();

// Every write right on files that `abi` knows.
std::uint64_t WriteRights(int abi);

// Every right on files that `abi` knows to read: files, folders, and from
// ABI 5 an ioctl on a device.
std::uint64_t ReadRights(int abi);

}  // namespace tallumo::landlock
