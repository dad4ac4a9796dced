#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallumo {

// Memory the system can still give, in bytes: the bound on what is read
// from standard input.
std::uint64_t AvailableMemoryBytes();

// Reads all of `fd` as the calls of a game file, one a line (ReadCallLines:
// "#" starts a comment, each call trimmed, empty lines skipped). Gives 0, or
// the errno of the failure (ENOMEM past `max_bytes` of input).
int ReadCalls(int fd, std::uint64_t max_bytes, std::vector<std::string>& calls);

// Copies all of `fd` into a new file in memory that can be opened by name,
// as often as needed, through `memory_path` ("/proc/self/fd/N"); it lasts
// to the end of the run. Gives 0, or the errno of the failure (ENOMEM past
// `max_bytes`, with `copied` telling how many bytes came before).
int CopyIntoMemoryFile(int fd, std::uint64_t max_bytes, std::string& memory_path,
                       std::uint64_t& copied);

}  // namespace tallumo
