#include "platform/sandbox/landlock.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace tallumo::landlock {

int CreateRuleset(const RulesetAttr* attr, std::size_t size, std::uint32_t flags) {
  return static_cast<int>(::syscall(SYS_landlock_create_ruleset, attr, size, flags));
}

int AddRule(int ruleset_fd, int rule_type, const void* rule_attr, std::uint32_t flags) {
  return static_cast<int>(
      ::syscall(SYS_landlock_add_rule, ruleset_fd, rule_type, rule_attr, flags));
}

int RestrictSelf(int ruleset_fd, std::uint32_t flags) {
  return static_cast<int>(::syscall(SYS_landlock_restrict_self, ruleset_fd, flags));
}

int AbiVersion() { return CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION); }

std::uint64_t WriteRights(int abi) {
  std::uint64_t rights = kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg |
                         kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  return rights;
}

std::uint64_t ReadRights(int abi) {
  std::uint64_t rights = kReadFile | kReadDir;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

}  // namespace tallumo::landlock
