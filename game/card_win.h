#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "card/card.h"
#include "game/mask_counts.h"

namespace tallumo {

// The calls of one run, each trimmed, numbered from 1, and looked up by
// text: a cell is marked by the first call of its trimmed text.
class CallList {
 public:
  CallList() = default;
  // The calls as given; each is trimmed here.
  explicit CallList(const std::vector<std::string_view>& calls);

  std::int32_t Count() const { return static_cast<std::int32_t>(calls_.size()); }
  // 1 <= call <= Count().
  const std::string& Trimmed(std::int32_t call) const {
    return calls_[static_cast<std::size_t>(call - 1)];
  }
  // The first call that marks a number cell of `cell_text`, or 0.
  std::int32_t FirstCallOf(std::string_view cell_text) const;

 private:
  // Looks a std::string key up by a std::string_view.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::vector<std::string> calls_;
  std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> first_;
};

// The first call after which `card`, as it was before the calls, covers a
// mask of `table` (made for its size): 0 when it covers one before any
// call, nullopt when it never does.
std::optional<std::int32_t> FirstWinCall(const MaskTable& table, const Card& card,
                                         const CallList& calls);

// The calls of a game file: one a line (a line ends at LF or CR); from "#"
// to the line's end is a comment; each call is the rest trimmed, and a line
// left empty is skipped.
std::vector<std::string> ReadCallLines(std::string_view text);

}  // namespace tallumo
