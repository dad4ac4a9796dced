#include "cli/standard_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "cli/options.h"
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

// Adds `line` (its LF gone) to the list when it holds anything but a CR.
void AddPiece(std::string_view line, std::string& called) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) return;
  if (!called.empty()) called += ',';
  called += line;
}

}  // namespace

// The same bound as the reader's: the system's, the control group's and
// this process's own limits.
std::uint64_t AvailableMemoryBytes() { return MemoryLeftBytes(); }

int ReadCalledList(int fd, std::uint64_t max_bytes, std::string& called) {
  called.clear();
  try {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    std::string line;  // the last line so far, not yet ended by an LF
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t count = ReadSome(fd, buffer.get(), kBufferBytes);
      if (count < 0) return errno;
      if (count == 0) break;
      total += static_cast<std::uint64_t>(count);
      if (total > max_bytes) return ENOMEM;
      std::string_view bytes(buffer.get(), static_cast<std::size_t>(count));
      for (auto lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
        line += bytes.substr(0, lf);
        AddPiece(line, called);
        line.clear();
        bytes.remove_prefix(lf + 1);
      }
      line += bytes;
    }
    AddPiece(line, called);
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
