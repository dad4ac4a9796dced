#pragma once

#include <cstdint>
#include <string>

namespace tallumo {

// Memory the system can still give, in bytes: the bound on what is read
// from standard input.
std::uint64_t AvailableMemoryBytes();

// Reads all of `fd` into `bytes`. Gives 0, or the errno of the failure
// (ENOMEM past `max_bytes`, `bytes` holding what came before).
int ReadAllBytes(int fd, std::uint64_t max_bytes, std::string& bytes);

// Reads all of `fd` as a called list: each line, without its LF or CR LF,
// is a piece, and the non-empty pieces are joined with commas ("3\n22\n\n45"
// gives "3,22,45"). Gives 0, or the errno of the failure (ENOMEM past
// `max_bytes` of input).
int ReadCalledList(int fd, std::uint64_t max_bytes, std::string& called);

}  // namespace tallumo
