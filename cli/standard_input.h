#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallumo {

// Memory the system can still give, in bytes: the bound on what is read
// from standard input.
std::uint64_t AvailableMemoryBytes();

// Reads all of `fd` into `bytes`. Gives 0, or the errno of the failure
// (ENOMEM past `max_bytes`, `bytes` holding what came before).
int ReadAllBytes(int fd, std::uint64_t max_bytes, std::string& bytes);

// Reads all of `fd` as the calls of a game file, one a line (ReadCallLines:
// "#" starts a comment, each call trimmed, empty lines skipped). Gives 0, or
// the errno of the failure (ENOMEM past `max_bytes` of input).
int ReadCalls(int fd, std::uint64_t max_bytes, std::vector<std::string>& calls);

}  // namespace tallumo
