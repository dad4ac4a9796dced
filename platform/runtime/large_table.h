#pragma once

#include <cstddef>

namespace tallumo {

// Asks the system to back a large table, just allocated and not yet
// written, with huge pages where it can: loops that go across a table of
// megabytes then meet a few pages, not thousands, and its first writes
// fault a few times, not once a 4 KiB page. Only advice; nothing fails.
void AdviseLargeTable(void* start, std::size_t bytes);

}  // namespace tallumo
