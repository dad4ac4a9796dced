#include "platform/sandbox/sandbox.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sandbox/capabilities.h"
#include "platform/sandbox/landlock.h"
#include "platform/sandbox/write_filter.h"

namespace tallumo {
namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Closes the ruleset's descriptor on every way out.
class RulesetFd {
 public:
  explicit RulesetFd(int fd) : fd_(fd) {}
  ~RulesetFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  RulesetFd(const RulesetFd&) = delete;
  RulesetFd& operator=(const RulesetFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Adds `text` to the result's note.
void Note(SandboxResult& result, const std::string& text) {
  if (!result.note.empty()) result.note += "; ";
  result.note += text;
}

// Where Landlock has no scopes, a filter of system calls keeps signals and
// UNIX-domain sockets in, and the result says so.
void ScopeBySeccomp(const std::string& abi_text, SandboxResult& result) {
  const std::string failed = LoadScopeFilter();
  result.scoped = failed.empty();
  Note(result, failed.empty() ? "scoped by seccomp: " + abi_text + " has no scopes"
                              : "abstract UNIX sockets and signals not scoped: " + failed);
}

// Landlock with every write right the running ABI knows handled (and the
// read rights, the right to run a program, the scopes, as asked), all of
// them allowed beneath the state folder but running a program, which is
// allowed nowhere. Empty on success, else why not (then nothing is
// restricted).
std::string RestrictWithLandlock(int abi, int state_dir_fd, const SandboxOptions& options,
                                 SandboxResult& result) {
  const bool restrict_tcp = options.tcp_port.has_value() && abi >= 4;
  const bool scoped = options.scoped && abi >= 6;
  landlock::RulesetAttr ruleset;
  ruleset.handled_access_fs = landlock::WriteRights(abi);
  if (options.reads_only_in_state) ruleset.handled_access_fs |= landlock::ReadRights(abi);
  if (options.no_programs) ruleset.handled_access_fs |= landlock::kExecute;
  if (restrict_tcp) ruleset.handled_access_net = landlock::kBindTcp | landlock::kConnectTcp;
  if (scoped) ruleset.scoped = landlock::kScopeAbstractUnixSocket | landlock::kScopeSignal;

  const RulesetFd fd(landlock::CreateRuleset(&ruleset, sizeof ruleset, 0));
  if (fd.Get() < 0) return ErrnoText("landlock_create_ruleset");

  landlock_path_beneath_attr state{};
  state.allowed_access = ruleset.handled_access_fs & ~landlock::kExecute;
  state.parent_fd = state_dir_fd;
  if (landlock::AddRule(fd.Get(), landlock::kRulePathBeneath, &state, 0) != 0) {
    return ErrnoText("landlock_add_rule (state folder)");
  }
  if (restrict_tcp) {
    landlock::NetPortAttr port;
    port.allowed_access = landlock::kBindTcp;
    port.port = *options.tcp_port;
    if (landlock::AddRule(fd.Get(), landlock::kRuleNetPort, &port, 0) != 0) {
      return ErrnoText("landlock_add_rule (TCP port)");
    }
  }
  if (landlock::RestrictSelf(fd.Get(), 0) != 0) return ErrnoText("landlock_restrict_self");

  result.mechanism = SandboxMechanism::kLandlock;
  result.landlock_abi = abi;
  result.tcp_restricted = restrict_tcp;
  if (restrict_tcp) result.tcp_port = *options.tcp_port;
  result.reads_restricted = options.reads_only_in_state;
  result.programs_refused = options.no_programs;
  result.scoped = scoped;
  const std::string abi_text = "Landlock ABI " + std::to_string(abi);
  if (options.tcp_port && !restrict_tcp) {
    Note(result, "TCP not restricted: " + abi_text + " has no TCP rights");
  }
  if (options.scoped && !scoped) ScopeBySeccomp(abi_text, result);
  return {};
}

// What the seccomp fallback leaves alone of what was asked.
void NoteSeccompGaps(const SandboxOptions& options, SandboxResult& result) {
  if (options.reads_only_in_state) Note(result, "reads not restricted: seccomp cannot see paths");
  if (options.tcp_port) Note(result, "TCP not restricted: seccomp cannot read addresses");
}

// Why Landlock was not used, when the kernel's answer says so.
std::string LandlockMissing(int abi) {
  if (abi > 0) return {};
  if (errno == ENOSYS) return "kernel built without Landlock";
  if (errno == EOPNOTSUPP) return "Landlock disabled at boot";
  return ErrnoText("Landlock ABI query");
}

}  // namespace

int RunningLandlockAbi() {
  const int abi = landlock::AbiVersion();
  return abi > 0 ? abi : 0;
}

SandboxResult RestrictWritesTo(int state_dir_fd, const std::string& state_dir,
                               const SandboxOptions& options) {
  SandboxResult result;
  result.state_dir = state_dir;

  struct stat info {};
  if (::fstat(state_dir_fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    result.note = "state folder " + state_dir + " is not an open folder";
    return result;
  }
  // First, while the capability to drop the bounding set is still held.
  if (options.drop_capabilities) {
    const std::string kept = DropCapabilities();
    result.capabilities_dropped = kept.empty();
    if (!kept.empty()) Note(result, "capabilities kept: " + kept);
  }
  // Landlock requires it of an unprivileged process, and both mechanisms
  // want it: nothing exec'd later gains privileges the filter would not bind.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    Note(result, ErrnoText("PR_SET_NO_NEW_PRIVS"));
    return result;
  }

  std::string landlock_failed = "Landlock skipped";
  if (!options.skip_landlock) {
    int abi = landlock::AbiVersion();
    landlock_failed = LandlockMissing(abi);
    if (options.most_landlock_abi > 0) abi = std::min(abi, options.most_landlock_abi);
    if (landlock_failed.empty()) {
      landlock_failed = RestrictWithLandlock(abi, state_dir_fd, options, result);
      if (landlock_failed.empty()) return result;
    }
  }

  const std::string seccomp_failed =
      LoadWriteFilter(state_dir_fd, options.no_programs, options.scoped);
  Note(result, landlock_failed);
  if (!seccomp_failed.empty()) {
    Note(result, seccomp_failed);
    return result;
  }
  result.mechanism = SandboxMechanism::kSeccomp;
  result.programs_refused = options.no_programs;
  result.scoped = options.scoped;
  NoteSeccompGaps(options, result);
  return result;
}

std::string DescribeSandbox(const SandboxResult& result) {
  std::string line;
  switch (result.mechanism) {
    case SandboxMechanism::kNone:
      return "no sandbox: " + result.note;
    case SandboxMechanism::kLandlock:
      line = "Landlock ABI " + std::to_string(result.landlock_abi) + ": writes only in " +
             result.state_dir;
      break;
    case SandboxMechanism::kSeccomp:
      line = "seccomp: writes only through the descriptor of " + result.state_dir;
      break;
  }
  if (result.reads_restricted) line += "; reads only in " + result.state_dir;
  if (result.programs_refused) line += "; runs no program";
  if (result.tcp_restricted) {
    line += "; TCP: bind port " + std::to_string(result.tcp_port) + " only, connect none";
  }
  if (result.scoped) line += "; no abstract UNIX socket or signal out";
  if (result.capabilities_dropped) line += "; capabilities: none";
  if (!result.note.empty()) line += " (" + result.note + ")";
  return line;
}

}  // namespace tallumo
