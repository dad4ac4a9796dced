#pragma once

// The card file's rules and the number check written out again, as plainly
// and slowly as they read, for the fuzz targets to hold the real code to.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card.h"
#include "card/number_check.h"

// The model is the yardstick, not the code under test: its branches would
// only add noise to the fuzzer's coverage, and time.
#define TALLUMO_MODEL __attribute__((no_sanitize("coverage")))

namespace tallumo::fuzz {

// Ends the run as a crash that the fuzzer reports, with what went wrong.
TALLUMO_MODEL inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "rule broken: %s\n", what);
  std::abort();
}

// Lines: CR ends a line and takes one LF after it; an LF alone stays; 0x1A
// ends the data; the last line needs no terminator and a final CR makes no
// empty line after it. Data without any CR before its 0x1A has its lines end
// at LF instead.
TALLUMO_MODEL inline std::vector<std::string> SplitLines(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, bytes.find('\x1A'));
  const char line_end = data.find('\r') == std::string_view::npos ? '\n' : '\r';
  std::vector<std::string> lines;
  std::string line;
  bool line_open = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char byte = data[i];
    if (byte == line_end) {
      lines.push_back(line);
      line.clear();
      line_open = false;
      if (line_end == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      continue;
    }
    line += byte;
    line_open = true;
  }
  if (line_open) lines.push_back(line);
  return lines;
}

// A card as the rules make it: size x size texts, column first.
struct ModelCard {
  std::int32_t size = 0;
  std::vector<std::string> cells;

  TALLUMO_MODEL std::string& At(std::int32_t col, std::int32_t row) {
    return cells[static_cast<std::size_t>(col) * size + row];
  }
  TALLUMO_MODEL const std::string& At(std::int32_t col, std::int32_t row) const {
    return cells[static_cast<std::size_t>(col) * size + row];
  }
};

// Card lines hold a "|"; N of them make N x N cells; cell (c, r) is the 4
// bytes of card line r from 1-based byte 5c + 2, or what is there of them.
TALLUMO_MODEL inline std::vector<std::string> CardLinesOf(std::string_view bytes) {
  std::vector<std::string> card_lines;
  for (const std::string& line : SplitLines(bytes)) {
    if (line.find('|') != std::string::npos) card_lines.push_back(line);
  }
  return card_lines;
}

TALLUMO_MODEL inline ModelCard CutModel(const std::vector<std::string>& card_lines) {
  ModelCard card;
  card.size = static_cast<std::int32_t>(card_lines.size());
  card.cells.resize(card_lines.size() * card_lines.size());
  for (std::int32_t col = 0; col < card.size; ++col) {
    for (std::int32_t row = 0; row < card.size; ++row) {
      const std::string& line = card_lines[row];
      const std::size_t start = 5 * static_cast<std::size_t>(col) + 1;
      card.At(col, row) = start < line.size() ? line.substr(start, 4) : "";
    }
  }
  return card;
}

TALLUMO_MODEL inline ModelCard ReadModel(std::string_view bytes) {
  return CutModel(CardLinesOf(bytes));
}

TALLUMO_MODEL inline ModelCard ModelOf(const Card& card) {
  ModelCard model;
  model.size = card.CardRows();
  model.cells.resize(static_cast<std::size_t>(model.size) * model.size);
  for (std::int32_t col = 0; col < model.size; ++col) {
    for (std::int32_t row = 0; row < model.size; ++row) {
      model.At(col, row) = std::string(card.CardCells(col, row));
    }
  }
  return model;
}

TALLUMO_MODEL inline bool SameCard(const Card& card, const ModelCard& model) {
  return card.CardCols() == model.size && card.CardRows() == model.size &&
         ModelOf(card).cells == model.cells;
}

TALLUMO_MODEL inline std::string_view Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// The fields as the check splits them: at every comma, empty ones included.
TALLUMO_MODEL inline std::vector<std::string> FieldsOf(std::string_view called) {
  std::vector<std::string> fields(1);
  for (const char byte : called) {
    if (byte == ',') {
      fields.emplace_back();
    } else {
      fields.back() += byte;
    }
  }
  return fields;
}

struct ModelCheck {
  std::string checked_text = "checked ";
  std::string hit_text = "hit     ";
  std::vector<std::pair<std::int32_t, std::int32_t>> hits;
};

// Each comma-separated field, in order, against every cell, columns
// outside; a match becomes " ** ", is told, and is listed.
TALLUMO_MODEL inline ModelCheck CheckModel(ModelCard& card, std::string_view called) {
  ModelCheck check;
  for (const std::string& field : FieldsOf(called)) {
    check.checked_text += " " + field;
    const std::string_view trimmed_field = Trimmed(field);
    for (std::int32_t col = 0; col < card.size; ++col) {
      for (std::int32_t row = 0; row < card.size; ++row) {
        if (trimmed_field != Trimmed(card.At(col, row))) continue;
        card.At(col, row) = " ** ";
        check.hits.emplace_back(col, row);
        check.hit_text += " " + field;
      }
    }
  }
  return check;
}

// A border line, then each row line and a border line, all with CR LF.
TALLUMO_MODEL inline std::string SavedBytesOf(const ModelCard& card) {
  std::string border = "+";
  for (std::int32_t i = 0; i < card.size; ++i) border += "----+";
  std::string bytes = border + "\r\n";
  for (std::int32_t row = 0; row < card.size; ++row) {
    for (std::int32_t col = 0; col < card.size; ++col) {
      bytes += "|" + card.At(col, row);
    }
    bytes += "|\r\n" + border + "\r\n";
  }
  return bytes;
}

// The called list a card file's input carries: the text after its last
// line end, at most 64 bytes of it.
inline std::string_view CalledListOf(std::string_view input) {
  constexpr std::size_t kLongestCalledList = 64;
  const std::size_t last_end = input.find_last_of("\r\n");
  std::string_view called = last_end == std::string_view::npos ? input : input.substr(last_end + 1);
  if (called.size() > kLongestCalledList) {
    called = called.substr(called.size() - kLongestCalledList);
  }
  return called;
}

// Checks `card`, whose model `expected` is, with `called`, and holds the
// status texts, the hits in their order and the card after to the model's.
inline void CheckAgainstModel(Card& card, ModelCard& expected, std::string_view called) {
  const ModelCheck check = CheckModel(expected, called);
  std::vector<std::pair<std::int32_t, std::int32_t>> hits;
  const CheckResult result =
      CheckCalledNumbers(card, called, [&](std::int32_t col, std::int32_t row) {
        Require(card.CardCells(col, row) == kHitMarker, "a hit is told after its cell is marked");
        hits.emplace_back(col, row);
      });
  Require(result.checked_text == check.checked_text, "the checked text");
  Require(result.hit_text == check.hit_text, "the hit text");
  Require(hits == check.hits, "the hits, in order");
  Require(SameCard(card, expected), "the card after the check");
}

}  // namespace tallumo::fuzz
