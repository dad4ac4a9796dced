#pragma once

// What the room may do once it is listening: read and write only its state
// folder, run no program, bind only its own TCP port and connect nowhere,
// reach no abstract UNIX socket and signal no other process, hold no
// capability (platform/sandbox); hold no descriptor but its standard
// streams, its link, its socket and its state; and no environment.

#include <cstdint>
#include <string>

#include "platform/sandbox/sandbox.h"

namespace tallumo::room {

// Closes every descriptor the process was started with but 0, 1, 2 and
// `link_fd`: what a caller leaked to it is not the room's to hold. Call it
// first, before anything is opened.
void CloseInheritedDescriptors(int link_fd);

// Empties the environment, its strings zeroed: the room reads no variable,
// and what a desktop session hands down (DISPLAY, DBUS_SESSION_BUS_ADDRESS,
// XDG_RUNTIME_DIR, HOME) would only tell a fault in it where to reach. The
// caller starts it with none already; this makes a room started by hand
// the same.
void ClearEnvironment();

// Restricts the process for the rest of its life, after it has bound `port`
// and read its state: every capability is dropped; files are written only
// through `state_fd`, the state folder `state_dir` (its token register's
// descriptor, which every save goes through), and no program is run;
// where Landlock is, files are read only there too; where Landlock has TCP
// rights, TCP binds only `port` and connects nowhere; no abstract UNIX
// socket is reached and no other process signalled (Landlock's scopes, or
// a seccomp filter where it has none).
// `skip_landlock` gives the seccomp fallback on a kernel that has both, and
// `most_landlock_abi` an older Landlock, for tests. Says what took effect.
SandboxResult EnterSandbox(int state_fd, const std::string& state_dir, std::uint16_t port,
                           bool skip_landlock = false, int most_landlock_abi = 0);

}  // namespace tallumo::room
