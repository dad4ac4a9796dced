#include "room/least_privilege.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/decimal.h"

namespace tallumo::room {
namespace {

// Where close_range(2) is missing (a kernel before 5.9): every descriptor
// /proc/self/fd lists, read whole before any is closed.
void CloseListed(int link_fd) {
  DIR* const dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  std::vector<int> open;
  while (const dirent* entry = ::readdir(dir)) {
    const auto fd = ParseUnsigned(entry->d_name, INT_MAX);
    if (fd && static_cast<int>(*fd) != own) open.push_back(static_cast<int>(*fd));
  }
  ::closedir(dir);
  for (const int fd : open) {
    if (fd > 2 && fd != link_fd) ::close(fd);
  }
}

}  // namespace

void CloseInheritedDescriptors(int link_fd) {
  const auto range = [](unsigned first, unsigned last) {
    return first > last || ::close_range(first, last, 0) == 0;
  };
  const bool closed = link_fd < 3 ? range(3, ~0U)
                                  : range(3, static_cast<unsigned>(link_fd) - 1) &&
                                        range(static_cast<unsigned>(link_fd) + 1, ~0U);
  if (!closed) CloseListed(link_fd);
}

void ClearEnvironment() {
  // clearenv() lets go of the strings alone; those exec gave stay in memory
  // and in /proc/PID/environ unless zeroed.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    ::explicit_bzero(*entry, std::strlen(*entry));
  }
  ::clearenv();
}

SandboxResult EnterSandbox(int state_fd, const std::string& state_dir, std::uint16_t port,
                           bool skip_landlock, int most_landlock_abi) {
  // The room has read all it reads elsewhere by now: its pages are in the
  // program, libsodium was started with the token register (and draws from
  // getrandom), the processor count was read for the stream threads.
  SandboxOptions options;
  options.tcp_port = port;
  options.reads_only_in_state = true;
  options.no_programs = true;
  options.scoped = true;
  options.drop_capabilities = true;
  options.skip_landlock = skip_landlock;
  options.most_landlock_abi = most_landlock_abi;
  return RestrictWritesTo(state_fd, state_dir, options);
}

}  // namespace tallumo::room
