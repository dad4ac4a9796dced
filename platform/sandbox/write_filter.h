#pragma once

#include <string>

namespace tallumo {

// Loads the seccomp fallback that sandbox.h describes, for every thread of
// the process; with `refuse_exec`, execve and execveat fail too. Empty on
// success, else why it was not loaded (then nothing was).
std::string LoadWriteFilter(int state_dir_fd, bool refuse_exec);

}  // namespace tallumo
