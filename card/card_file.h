#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "card/card.h"
#include "platform/runtime/text_file.h"

namespace tallumo {

// Told the new card's size between the two passes of LoadCardLines.
using CardSizeKnown = std::function<void(std::int32_t size)>;

// Shown every line that pass 1 of LoadCardLines reads, cut by the line
// rules: the line's bytes in one or more pieces, then its end. For a caller
// that wants to know more of the file than its cells, without a pass of its
// own over it.
class CardLineObserver {
 public:
  virtual void LinePiece(std::string_view bytes) = 0;
  virtual void LineEnded() = 0;

 protected:
  ~CardLineObserver() = default;
};

// Reads the card file at `path` into `card`. Every line that holds a "|" is a
// card line; N card lines make an N x N card, and cell (c, r) is the 4 bytes
// of card line r that start at byte 5c + 2 (1-based).
//
// The first pass counts the card lines and hands N to `size_known`; the
// second cuts the cells, from the bytes pass 1 read when one read brought
// in the whole file, else from the file opened again. `card` is replaced only when
// both passes succeed: on any failure it is left whole, as it was. A card
// that would take more than half of the memory left is refused before the
// second pass (ENOMEM), and so is a file that was replaced or changed
// between or during the passes (ESTALE). `file` is left open for the caller
// to close. `pass_one`, when given, is shown every line of pass 1.
void LoadCardLines(TextFile& file, const std::string& path, Card& card,
                   const CardSizeKnown& size_known, CardLineObserver* pass_one = nullptr);

// Writes `card` to `path` as border lines and row lines, cells exactly as
// stored. `file` is left open: the caller's Close() puts the new file in
// place, and nothing replaces the old file unless the write succeeded.
void SaveCardText(TextFile& file, const std::string& path, const Card& card);

// Writes `card`'s border lines and row lines into `file`, open for writing:
// what SaveCardText writes, for a caller that writes more lines around it.
void WriteCardText(TextFile& file, const Card& card);

// "+" followed by n copies of "----+".
std::string BorderLine(std::int32_t n);

}  // namespace tallumo
