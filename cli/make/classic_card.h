#pragma once

// The classic printed card as a PDF content stream: the card that
// game/classic_card_layout.h lays out, drawn in PDF operators, with the
// QR code of its serial or of the link to follow it.
//
// Coordinates are millimetres from the page's top-left corner, y going
// down: the page's content starts with PageTransform.

#include <string>
#include <string_view>

#include "card/card.h"
#include "cli/make/classic_layout.h"
#include "game/classic_card_layout.h"

namespace tallumo {

// Sets up millimetres, y down, on a page `height` mm high.
void AppendPageTransform(std::string& out, double height);

// The grey cut lines through the middle of the gaps between the cards.
void AppendCutLines(std::string& out, const ClassicLayout& layout);

// `card` in `slot` of `layout`, its QR code holding `code`.
void AppendClassicCard(std::string& out, const ClassicLayout& layout, std::int32_t slot,
                       const Card& card, const ClassicCardLabel& label, std::string_view code);

}  // namespace tallumo
