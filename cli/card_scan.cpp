#include "cli/card_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace tallumo {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kBar = '|';
constexpr char kDataEnd = '\x1A';

// Follows the reader's line rules over the data, fed a buffer at a time.
class LineScanner {
 public:
  explicit LineScanner(std::int64_t bars_per_card_line) : bars_expected_(bars_per_card_line) {}

  // Takes the next bytes; false once a 0x1A has ended the data.
  bool Feed(std::string_view bytes) {
    bool data_goes_on = true;
    if (const auto* stop =
            static_cast<const char*>(std::memchr(bytes.data(), kDataEnd, bytes.size()))) {
      bytes = bytes.substr(0, static_cast<std::size_t>(stop - bytes.data()));
      data_goes_on = false;
    }
    while (!bytes.empty()) {
      if (after_cr_) {
        after_cr_ = false;
        if (bytes.front() == kLf) bytes.remove_prefix(1);
        continue;
      }
      const auto* cr = static_cast<const char*>(std::memchr(bytes.data(), kCr, bytes.size()));
      const std::size_t length = cr ? static_cast<std::size_t>(cr - bytes.data()) : bytes.size();
      TakeLinePiece(bytes.substr(0, length));
      if (cr == nullptr) break;
      EndLine();
      after_cr_ = true;
      bytes.remove_prefix(length + 1);
    }
    return data_goes_on;
  }

  CardScan Finish() {
    // The last line needs no terminator.
    if (bars_ > 0) EndLine();
    return scan_;
  }

 private:
  void TakeLinePiece(std::string_view piece) {
    bars_ += std::count(piece.begin(), piece.end(), kBar);
    if (scan_.lone_lf_line == 0 && std::memchr(piece.data(), kLf, piece.size()) != nullptr) {
      scan_.lone_lf_line = line_;
    }
  }

  void EndLine() {
    if (bars_ > 0) {
      ++scan_.card_lines;
      if (bars_expected_ != 0 && bars_ != bars_expected_ && scan_.odd_bars_line == 0) {
        scan_.odd_bars_line = line_;
        scan_.odd_bars_count = bars_;
      }
    }
    ++line_;
    bars_ = 0;
  }

  std::int64_t bars_expected_;
  CardScan scan_;
  std::int64_t line_ = 1;
  std::int64_t bars_ = 0;  // in the line so far
  bool after_cr_ = false;  // the last byte taken ended a line at a CR
};

}  // namespace

std::optional<CardScan> ScanCardFile(const std::string& path, std::int64_t bars_per_card_line) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  LineScanner scanner(bars_per_card_line);
  bool readable = true;
  for (;;) {
    const ssize_t count = ::read(fd, buffer.get(), kBufferBytes);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) readable = false;
    if (count <= 0) break;
    if (!scanner.Feed({buffer.get(), static_cast<std::size_t>(count)})) break;
  }
  ::close(fd);
  if (!readable) return std::nullopt;
  return scanner.Finish();
}

std::vector<std::string> CardWarnings(const CardScan& scan, std::int32_t size) {
  std::vector<std::string> warnings;
  if (scan.lone_lf_line != 0) {
    warnings.push_back("line " + std::to_string(scan.lone_lf_line) +
                       " holds an LF that follows no CR: card files need "
                       "CR LF line ends, and lines that end in LF alone "
                       "read as one line");
  }
  if (scan.odd_bars_line != 0 && size > 0) {
    const std::string n = std::to_string(size);
    warnings.push_back("line " + std::to_string(scan.odd_bars_line) + " holds " +
                       std::to_string(scan.odd_bars_count) + " \"|\" where a row of a " + n +
                       " x " + n + " card holds " + std::to_string(size + 1));
  }
  return warnings;
}

}  // namespace tallumo
