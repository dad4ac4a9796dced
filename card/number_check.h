#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "card/card.h"

namespace tallumo {

// What one check hands back: the two texts the status bar shows.
struct CheckResult {
  std::string checked_text;  // "checked " and " " + field for every field
  std::string hit_text;      // "hit     " and " " + field for every hit
};

// Told each hit cell as it is made, before it is listed in the hit text.
using HitMade = std::function<void(std::int32_t col, std::int32_t row)>;
// Told each field, numbered k from 1, before its cells are checked; the hits
// reported after it up to the next field are that field's.
using FieldStarted = std::function<void(std::int32_t k, std::string_view field)>;

// A comma-separated list of called numbers, cut into its fields once for
// any number of cards. Fields are taken as typed, empty ones included.
class CalledList {
 public:
  explicit CalledList(std::string_view called);
  // The fields themselves, one a call, commas and all.
  explicit CalledList(const std::vector<std::string>& fields);

  std::int32_t FieldCount() const { return static_cast<std::int32_t>(fields_.size()); }
  // Field k, from 1, as typed.
  std::string_view Field(std::int32_t k) const { return fields_[Index(k)].typed; }
  // "checked " and " " + field for every field.
  const std::string& CheckedText() const { return checked_text_; }

  // The first field k whose trimmed text is `trimmed`, or 0 when there is
  // none or that text is "**", whose field hits what reads as marked.
  std::int32_t FirstFieldOf(std::string_view trimmed) const;
  // Whether field k trims to "**".
  bool HitsMarked(std::int32_t k) const { return fields_[Index(k)].hits_marked; }
  // Whether any field does.
  bool AnyHitsMarked() const { return any_hits_marked_; }

 private:
  struct TypedField {
    std::string typed;
    bool hits_marked = false;
  };
  // Looks strings up by a view of their bytes, without a copy.
  struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  static std::size_t Index(std::int32_t k) { return static_cast<std::size_t>(k - 1); }
  void AddField(std::string_view typed);

  std::vector<TypedField> fields_;
  std::string checked_text_;
  std::unordered_map<std::string, std::int32_t, ViewHash, std::equal_to<>> first_field_;
  bool any_hits_marked_ = false;
};

// Runs the called list against `card`: every cell that matches a field
// (TextsMatch) becomes kHitMarker, is reported to `hit_made` and listed.
// Field after field; each one's cells column by column, row by row; a field
// "**" hits every cell that reads as marked by then. The notifications may
// read the card but must not change it.
//
// Each cell is looked up twice by its trimmed text, to file it under the
// first field that hits it; the fields then take their cells in order. The
// cost grows with cells + fields + hits, the memory beside the card with
// the hits.
CheckResult CheckCalledNumbers(Card& card, const CalledList& called, const HitMade& hit_made,
                               const FieldStarted& field_started = {});
CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started = {});

// The number of bytes of `s` equal to `sep`.
std::int32_t CountChar(char sep, std::string_view s);

// The bytes of `s` between the k-th and the (k + 1)-th `sep`, k from 1;
// both must exist.
std::string_view NthField(char sep, std::string_view s, std::int32_t k);

}  // namespace tallumo
