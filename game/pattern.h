#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "game/cell.h"

namespace tallumo {

// The cells that must all be covered (marked or free) for a win, sorted.
using Mask = std::vector<Cell>;

// What counts as a win: a non-empty set of masks, of which a card must
// cover one. Named patterns make their masks for any size; a drawn one
// (a pattern file) fits its own size only. "crazy:" adds each mask's turns,
// "anywhere:" each place the mask can be moved to; a pattern made of
// several (given several times) is the union of their masks.
class Pattern {
 public:
  // One of Names(): "line", "corners", "x", "plus", "frame", "blackout",
  // "two-lines" or "stamp", or what players call one of them ("full
  // house"); else nullopt. A blank and a hyphen are alike between words.
  static std::optional<Pattern> Named(std::string_view word);
  // Every name Named knows, in the order a host is offered them: each
  // pattern's own name followed by what players call it ("blackout", "full
  // house"), words apart by a blank.
  static const std::vector<std::string_view>& Names();
  // The marked and free cells of `drawn`, as one mask, for cards of its
  // size. `name` is the pattern as given, for messages.
  static Pattern Drawn(const Card& drawn, std::string name = {});

  // The same masks in each of their turns by 0, 90, 180 and 270 degrees.
  Pattern Crazy() const;
  // The same masks moved as a whole to every place where they fit.
  Pattern Anywhere() const;
  // Wins when either pattern wins.
  void Add(const Pattern& other);

  // Gives every part of the pattern the name it was given by, for messages.
  void SetName(const std::string& name);

  // Why a size x size card cannot be played for this pattern ("a 3 x 3
  // card does not fit the 5 x 5 pattern kite.txt"); nullopt when it can.
  std::optional<std::string> SizeProblem(std::int32_t size) const;
  bool Fits(std::int32_t size) const { return !SizeProblem(size); }

  // The distinct masks for a size x size card the pattern fits, sorted; none
  // for a 0 x 0 card, which never wins.
  std::vector<Mask> Masks(std::int32_t size) const;
  // As above, or nullopt once the masks would hold more than `most_cells`
  // cells in all: a pattern such as two-lines grows with the square of a
  // large card's size.
  std::optional<std::vector<Mask>> MasksWithin(std::int32_t size, std::int64_t most_cells) const;
  // Whether those masks hold at most `most_cells` cells in all; counted
  // without keeping them.
  bool MasksFitWithin(std::int32_t size, std::int64_t most_cells) const;
  // Calls `visit` with each mask for a size x size card the pattern fits,
  // its cells in no set order and a mask perhaps more than once, until
  // `visit` gives false; gives whether it went through them all. Nothing is
  // kept: a large card's lines cost one line's memory.
  using MaskVisit = std::function<bool(const Mask&)>;
  bool VisitMasks(std::int32_t size, const MaskVisit& visit) const;
  // The drawn size when every part is a pattern file of one size, else 0.
  std::int32_t DrawnSize() const;

  // The names for messages, what players call them in brackets: "line (one
  // line), two lines, corners (four corners), ...".
  static std::string_view NamedWords();

 private:
  enum class Shape { kLine, kCorners, kX, kPlus, kFrame, kBlackout, kTwoLines, kStamp, kDrawn };
  struct Part {
    Shape shape = Shape::kLine;
    std::string name;             // as given
    std::int32_t drawn_size = 0;  // kDrawn
    Mask drawn;                   // kDrawn
    bool crazy = false;
    bool anywhere = false;
  };
  std::vector<Part> parts_;

  struct ShapeName {
    std::string_view name;
    Shape shape;
  };
  // What players call each shape comes right after its own name.
  static const ShapeName kShapeNames[];

  // Each calls `visit` with the part's masks, as VisitMasks does: the
  // shape's own, then with their turns and moves.
  static bool VisitShapeMasks(const Part& part, std::int32_t size, const MaskVisit& visit);
  static bool VisitPartMasks(const Part& part, std::int32_t size, const MaskVisit& visit);
  static std::optional<std::string> PartSizeProblem(const Part& part, std::int32_t size);
};

// Reads a pattern file into `drawn`; gives why it could not, or nullopt.
using PatternFileReader =
    std::function<std::optional<std::string>(const std::string& path, Card& drawn)>;

// A pattern read from its text: a named word or a file, with any of the
// prefixes "crazy:" and "anywhere:" (a file named "crazy:x" is "./crazy:x").
// A file that marks no cell is refused.
struct PatternRead {
  std::optional<Pattern> pattern;
  std::string problem;  // when there is no pattern
};
PatternRead ReadPattern(std::string_view text, const PatternFileReader& read_file);
// As above, files read with the card reader; a name that is no file is an
// UnknownPattern.
PatternRead ReadPattern(std::string_view text);

// Why `name`, neither a named pattern nor a file, is no pattern: `unknown
// pattern "fullhouse"; patterns are: ...`.
std::string UnknownPattern(std::string_view name);

// The words of a pattern's text: its prefixes and what they apply to.
struct PatternWords {
  bool crazy = false;
  bool anywhere = false;
  std::string base;  // a named word or a file's path
};
PatternWords SplitPatternText(std::string_view text);

}  // namespace tallumo
