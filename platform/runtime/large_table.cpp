#include "platform/runtime/large_table.h"

#include <sys/mman.h>

#include <cstdint>

namespace tallumo {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void AdviseLargeTable(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Only whole huge pages inside the table can be huge.
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (first < last) {
    // The same table, stepped to its first huge page.
    ::madvise(static_cast<char*>(start) + (first - begin), last - first, MADV_HUGEPAGE);
  }
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace tallumo
