#pragma once

#include <cstddef>

namespace tallumo::bench {

// Bytes of heap in use through operator new, and the most in use since the
// last ResetHeapPeak().
std::size_t HeapInUse();
std::size_t HeapPeak();
void ResetHeapPeak();

}  // namespace tallumo::bench
