/*
 * Tests MemoryLeftBytes in two ways. The tree cases build a fake root holding proc and cgroup
 * files, and expect the least of MemAvailable and every group's limit minus use, capped again by
 * the process's own RLIMIT_AS and RLIMIT_DATA. The limit cases fork a child that sets one rlimit
 * just above its current use and check that the figure lands near that headroom. The child reports
 * only through its exit code, which the parent reads back with waitpid.
 */
#include "platform/runtime/memory_left.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/temp_dir.h"

namespace tallumo {
namespace {

using testing::TempDir;
using testing::WriteBytes;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
// Stands for "no bound found", which is the answer when nothing under the root is readable.
constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();
// 104857600 kB is 100 GiB, so in the cgroup cases the group's figure, not MemAvailable, is always
// the least.
constexpr char kLotsAvailable[] = "MemTotal: 1 kB\nMemAvailable: 104857600 kB\n";

struct TreeCase {
  const char* name;
  // Files under the root, by path.
  std::vector<std::pair<const char*, std::string>> files;
  std::uint64_t left;
};

class MemoryLeftTest : public ::testing::TestWithParam<TreeCase> {};

// The process's own resource limits bound the figure too; a test run
// normally has none.
std::uint64_t OwnLimit(int resource) {
  rlimit limit{};
  ::getrlimit(resource, &limit);
  // An unlimited resource maps to kNoBound, so it never wins the min below.
  return limit.rlim_cur == RLIM_INFINITY ? kNoBound : limit.rlim_cur;
}

TEST_P(MemoryLeftTest, TakesTheLeastOfTheSystemAndEveryGroup) {
  TempDir root;
  for (const auto& [path, text] : GetParam().files) {
    const auto file = root.Path() / path;
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file.string(), text);
  }
  // For example, CgroupV2OwnGroup gives 1048576 - 524288 = 524288 bytes, which is kMiB / 2. The
  // own limits only change the expectation when the run has some.
  const std::uint64_t expected =
      std::min({GetParam().left, OwnLimit(RLIMIT_AS), OwnLimit(RLIMIT_DATA)});
  EXPECT_EQ(MemoryLeftBytes(root.Path()), expected);
}

// Worked figures: MemAvailable 2048 kB is 2 MiB, and MemFree is not used. A parent group's 4194304
// - 3145728 gives 1 MiB when the own group says "max". At a container mount the root's files give
// 2097152 - 1048576. V1 gives 8388608 - 2097152 = 6 MiB. A huge V1 limit leaves MemAvailable's 5
// MiB. Use above the limit yields 0 rather than a wrapped value.
INSTANTIATE_TEST_SUITE_P(
    Trees, MemoryLeftTest,
    ::testing::Values(
        TreeCase{"NothingReadable", {}, kNoBound},
        TreeCase{
            "MemAvailable",
            {{"proc/meminfo", "MemTotal:  8000 kB\nMemFree:  10 kB\nMemAvailable:  2048 kB\n"}},
            2 * kMiB},
        TreeCase{"CgroupV2OwnGroup",
                 {{"proc/meminfo", kLotsAvailable},
                  {"proc/self/cgroup", "0::/user/app\n"},
                  {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                  {"sys/fs/cgroup/user/app/memory.max", "1048576\n"},
                  {"sys/fs/cgroup/user/app/memory.current", "524288\n"}},
                 kMiB / 2},
        TreeCase{"CgroupV2LimitOnAGroupAbove",
                 {{"proc/meminfo", kLotsAvailable},
                  {"proc/self/cgroup", "0::/user/app\n"},
                  {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                  {"sys/fs/cgroup/user/app/memory.max", "max\n"},
                  {"sys/fs/cgroup/user/app/memory.current", "100\n"},
                  {"sys/fs/cgroup/user/memory.max", "4194304\n"},
                  {"sys/fs/cgroup/user/memory.current", "3145728\n"}},
                 kMiB},
        TreeCase{"CgroupV2MountedAtTheContainersGroup",
                 {{"proc/meminfo", kLotsAvailable},
                  {"proc/self/cgroup", "0::/docker/0123abcd\n"},
                  {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
                  {"sys/fs/cgroup/memory.max", "2097152\n"},
                  {"sys/fs/cgroup/memory.current", "1048576\n"}},
                 kMiB},
        TreeCase{"CgroupV2BesideV1",
                 {{"proc/meminfo", kLotsAvailable},
                  {"proc/self/cgroup", "4:memory:/\n0::/app\n"},
                  {"sys/fs/cgroup/unified/cgroup.controllers", ""},
                  {"sys/fs/cgroup/unified/app/memory.max", "3145728\n"},
                  {"sys/fs/cgroup/unified/app/memory.current", "0\n"}},
                 3 * kMiB},
        TreeCase{"CgroupV1",
                 {{"proc/meminfo", kLotsAvailable},
                  {"proc/self/cgroup", "5:cpu:/\n4:blkio,memory:/app\n"},
                  {"sys/fs/cgroup/memory/app/memory.limit_in_bytes", "8388608\n"},
                  {"sys/fs/cgroup/memory/app/memory.usage_in_bytes", "2097152\n"}},
                 6 * kMiB},
        TreeCase{"CgroupV1UnlimitedLeavesMemAvailable",
                 {{"proc/meminfo", "MemAvailable: 5120 kB\n"},
                  {"proc/self/cgroup", "4:memory:/app\n"},
                  {"sys/fs/cgroup/memory/app/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"sys/fs/cgroup/memory/app/memory.usage_in_bytes", "100\n"}},
                 5 * kMiB},
        TreeCase{"GroupOverItsLimit",
                 {{"proc/meminfo", kLotsAvailable},
                  {"proc/self/cgroup", "0::/app\n"},
                  {"sys/fs/cgroup/cgroup.controllers", ""},
                  {"sys/fs/cgroup/app/memory.max", "1000\n"},
                  {"sys/fs/cgroup/app/memory.current", "5000\n"}},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The process's "Key: N kB" figure from /proc/self/status, in bytes.
std::uint64_t OwnStatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // A prefix test on "key:" so that the key is matched whole, not as the start of a longer key.
    if (line.rfind(key + ":", 0) == 0) {
      std::istringstream value(line.substr(key.size() + 1));
      std::uint64_t kibibytes = 0;
      // Reading stops at " kB", leaving only the number in kibibytes.
      value >> kibibytes;
      return kibibytes * 1024;
    }
  }
  // A key that is absent counts as no use at all.
  return 0;
}

struct LimitCase {
  const char* name;
  int resource;
  const char* used_key;
};

class MemoryLeftLimitTest : public ::testing::TestWithParam<LimitCase> {};

// In a child, so that the limit never touches the test program.
TEST_P(MemoryLeftLimitTest, LeavesWhatTheLimitAllowsBeyondTheUse) {
  constexpr std::uint64_t kHeadroom = 256 * kMiB;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(GetParam().resource, &limit);
    // The hard limit is kept as it was; only the soft limit moves, to the current use plus the
    // headroom. The expected figure is therefore about kHeadroom.
    limit.rlim_cur = OwnStatusBytes(GetParam().used_key) + kHeadroom;
    // Exit code 2 tells a failed setrlimit apart from exit code 1, which means a wrong figure.
    if (::setrlimit(GetParam().resource, &limit) != 0) ::_exit(2);
    const std::uint64_t left = MemoryLeftBytes();
    // The figure is read a moment after the limit was set.
    ::_exit(left <= kHeadroom && left >= kHeadroom - 16 * kMiB ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Catches a child that was killed by a signal, which has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLeftLimitTest,
                         ::testing::Values(LimitCase{"AddressSpace", RLIMIT_AS, "VmSize"},
                                           LimitCase{"Data", RLIMIT_DATA, "VmData"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallumo
