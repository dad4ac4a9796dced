#include "game/read_card.h"

#include "card/card_file.h"
#include "game/claim_code.h"
#include "platform/runtime/text_file.h"

namespace tallumo {
namespace {

// The title and code of a card file's bytes. The table begins at the first
// line with a "|", as the card reader counts card lines; a code line after
// it is not the card's.
CardHead HeadOf(std::string_view bytes) {
  CardHead head;
  bool title_found = false;
  bool code_found = false;
  bool in_table = false;
  TextLines lines(bytes);
  for (std::string_view line; lines.Next(line);) {
    in_table = in_table || line.find('|') != std::string_view::npos;
    // A code line is never the title: the code would become the serial, which
    // everyone sees.
    if (IsClaimCodeLine(line)) {
      if (!in_table && !code_found) head.code = ClaimCodeOfLine(line);
      code_found = code_found || !in_table;
      continue;
    }
    if (!title_found && !TrimText(line).empty()) {
      head.title = line;
      title_found = true;
    }
    if (title_found && in_table) break;
  }
  return head;
}

}  // namespace

std::optional<std::string> ReadCardOnly(const std::string& path, Card& card) {
  return ReadCardAndClose(path, card).failure;
}

std::optional<std::string> ReadCardAndHead(const std::string& path, Card& card, CardHead& head) {
  return ReadCardAndClose(path, card, [&head](std::string_view bytes) { head = HeadOf(bytes); })
      .failure;
}

}  // namespace tallumo
