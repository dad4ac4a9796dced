#include "cli/standard_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "cli/options.h"
#include "game/card_win.h"
#include "platform/runtime/memory_left.h"

namespace tallumo {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

// read(2) retried when a signal cut it short.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
  ssize_t count;
  do {
    count = ::read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

}  // namespace

// The same bound as the reader's: the system's, the control group's and
// this process's own limits.
std::uint64_t AvailableMemoryBytes() { return MemoryLeftBytes(); }

int ReadCalls(int fd, std::uint64_t max_bytes, std::vector<std::string>& calls) {
  calls.clear();
  try {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    std::string text;
    for (;;) {
      const ssize_t count = ReadSome(fd, buffer.get(), kBufferBytes);
      if (count < 0) return errno;
      if (count == 0) break;
      if (text.size() + static_cast<std::size_t>(count) > max_bytes) return ENOMEM;
      text.append(buffer.get(), static_cast<std::size_t>(count));
    }
    calls = ReadCallLines(text);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

int CopyIntoMemoryFile(int fd, std::uint64_t max_bytes, std::string& memory_path,
                       std::uint64_t& copied) {
  copied = 0;
  const int memory_fd = ::memfd_create("tallumo-standard-input", MFD_CLOEXEC);
  if (memory_fd < 0) return errno;
  const auto give_up = [memory_fd](int error) {
    ::close(memory_fd);
    return error;
  };
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  for (;;) {
    const ssize_t count = ReadSome(fd, buffer.get(), kBufferBytes);
    if (count < 0) return give_up(errno);
    if (count == 0) break;
    if (copied + static_cast<std::uint64_t>(count) > max_bytes) {
      return give_up(ENOMEM);
    }
    if (!WriteAll(memory_fd, {buffer.get(), static_cast<std::size_t>(count)})) {
      return give_up(errno);
    }
    copied += static_cast<std::uint64_t>(count);
  }
  // Left open to the end of the run: its name is how the card is read.
  memory_path = "/proc/self/fd/" + std::to_string(memory_fd);
  return 0;
}

}  // namespace tallumo
