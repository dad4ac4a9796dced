#pragma once

#include <string>

namespace tallumo {

// Loads the seccomp fallback that sandbox.h describes, for every thread of
// the process; with `refuse_exec`, execve and execveat fail too, and with
// `scoped`, what LoadScopeFilter refuses. Empty on success, else why it was
// not loaded (then nothing was).
std::string LoadWriteFilter(int state_dir_fd, bool refuse_exec, bool scoped);

// Where Landlock has no scopes: a signal to any process but this one fails
// with EPERM, and making a UNIX-domain socket (abstract or not, the only
// way to connect to one) with EACCES. For every thread of the process.
std::string LoadScopeFilter();

}  // namespace tallumo
