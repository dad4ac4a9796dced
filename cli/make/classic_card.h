#pragma once

// The classic printed card, black on white, as a PDF content stream: a thin
// black grid of square cells, the numbers large, bold and centred, FREE in
// the free cell; over the columns B I N G O (75-ball) or a thin band of its
// own colour over each (80-ball); under the grid the card's serial and the
// set's seed in small print, and a QR code holding the serial alone, which
// a scanner types into the caller's claim field.
//
// Coordinates are millimetres from the page's top-left corner, y going
// down: the page's content starts with PageTransform.

#include <string>
#include <string_view>

#include "card/card.h"
#include "cli/make/classic_layout.h"

namespace tallumo {

// A QR code's module, and how far the code keeps from the grid above it:
// the 4 modules of clear space that a scanner needs to find the code.
inline constexpr double kQrModule = 0.55;  // mm
inline constexpr double kQrGap = 4 * kQrModule;

// Sets up millimetres, y down, on a page `height` mm high.
void AppendPageTransform(std::string& out, double height);

// The grey cut lines through the middle of the gaps between the cards.
void AppendCutLines(std::string& out, const ClassicLayout& layout);

// What goes under a card: its serial ("0017") and its set's seed.
struct CardLabel {
  std::string_view serial;
  std::string_view seed;
};

// `card` in `slot` of `layout`.
void AppendClassicCard(std::string& out, const ClassicLayout& layout, std::int32_t slot,
                       const Card& card, const CardLabel& label);

}  // namespace tallumo
