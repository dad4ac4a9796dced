#pragma once

#include <cstdint>
#include <filesystem>

namespace tallumo {

// The memory this process can still take, in bytes: the least of
// - what the system has available (MemAvailable in /proc/meminfo);
// - what its control group and every group above it still allow
//   (cgroup v2 memory.max - memory.current, v1 memory.limit_in_bytes -
//   memory.usage_in_bytes);
// - what its own limits leave: RLIMIT_AS beyond its mapped size (VmSize),
//   RLIMIT_DATA beyond its data size (VmData).
// A source that cannot be read sets no bound. It reads a few small files:
// ask once per large allocation, not per small one.
std::uint64_t MemoryLeftBytes();

// As above, with /proc and /sys read under `root`.
std::uint64_t MemoryLeftBytes(const std::filesystem::path& root);

}  // namespace tallumo
