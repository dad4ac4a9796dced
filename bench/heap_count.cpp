// Replaces the global allocation functions to count the heap in use. The
// benchmarks run on one thread.
#include "bench/heap_count.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
std::size_t heap_in_use = 0;
std::size_t heap_peak = 0;
}  // namespace

namespace tallumo::bench {

std::size_t HeapInUse() { return heap_in_use; }
std::size_t HeapPeak() { return heap_peak; }
void ResetHeapPeak() { heap_peak = heap_in_use; }

}  // namespace tallumo::bench

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  heap_in_use += malloc_usable_size(block);
  heap_peak = std::max(heap_peak, heap_in_use);
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  heap_in_use -= malloc_usable_size(block);
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
