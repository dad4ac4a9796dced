#include "card/card_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <string_view>

#include "platform/runtime/io_error.h"

namespace tallumo {
namespace {

constexpr char kBar = '|';

// Reads one line; keeps at most `keep` of its first bytes in `head` and
// tells whether the line holds a "|" anywhere.
bool ReadCardLine(TextFile& file, std::size_t keep, std::string& head) {
  head.clear();
  bool has_bar = false;
  bool line_ended = false;
  while (!line_ended) {
    const std::string_view piece = file.ReadLinePiece(line_ended);
    has_bar = has_bar || piece.find(kBar) != std::string_view::npos;
    if (head.size() < keep) {
      head.append(piece.substr(0, keep - head.size()));
    }
  }
  return has_bar;
}

std::int64_t CountCardLines(TextFile& file) {
  std::string nothing;
  std::int64_t count = 0;
  while (!file.Eof()) {
    if (ReadCardLine(file, 0, nothing)) ++count;
  }
  return count;
}

// Memory the system can still give, in bytes.
std::uint64_t AvailableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kibibytes = 0;
  while (meminfo >> key >> kibibytes) {
    if (key == "MemAvailable:") return kibibytes * 1024;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The size of a card of `line_count` card lines, or IoError (out of memory)
// when its cells would not fit in the memory that is left.
std::int32_t CheckedCardSize(std::int64_t line_count) {
  if (line_count > std::numeric_limits<std::int32_t>::max()) {
    ThrowIoErrorFromErrno(ENOMEM);
  }
  const auto n = static_cast<std::uint64_t>(line_count);
  // Per line, pass 2 also holds the 5N bytes it cuts the cells from.
  const std::uint64_t budget = AvailableMemoryBytes();
  if (n != 0 && n > budget / n / (Card::kBytesPerCell + 1)) {
    ThrowIoErrorFromErrno(ENOMEM);
  }
  return static_cast<std::int32_t>(line_count);
}

std::string_view CellOfLine(std::string_view line, std::int32_t col) {
  const std::size_t start = 5 * static_cast<std::size_t>(col) + 1;
  if (start >= line.size()) return {};
  return line.substr(start, kCellBytes);
}

// Pass 2: cuts the cells of the first `size` card lines; missing lines stay
// empty texts, card lines past the size are not stored.
Card CutCells(TextFile& file, std::int32_t size) {
  CardBuilder card(size);
  const std::size_t keep = 5 * static_cast<std::size_t>(size);
  std::string line;
  std::int32_t row = 0;
  while (!file.Eof()) {
    if (!ReadCardLine(file, row < size ? keep : 0, line) || row >= size) {
      continue;
    }
    for (std::int32_t col = 0; col < size; ++col) {
      card.AddCell(CellOfLine(line, col));
    }
    ++row;
  }
  return std::move(card).TakeCard();
}

}  // namespace

void LoadCardLines(TextFile& file, const std::string& path, Card& card,
                   const CardSizeKnown& size_known) {
  file.Reset(path);
  const std::int32_t size = CheckedCardSize(CountCardLines(file));
  size_known(size);
  file.Close();
  file.Reset(path);
  try {
    card = CutCells(file, size);
  } catch (const std::bad_alloc&) {
    ThrowIoErrorFromErrno(ENOMEM);
  }
}

void SaveCardText(TextFile& file, const std::string& path, const Card& card) {
  file.Rewrite(path);
  try {
    const std::string border = BorderLine(card.CardRows());
    file.WriteLine(border);
    std::string line;
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      line.clear();
      for (std::int32_t col = 0; col < card.CardCols(); ++col) {
        line += kBar;
        line += card.CardCells(col, row);
      }
      line += kBar;
      file.WriteLine(line);
      file.WriteLine(border);
    }
  } catch (...) {
    file.Discard();
    throw;
  }
}

std::string BorderLine(std::int32_t n) {
  std::string line = "+";
  line.reserve(1 + 5 * static_cast<std::size_t>(n > 0 ? n : 0));
  for (std::int32_t i = 0; i < n; ++i) line += "----+";
  return line;
}

}  // namespace tallumo
