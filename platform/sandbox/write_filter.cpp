#include "platform/sandbox/write_filter.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tallumo {
namespace {

using Filter = std::unique_ptr<void, decltype(&seccomp_release)>;

// The flags that make an open write: O_RDONLY is zero, so each of these is
// tested on its own, one rule each (a filter's conditions are all ANDed).
constexpr unsigned kWritingFlags[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC};

const unsigned kRefused = SCMP_ACT_ERRNO(EACCES);
const unsigned kUnknownToCaller = SCMP_ACT_ERRNO(ENOSYS);

class Rules {
 public:
  Rules(scmp_filter_ctx filter, int state_dir_fd) : filter_(filter), fd_(state_dir_fd) {}

  // Refused whatever the arguments: a call naming a path from the working
  // folder or the root.
  void Always(const char* call, unsigned action = kRefused) { Add(call, action, {}); }

  // Refused unless argument `arg` is `value`.
  void Unless(const char* call, unsigned arg, scmp_datum_t value, unsigned action) {
    Add(call, action, {Arg(arg, SCMP_CMP_NE, value)});
  }

  // Refused when argument `arg` is `value`.
  void When(const char* call, unsigned arg, scmp_datum_t value, unsigned action) {
    Add(call, action, {Arg(arg, SCMP_CMP_EQ, value)});
  }

  // Refused unless argument `dir_arg` is the state folder's descriptor.
  void OutsideState(const char* call, unsigned dir_arg, unsigned action = kRefused) {
    Add(call, action, {Arg(dir_arg, SCMP_CMP_NE, Fd())});
  }

  // Refused when it opens for writing by a path not under the state folder.
  void OpenForWriting(const char* call, int dir_arg, unsigned flags_arg) {
    for (const unsigned flag : kWritingFlags) {
      std::vector<scmp_arg_cmp> conditions = {Arg(flags_arg, SCMP_CMP_MASKED_EQ, flag, flag)};
      if (dir_arg >= 0) {
        conditions.push_back(Arg(static_cast<unsigned>(dir_arg), SCMP_CMP_NE, Fd()));
      }
      Add(call, kRefused, conditions);
    }
  }

  // utimensat(fd, NULL, ...) is futimens(fd): a call on a descriptor, left
  // alone like the others; with a name, its folder must be the state's.
  void TimesOfName(const char* call) {
    Add(call, kRefused, {Arg(0, SCMP_CMP_NE, Fd()), Arg(1, SCMP_CMP_NE, 0)});
  }

  const std::string& Error() const { return error_; }

 private:
  static scmp_arg_cmp Arg(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{arg, op, a, b};
  }
  scmp_datum_t Fd() const { return static_cast<scmp_datum_t>(fd_); }

  void Add(const char* call, unsigned action, const std::vector<scmp_arg_cmp>& conditions) {
    if (!error_.empty()) return;
    const int number = seccomp_syscall_resolve_name(call);
    // A call this libseccomp does not know is one this program cannot make
    // through glibc either.
    if (number == __NR_SCMP_ERROR) return;
    const int failed =
        seccomp_rule_add_array(filter_, action, number, static_cast<unsigned>(conditions.size()),
                               conditions.empty() ? nullptr : conditions.data());
    if (failed != 0)
      error_ = std::string("seccomp rule for ") + call + ": " + std::strerror(-failed);
  }

  scmp_filter_ctx filter_;
  int fd_;
  std::string error_;
};

void AddWriteRules(Rules& rules) {
  rules.OpenForWriting("open", -1, 1);
  rules.OpenForWriting("openat", 0, 2);
  rules.OutsideState("openat2", 0, kUnknownToCaller);
  rules.Always("io_uring_setup", kUnknownToCaller);

  for (const char* call :
       {"creat",    "truncate",  "rename",      "link",         "symlink",
        "unlink",   "mkdir",     "rmdir",       "mknod",        "chmod",
        "chown",    "lchown",    "utime",       "utimes",       "futimesat",
        "setxattr", "lsetxattr", "removexattr", "lremovexattr", "open_by_handle_at"}) {
    rules.Always(call);
  }

  rules.OutsideState("unlinkat", 0);
  rules.OutsideState("mkdirat", 0);
  rules.OutsideState("mknodat", 0);
  rules.OutsideState("symlinkat", 1);
  rules.OutsideState("linkat", 2);
  for (const char* call : {"renameat", "renameat2"}) {
    rules.OutsideState(call, 0);
    rules.OutsideState(call, 2);
  }
  rules.OutsideState("fchmodat", 0);
  rules.OutsideState("fchmodat2", 0);
  rules.OutsideState("fchownat", 0);
  rules.TimesOfName("utimensat");
}

// A signal only to the process itself (its own pid, its own threads); no
// UNIX-domain socket made, so none is connected, abstract or not.
void AddScopeRules(Rules& rules) {
  const auto own = static_cast<scmp_datum_t>(::getpid());
  const unsigned refused = SCMP_ACT_ERRNO(EPERM);
  for (const char* call : {"kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"}) {
    rules.Unless(call, 0, own, refused);
  }
  // tkill names a thread alone, pidfd_send_signal a descriptor: neither
  // can be told apart, and glibc signals its own threads with tgkill.
  rules.Always("tkill", refused);
  rules.Always("pidfd_send_signal", refused);
  rules.When("socket", 0, AF_UNIX, kRefused);
}

// Loads `add`'s rules for every thread of the process: a filter on one
// thread alone would leave the others free.
std::string Load(int state_dir_fd, const std::function<void(Rules&)>& add) {
  const Filter filter(seccomp_init(SCMP_ACT_ALLOW), &seccomp_release);
  if (!filter) return "seccomp_init failed";
  if (const int failed = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1); failed != 0) {
    return std::string("seccomp thread sync: ") + std::strerror(-failed);
  }
  Rules rules(filter.get(), state_dir_fd);
  add(rules);
  if (!rules.Error().empty()) return rules.Error();
  if (const int failed = seccomp_load(filter.get()); failed != 0) {
    return std::string("seccomp_load: ") + std::strerror(-failed);
  }
  return {};
}

}  // namespace

std::string LoadWriteFilter(int state_dir_fd, bool refuse_exec, bool scoped) {
  return Load(state_dir_fd, [&](Rules& rules) {
    AddWriteRules(rules);
    if (refuse_exec) {
      rules.Always("execve");
      rules.Always("execveat");
    }
    if (scoped) AddScopeRules(rules);
  });
}

std::string LoadScopeFilter() { return Load(-1, AddScopeRules); }

}  // namespace tallumo
