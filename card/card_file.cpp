#include "card/card_file.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "platform/runtime/io_error.h"
#include "platform/runtime/memory_left.h"

namespace tallumo {
namespace {

constexpr char kBar = '|';

bool HoldsBar(std::string_view bytes) { return bytes.find(kBar) != std::string_view::npos; }

// The first `keep` bytes of a line, and whether the line holds a "|".
struct LineHead {
  std::string_view bytes;
  bool has_bar = false;
};

// Reads one line. A line the buffer holds whole is looked at where it
// lies; one that crosses the buffer's end has its head gathered in `spill`.
LineHead ReadLineHead(TextFile& file, std::size_t keep, std::string& spill) {
  TextFile::LinePiece piece = file.ReadLinePiece();
  if (piece.line_ended) return {piece.bytes.substr(0, keep), HoldsBar(piece.bytes)};
  spill.clear();
  bool has_bar = false;
  for (;;) {
    has_bar = has_bar || HoldsBar(piece.bytes);
    if (spill.size() < keep) spill.append(piece.bytes.substr(0, keep - spill.size()));
    if (piece.line_ended) return {spill, has_bar};
    piece = file.ReadLinePiece();
  }
}

// Pass 1: counts the lines that hold a "|", showing each to `observer`.
std::int64_t CountCardLines(TextFile& file, CardLineObserver* observer) {
  std::int64_t count = 0;
  while (!file.AtEnd()) {
    bool has_bar = false;
    TextFile::LinePiece piece;
    do {
      piece = file.ReadLinePiece();
      has_bar = has_bar || HoldsBar(piece.bytes);
      if (observer != nullptr) observer->LinePiece(piece.bytes);
    } while (!piece.line_ended);
    if (observer != nullptr) observer->LineEnded();
    if (has_bar) ++count;
  }
  return count;
}

// A card needing no more than this is read without asking the system how
// much memory is left: it is cheaper than the question.
constexpr std::uint64_t kSmallCardBytes = 1 << 20;

// What pass 2 takes for a card of n x n cells: the cells, and the 5n bytes
// of each line it cuts them from. Saturates instead of overflowing.
std::uint64_t CardBytes(std::uint64_t n) {
  constexpr std::uint64_t kPerCell = Card::kBytesPerCell + 1;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (n != 0 && n > kMax / n / kPerCell) return kMax;
  return n * n * kPerCell;
}

// The size of a card of `line_count` card lines, or IoError (out of memory)
// when it would take more than half of the memory left, so that the rest of
// the program and the system still have room.
std::int32_t CheckedCardSize(std::int64_t line_count) {
  if (line_count > std::numeric_limits<std::int32_t>::max()) {
    ThrowIoErrorFromErrno(ENOMEM);
  }
  const std::uint64_t needed = CardBytes(static_cast<std::uint64_t>(line_count));
  if (needed > kSmallCardBytes && needed > MemoryLeftBytes() / 2) {
    ThrowIoErrorFromErrno(ENOMEM);
  }
  return static_cast<std::int32_t>(line_count);
}

// The file read by pass 2 must be the one pass 1 counted, unchanged; ESTALE
// says that the name no longer leads to that file.
void RequireUnchanged(const FileIdentity& now, const FileIdentity& counted) {
  if (now != counted) ThrowIoErrorFromErrno(ESTALE);
}

// Cell c of a card line is its 4 bytes from byte 5c + 1: the bytes after
// the c + 1-th "|" of a line as Save writes it.
constexpr CardBuilder::RowLayout kCardLineLayout{1, 5};

// Pass 2: cuts the cells of the first `size` card lines; missing lines stay
// empty texts. It stops at the last card line it stores: what follows holds
// no cell, and a file changed since pass 1 is caught by its identity.
Card CutCells(TextFile& file, std::int32_t size) {
  CardBuilder card(size, kCardLineLayout);
  const std::size_t keep = kCardLineLayout.stride * static_cast<std::size_t>(size);
  std::string spill;
  std::int32_t row = 0;
  while (row < size && !file.AtEnd()) {
    const LineHead line = ReadLineHead(file, keep, spill);
    if (!line.has_bar) continue;
    card.AddRow(line.bytes);
    ++row;
  }
  return std::move(card).TakeCard();
}

// Pass 2 over the bytes `file` holds, or over the file opened again, which
// must be the one pass 1 counted.
Card CutCellsAgain(TextFile& file, const std::string& path, std::int32_t size) {
  if (file.Rewind()) return CutCells(file, size);
  const FileIdentity counted = file.OpenedIdentity();
  file.Close();
  file.OpenForReading(path);
  RequireUnchanged(file.OpenedIdentity(), counted);
  Card cut = CutCells(file, size);
  RequireUnchanged(file.Identity(), counted);
  return cut;
}

}  // namespace

void LoadCardLines(TextFile& file, const std::string& path, Card& card,
                   const CardSizeKnown& size_known, CardLineObserver* pass_one) {
  file.OpenForReading(path);
  const std::int32_t size = CheckedCardSize(CountCardLines(file, pass_one));
  size_known(size);
  Card cut;
  try {
    cut = CutCellsAgain(file, path, size);
  } catch (const std::bad_alloc&) {
    ThrowIoErrorFromErrno(ENOMEM);
  }
  card = std::move(cut);
}

void WriteCardText(TextFile& file, const Card& card) {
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
}

void SaveCardText(TextFile& file, const std::string& path, const Card& card) {
  file.BeginWriting(path);
  try {
    WriteCardText(file, card);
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
