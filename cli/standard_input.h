#pragma once

#include <cstdint>
#include <string>

namespace tallumo {

// Memory the system can still give, in bytes: the bound on what is read
// from standard input.
std::uint64_t AvailableMemoryBytes();

// Reads all of `fd` as a called list: each line, without its LF or CR LF,
// is a piece, and the non-empty pieces are joined with commas ("3\n22\n\n45"
// gives "3,22,45"). Gives 0, or the errno of the failure (ENOMEM past
// `max_bytes` of input).
int ReadCalledList(int fd, std::uint64_t max_bytes, std::string& called);

// Copies all of `fd` into a new file in memory that can be opened by name,
// as often as needed, through `memory_path` ("/proc/self/fd/N"); it lasts
// to the end of the run. Gives 0, or the errno of the failure (ENOMEM past
// `max_bytes`, with `copied` telling how many bytes came before).
int CopyIntoMemoryFile(int fd, std::uint64_t max_bytes, std::string& memory_path,
                       std::uint64_t& copied);

}  // namespace tallumo
