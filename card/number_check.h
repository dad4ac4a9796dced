#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Runs the comma-separated `called` list against `card`: every cell that
// matches a field (TextsMatch) becomes kHitMarker and is reported to
// `hit_made`. Fields are taken as typed, empty ones included; field after
// field, each one's cells column by column, row by row. The notifications
// may read the card but must not change it.
//
// Time: one pass over the cells for a list of one or two fields that can
// hit; for a longer one, two passes that file the cells under the fields
// they match, then each hit once; memory beside the card about a byte a
// cell for that index.
CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made);
CheckResult CheckCalledNumbers(Card& card, std::string_view called, const HitMade& hit_made,
                               const FieldStarted& field_started);

// The number of bytes of `s` equal to `sep`.
std::int32_t CountChar(char sep, std::string_view s);

// The bytes of `s` between the k-th and the (k + 1)-th `sep`, k from 1;
// both must exist.
std::string_view NthField(char sep, std::string_view s, std::int32_t k);

// Walks the fields of `s` in order, each byte once: the k-th Next() gives
// NthField(sep, s, k).
class FieldWalker {
 public:
  FieldWalker(char sep, std::string_view s);
  // The next field; only while one more `sep` follows it.
  std::string_view Next();

 private:
  char sep_;
  std::string_view rest_;  // the bytes after the last `sep` passed
};

}  // namespace tallumo
