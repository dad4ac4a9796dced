#pragma once

#include <string>

namespace tallumo {

// Drops every capability the process holds, for good: the effective,
// permitted, inheritable and ambient sets end empty, and so does the
// bounding set where the process may change it (CAP_SETPCAP, which root
// has). A process without CAP_SETPCAP keeps its bounding set, which then
// only caps what a program it ran could gain: with no_new_privs set,
// nothing. Capabilities are each thread's own: call it before starting any,
// so that those started later inherit none. Empty on success, else why not.
std::string DropCapabilities();

}  // namespace tallumo
