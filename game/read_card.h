#pragma once

#include <optional>
#include <string>

#include "card/card.h"

namespace tallumo {

// Reads the card file at `path` into `card` with the card reader; gives why
// it could not, or nullopt.
std::optional<std::string> ReadCardOnly(const std::string& path, Card& card);

// What a card file says besides its table.
struct CardHead {
  // The first line that is not empty once trimmed and is no code line;
  // empty when there is none.
  std::string title;
  // The normal claim code of the first "# code" line before the table;
  // empty when there is none or it holds no valid code.
  std::string code;
};
// The same as ReadCardOnly, and the file's title and code into `head`.
std::optional<std::string> ReadCardAndHead(const std::string& path, Card& card, CardHead& head);

}  // namespace tallumo
