#include "game/pattern.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "game/card_lines.h"
#include "game/read_card.h"

namespace tallumo {
namespace {

constexpr std::string_view kCrazyPrefix = "crazy:";
constexpr std::string_view kAnywherePrefix = "anywhere:";

std::string SizeText(std::int32_t size) {
  return std::to_string(size) + " x " + std::to_string(size);
}

// Takes a mask's cells from `budget`; false when too few were left.
bool Spend(std::int64_t& budget, std::size_t cells) {
  const auto wanted = static_cast<std::int64_t>(cells);
  if (wanted > budget) return false;
  budget -= wanted;
  return true;
}

Mask Sorted(Mask mask) {
  std::ranges::sort(mask);
  mask.erase(std::unique(mask.begin(), mask.end()), mask.end());
  return mask;
}

// The cells of a size x size card for which `holds` is true.
template <typename Holds>
Mask CellsWhere(std::int32_t size, const Holds& holds) {
  Mask mask;
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) {
      if (holds(col, row)) mask.push_back({col, row});
    }
  }
  return mask;
}

// The cells of one line across a size x size card.
Mask LineMask(const CardLine& line, std::int32_t size) {
  Mask mask;
  mask.reserve(static_cast<std::size_t>(size));
  for (std::int32_t i = 0; i < size; ++i) mask.push_back(LineCell(line, i, size));
  return mask;
}

bool CoversAnyCell(const Card& card) {
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      if (IsCoveredCell(card, col, row)) return true;
    }
  }
  return false;
}

// The mask turned a quarter clockwise about the card's centre.
Mask Turned(const Mask& mask, std::int32_t size) {
  Mask turned;
  for (const Cell& cell : mask) turned.push_back({size - 1 - cell.row, cell.col});
  return Sorted(std::move(turned));
}

}  // namespace

const Pattern::ShapeName Pattern::kShapeNames[] = {
    {"line", Shape::kLine},
    {"one line", Shape::kLine},
    {"two lines", Shape::kTwoLines},
    {"corners", Shape::kCorners},
    {"four corners", Shape::kCorners},
    {"x", Shape::kX},
    {"plus", Shape::kPlus},
    {"frame", Shape::kFrame},
    {"blackout", Shape::kBlackout},
    {"full house", Shape::kBlackout},
    {"stamp", Shape::kStamp},
};

namespace {

// `given` is `name` with any blank between its words written as a hyphen,
// as "two-lines" has always been.
bool IsName(std::string_view given, std::string_view name) {
  if (given.size() != name.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] != name[i] && !(given[i] == '-' && name[i] == ' ')) return false;
  }
  return true;
}

}  // namespace

std::optional<Pattern> Pattern::Named(std::string_view word) {
  for (const auto& [name, shape] : kShapeNames) {
    if (!IsName(word, name)) continue;
    Part part;
    part.shape = shape;
    part.name = word;
    Pattern pattern;
    pattern.parts_.push_back(std::move(part));
    return pattern;
  }
  return std::nullopt;
}

const std::vector<std::string_view>& Pattern::Names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const ShapeName& shape : kShapeNames) all.push_back(shape.name);
    return all;
  }();
  return names;
}

std::string_view Pattern::NamedWords() {
  return "line (one line), two lines, corners (four corners), x, plus, frame, "
         "blackout (full house), stamp";
}

std::string UnknownPattern(std::string_view name) {
  return "unknown pattern \"" + std::string(name) +
         "\"; patterns are: " + std::string(Pattern::NamedWords()) + ", or a pattern file";
}

Pattern Pattern::Drawn(const Card& drawn, std::string name) {
  Part part;
  part.shape = Shape::kDrawn;
  part.name = std::move(name);
  part.drawn_size = drawn.CardCols();
  for (std::int32_t col = 0; col < drawn.CardCols(); ++col) {
    for (std::int32_t row = 0; row < drawn.CardRows(); ++row) {
      if (IsCoveredCell(drawn, col, row)) part.drawn.push_back({col, row});
    }
  }
  Pattern pattern;
  pattern.parts_.push_back(std::move(part));
  return pattern;
}

Pattern Pattern::Crazy() const {
  Pattern crazy = *this;
  for (Part& part : crazy.parts_) part.crazy = true;
  return crazy;
}

Pattern Pattern::Anywhere() const {
  Pattern anywhere = *this;
  for (Part& part : anywhere.parts_) part.anywhere = true;
  return anywhere;
}

void Pattern::Add(const Pattern& other) {
  parts_.insert(parts_.end(), other.parts_.begin(), other.parts_.end());
}

void Pattern::SetName(const std::string& name) {
  for (Part& part : parts_) part.name = name;
}

std::optional<std::string> Pattern::PartSizeProblem(const Part& part, std::int32_t size) {
  if (part.shape == Shape::kDrawn) {
    if (size == part.drawn_size) return std::nullopt;
    return "a " + SizeText(size) + " card does not fit the " + SizeText(part.drawn_size) +
           " pattern " + part.name;
  }
  // Two different lines, or a 2 x 2 block, need two rows at least; a 0 x 0
  // card never wins, and needs no refusal.
  const bool needs_two = part.shape == Shape::kTwoLines || part.shape == Shape::kStamp;
  if (needs_two && size == 1) {
    return "a " + SizeText(size) + " card is too small for the pattern " + part.name +
           " (2 x 2 or more)";
  }
  return std::nullopt;
}

std::optional<std::string> Pattern::SizeProblem(std::int32_t size) const {
  for (const Part& part : parts_) {
    if (auto problem = PartSizeProblem(part, size)) return problem;
  }
  return std::nullopt;
}

std::int32_t Pattern::DrawnSize() const {
  std::int32_t size = 0;
  for (const Part& part : parts_) {
    if (part.shape != Shape::kDrawn || (size != 0 && size != part.drawn_size)) return 0;
    size = part.drawn_size;
  }
  return size;
}

bool Pattern::VisitShapeMasks(const Part& part, std::int32_t size, const MaskVisit& visit) {
  const std::int32_t last = size - 1;
  switch (part.shape) {
    case Shape::kLine:
      for (const CardLine& line : CardLines(size)) {
        if (!visit(LineMask(line, size))) return false;
      }
      return true;
    case Shape::kCorners:
      return visit(CellsWhere(size, [last](std::int32_t c, std::int32_t r) {
        return (c == 0 || c == last) && (r == 0 || r == last);
      }));
    case Shape::kX:
      return visit(CellsWhere(
          size, [last](std::int32_t c, std::int32_t r) { return c == r || c == last - r; }));
    case Shape::kPlus:
      return visit(CellsWhere(
          size, [size](std::int32_t c, std::int32_t r) { return c == size / 2 || r == size / 2; }));
    case Shape::kFrame:
      return visit(CellsWhere(size, [last](std::int32_t c, std::int32_t r) {
        return c == 0 || c == last || r == 0 || r == last;
      }));
    case Shape::kBlackout:
      return visit(CellsWhere(size, [](std::int32_t, std::int32_t) { return true; }));
    case Shape::kTwoLines: {
      std::vector<Mask> lines;
      for (const CardLine& line : CardLines(size)) lines.push_back(Sorted(LineMask(line, size)));
      std::ranges::sort(lines);
      lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
      Mask both;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
          both = lines[i];
          both.insert(both.end(), lines[j].begin(), lines[j].end());
          if (!visit(both)) return false;
        }
      }
      return true;
    }
    case Shape::kStamp:
      if (size < 2) return true;
      for (const std::int32_t col : {0, last - 1}) {
        for (const std::int32_t row : {0, last - 1}) {
          if (!visit({{col, row}, {col, row + 1}, {col + 1, row}, {col + 1, row + 1}})) {
            return false;
          }
        }
      }
      return true;
    case Shape::kDrawn:
      return visit(part.drawn);
  }
  return true;
}

bool Pattern::VisitPartMasks(const Part& part, std::int32_t size, const MaskVisit& visit) {
  // The mask's bounding box, moved to every place where it fits.
  const auto moved = [&](const Mask& mask) {
    if (!part.anywhere) return visit(mask);
    if (mask.empty()) return true;
    const auto [least_col, most_col] = std::ranges::minmax(mask, {}, &Cell::col);
    const auto [least_row, most_row] = std::ranges::minmax(mask, {}, &Cell::row);
    Mask there;
    for (std::int32_t col = -least_col.col; col + most_col.col < size; ++col) {
      for (std::int32_t row = -least_row.row; row + most_row.row < size; ++row) {
        there.clear();
        for (const Cell& cell : mask) there.push_back({cell.col + col, cell.row + row});
        if (!visit(there)) return false;
      }
    }
    return true;
  };
  return VisitShapeMasks(part, size, [&](const Mask& mask) {
    if (!moved(mask)) return false;
    if (!part.crazy) return true;
    Mask turned = mask;
    for (int turn = 1; turn < 4; ++turn) {
      turned = Turned(turned, size);
      if (!moved(turned)) return false;
    }
    return true;
  });
}

bool Pattern::VisitMasks(std::int32_t size, const MaskVisit& visit) const {
  if (size <= 0) return true;
  for (const Part& part : parts_) {
    if (!VisitPartMasks(part, size, visit)) return false;
  }
  return true;
}

std::optional<std::vector<Mask>> Pattern::MasksWithin(std::int32_t size,
                                                      std::int64_t most_cells) const {
  std::vector<Mask> masks;
  std::int64_t budget = most_cells;
  const bool all = VisitMasks(size, [&](const Mask& mask) {
    if (!Spend(budget, mask.size())) return false;
    masks.push_back(Sorted(mask));
    return true;
  });
  if (!all) return std::nullopt;
  std::ranges::sort(masks);
  masks.erase(std::unique(masks.begin(), masks.end()), masks.end());
  return masks;
}

bool Pattern::MasksFitWithin(std::int32_t size, std::int64_t most_cells) const {
  std::int64_t budget = most_cells;
  return VisitMasks(size, [&](const Mask& mask) { return Spend(budget, mask.size()); });
}

std::vector<Mask> Pattern::Masks(std::int32_t size) const {
  return *MasksWithin(size, std::numeric_limits<std::int64_t>::max());
}

PatternWords SplitPatternText(std::string_view text) {
  PatternWords words;
  for (;;) {
    if (text.starts_with(kCrazyPrefix)) {
      words.crazy = true;
      text.remove_prefix(kCrazyPrefix.size());
    } else if (text.starts_with(kAnywherePrefix)) {
      words.anywhere = true;
      text.remove_prefix(kAnywherePrefix.size());
    } else {
      break;
    }
  }
  words.base = text;
  return words;
}

PatternRead ReadPattern(std::string_view text, const PatternFileReader& read_file) {
  const PatternWords words = SplitPatternText(text);
  PatternRead read;
  std::optional<Pattern> pattern = Pattern::Named(words.base);
  if (!pattern) {
    Card drawn;
    if (auto problem = read_file(words.base, drawn)) {
      read.problem = std::move(*problem);
      return read;
    }
    if (!CoversAnyCell(drawn)) {
      read.problem = std::string(text) + ": the pattern marks no cell";
      return read;
    }
    pattern = Pattern::Drawn(drawn);
  }
  if (words.crazy) pattern = pattern->Crazy();
  if (words.anywhere) pattern = pattern->Anywhere();
  pattern->SetName(std::string(text));
  read.pattern = std::move(pattern);
  return read;
}

PatternRead ReadPattern(std::string_view text) {
  return ReadPattern(text, [text](const std::string& path, Card& drawn) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::optional(UnknownPattern(path));
    std::optional<std::string> problem = ReadCardOnly(path, drawn);
    if (problem) problem = std::string(text) + ": cannot read pattern: " + *problem;
    return problem;
  });
}

}  // namespace tallumo
