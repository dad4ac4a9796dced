#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Least privilege for a process that faces the network. Once it has opened
// what it needs (its listening socket, its files, its libraries), the
// process calls RestrictWritesTo, and from then on it can write files only
// inside its state folder; the options add the rest of what it gives up:
// reads outside that folder, running programs, abstract UNIX sockets and
// signals to other processes, its capabilities. The restriction holds for
// the rest of the process's life and for every child it starts; nothing
// lifts it. Without the options, reads stay allowed everywhere the user's
// rights allow them. Both mechanisms set no_new_privs first: no exec'd
// program gains privileges (setuid, file capabilities) afterwards.
//
// Landlock (the kernel's own, path-based), chosen wherever the kernel has it:
//   Guarantees: no file or folder outside the state folder is opened for
//   writing, created (regular file, folder, symbolic link, socket, fifo,
//   device), removed, renamed or linked into or out of it, whatever path or
//   descriptor the call names; from ABI 3 on, none is truncated either.
//   Inside the state folder and below it, everything is allowed, by path or
//   through a descriptor. With a TCP port given and ABI 4 or later: a TCP
//   socket binds only that port and connects nowhere. With reads kept in
//   the state folder: no file outside it is opened for reading and no
//   folder listed (from ABI 5, no device outside it takes an ioctl); paths
//   are still walked through, so a name in /proc/self/fd still leads to a
//   file the process holds. With no programs: execve and execveat of any
//   file fail with EACCES. Scoped, from ABI 6: connecting to an abstract
//   UNIX socket made outside the process, and a signal to any other
//   process, fail with EPERM; below ABI 6 a seccomp filter stands in, as
//   in the fallback.
//   Does not: restrict descriptors opened before the call (a file already
//   open for writing stays writable: open nothing for writing elsewhere
//   first); change of metadata (chmod, chown, times, extended attributes),
//   which Landlock has no rights for; UDP and UNIX-domain sockets (their
//   traffic; a socket file is made only in the state folder); truncate(2) of
//   an existing file on ABI 1 and 2. On ABI 1, a rename or link between two
//   folders fails with EXDEV even inside the state folder. It binds the
//   calling thread and the threads it starts afterwards, not threads
//   already running: call it before starting any.
//
// Seccomp (a filter of system calls, libseccomp), where the kernel lacks
// Landlock: a filter compares the calls' numbers and arguments, never the
// paths they name, so it keys everything on the state folder's descriptor:
//   Guarantees: open, creat and openat with a writing flag (O_WRONLY, O_RDWR,
//   O_CREAT, O_TRUNC), and unlinkat, mkdirat, mknodat, symlinkat, linkat
//   (its new name), renameat and renameat2 (both names), fchmodat, fchownat
//   and utimensat of a name, fail with EACCES unless their folder descriptor
//   is the state folder's; truncate, rename, link, symlink, unlink, mkdir,
//   rmdir, mknod, chmod, chown, lchown, utime, utimes, open_by_handle_at
//   and the path-named extended-attribute calls always fail with EACCES;
//   openat2, whose flags a
//   filter cannot read, fails with ENOSYS outside the state folder (callers
//   fall back to openat); io_uring_setup fails with ENOSYS, since its rings
//   open files past the filter. Every thread of the process is filtered. A
//   call of another architecture's table (int 0x80) kills the calling
//   thread. With no programs, execve and execveat fail with EACCES.
//   Scoped: kill, tgkill, rt_sigqueueinfo and rt_tgsigqueueinfo of any
//   process but this one, tkill and pidfd_send_signal, fail with EPERM;
//   socket(AF_UNIX) fails with EACCES, so no UNIX-domain socket, abstract
//   or not, is connected to (a socket pair, which reaches nothing, is still
//   made).
//   Does not: see paths, so openat(state_fd, "/elsewhere/x" or
//   "../x", O_WRONLY) passes: a guard against the program's own mistakes,
//   not against code that an attacker runs in it. Writing by path inside the
//   state folder fails too: the program writes its state with the *at calls
//   on this very descriptor (O_TMPFILE and linkat for an atomic save). It
//   does not restrict descriptors opened before, calls on a descriptor
//   (write, ftruncate, fchmod, fchown, fsetxattr), the network, or the bind
//   of a UNIX-domain socket to a path, which makes a socket file wherever
//   the path names; and reads.
//
// None: neither could be set up (the result says why); the process runs with
// its user's rights, and its log should say so.
namespace tallumo {

enum class SandboxMechanism { kNone, kLandlock, kSeccomp };

struct SandboxOptions {
  // Set: TCP sockets may bind only this port and connect to none (Landlock
  // ABI 4 and later). The seccomp fallback cannot read socket addresses and
  // leaves TCP alone.
  std::optional<std::uint16_t> tcp_port;
  // Files and folders are read only beneath the state folder (Landlock; a
  // filter cannot see paths, so the seccomp fallback leaves reads alone).
  bool reads_only_in_state = false;
  // No program is run: execve and execveat fail (both mechanisms).
  bool no_programs = false;
  // No connect to an abstract UNIX socket and no signal out of the process:
  // Landlock's scopes from ABI 6; below it, and in the seccomp fallback, a
  // filter that refuses any signal to another process and the making of
  // any UNIX-domain socket.
  bool scoped = false;
  // Every capability dropped (capabilities.h), before the rest.
  bool drop_capabilities = false;
  // Skips Landlock, so that tests see the seccomp fallback on a kernel that
  // has both.
  bool skip_landlock = false;
  // Set: Landlock of at most this ABI, so that tests see an older kernel's.
  int most_landlock_abi = 0;
};

struct SandboxResult {
  SandboxMechanism mechanism = SandboxMechanism::kNone;
  int landlock_abi = 0;  // the ABI whose rights were asked, with kLandlock
  bool tcp_restricted = false;
  std::uint16_t tcp_port = 0;  // the one port bound, when tcp_restricted
  bool reads_restricted = false;
  bool programs_refused = false;
  bool scoped = false;
  bool capabilities_dropped = false;
  std::string state_dir;
  // Why nothing took effect, or why Landlock did not and the fallback did,
  // or what was asked and not had (TCP, reads, scopes, capabilities).
  std::string note;
};

// Keeps every later write of files to `state_dir_fd`, a descriptor of the
// state folder (opened with O_DIRECTORY, O_RDONLY or O_PATH); `state_dir`
// names it in the result. Landlock first, then seccomp; says which took
// effect. Nothing is restricted when it returns kNone.
SandboxResult RestrictWritesTo(int state_dir_fd, const std::string& state_dir,
                               const SandboxOptions& options);

// One line for the log and the manual page's words: "Landlock ABI 7: writes
// only in /var/lib/x; reads only in /var/lib/x; runs no program; TCP: bind
// port 8080 only, connect none; no abstract UNIX socket or signal out;
// capabilities: none".
std::string DescribeSandbox(const SandboxResult& result);

// The running kernel's Landlock ABI, or 0 where it lacks Landlock.
int RunningLandlockAbi();

}  // namespace tallumo
