#pragma once

// The printable sheet of a run's cards in the classic style: see
// classic_card.h for a card, classic_layout.h for a page.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "card/card.h"
#include "cli/make/classic_layout.h"

namespace tallumo {

// The serial printed on card `index` (from 0), "0017", and its claim code,
// "K7Q2PX" (none when empty).
using CardSerialOf = std::function<std::string(std::size_t index)>;
using CardClaimCodeOf = std::function<std::string(std::size_t index)>;
// What the QR code of the card of `serial` and `claim_code` holds: the
// serial, or a link.
using CardCodeOf = std::function<std::string(std::string_view serial, std::string_view claim_code)>;

// Writes `cards` to the PDF `path` laid out as `request` asks, each with
// its serial, its claim code and its QR code. The file appears only once
// written whole, and never in place of an entry at `path`. Without
// SOURCE_DATE_EPOCH the PDF holds no date, so that the same cards make the
// same bytes. Throws WriteFailure.
void WriteClassicSheet(const std::string& path, std::span<const Card> cards,
                       const ClassicRequest& request, const CardSerialOf& serial_of,
                       const CardClaimCodeOf& claim_code_of, const CardCodeOf& code_of);

}  // namespace tallumo
