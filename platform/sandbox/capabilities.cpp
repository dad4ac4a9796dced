#include "platform/sandbox/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tallumo {
namespace {

using CapSets = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// glibc wraps neither call: the kernel's own, version 3 (64 capabilities).
bool GetCaps(CapSets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, sets) == 0;
}

bool SetCaps(CapSets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, sets) == 0;
}

bool Effective(const CapSets& sets, int capability) {
  return (sets[capability / 32].effective & (1U << (capability % 32))) != 0;
}

// Empties the bounding set, one capability at a time: PR_CAPBSET_READ
// answers EINVAL past the kernel's last one.
std::string DropBoundingSet() {
  for (int capability = 0;; ++capability) {
    const int held = ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0);
    if (held < 0) return {};
    if (held == 1 && ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
      return ErrnoText("PR_CAPBSET_DROP " + std::to_string(capability));
    }
  }
}

}  // namespace

std::string DropCapabilities() {
  CapSets sets{};
  if (!GetCaps(sets)) return ErrnoText("capget");
  // The bounding set first: dropping from it needs CAP_SETPCAP, which the
  // last step takes away.
  if (Effective(sets, CAP_SETPCAP)) {
    if (std::string failed = DropBoundingSet(); !failed.empty()) return failed;
  }
  // EINVAL: a kernel before 4.3, which has no ambient set to clear.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return ErrnoText("PR_CAP_AMBIENT_CLEAR_ALL");
  }
  CapSets none{};
  if (!SetCaps(none)) return ErrnoText("capset");
  if (!GetCaps(sets)) return ErrnoText("capget");
  for (const auto& set : sets) {
    if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) {
      return "capabilities still held after capset";
    }
  }
  return {};
}

}  // namespace tallumo
