#pragma once

// The printable sheet of a run's cards: a PDF, vector drawn, its text
// embedded, each card as the window draws it under its serial and its claim
// code.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "card/card.h"
#include "cli/make/sheet_layout.h"

namespace tallumo {

// The title printed above card `index` (from 0), and its claim code (none
// when empty).
using CardTitleOf = std::function<std::string(std::size_t index)>;
using CardClaimCodeOf = std::function<std::string(std::size_t index)>;

// Writes `cards` to the PDF `path` on `paper`, with `kind_name` ("75-ball")
// in small print beside each title and "code K7Q2PX" at the title's right.
// The file appears only once written whole. Throws WriteFailure. Needs a
// QGuiApplication.
void WriteCardSheet(const std::string& path, std::span<const Card> cards,
                    std::string_view kind_name, Paper paper, const CardTitleOf& title_of,
                    const CardClaimCodeOf& claim_code_of);

}  // namespace tallumo
