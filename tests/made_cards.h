#pragma once

// What the tests of tallumo-make share: the rules every made card keeps,
// told as a list of broken rules, and a way to run a built program.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "tests/temp_dir.h"

namespace tallumo::testing {

struct MadeKind {
  std::int32_t size;
  std::int32_t numbers_per_column;
  bool free_centre;
};

inline constexpr MadeKind k75Ball{5, 15, true};
inline constexpr MadeKind k80Ball{4, 20, false};

// The number in a number cell ("  7 ", " 42 "), or 0 when the cell is not
// exactly that: 1 to 3 digits right-aligned in 3 bytes, then a blank.
inline int NumberInCell(std::string_view cell) {
  if (cell.size() != 4 || cell[3] != ' ') return 0;
  int number = 0;
  bool digits_started = false;
  for (std::size_t at = 0; at < 3; ++at) {
    const char byte = cell[at];
    if (byte == ' ' && !digits_started) continue;
    if (byte < '0' || byte > '9') return 0;
    if (byte == '0' && !digits_started) return 0;
    digits_started = true;
    number = number * 10 + (byte - '0');
  }
  return number;
}

// Every rule of `kind` that `card` breaks, one line each; empty when valid.
inline std::vector<std::string> BrokenRules(const Card& card, const MadeKind& kind) {
  std::vector<std::string> broken;
  if (card.CardCols() != kind.size || card.CardRows() != kind.size) {
    broken.push_back("size " + std::to_string(card.CardCols()) + " x " +
                     std::to_string(card.CardRows()));
    return broken;
  }
  for (std::int32_t col = 0; col < kind.size; ++col) {
    std::set<int> seen;
    for (std::int32_t row = 0; row < kind.size; ++row) {
      const std::string where = "(" + std::to_string(col) + ", " + std::to_string(row) + ")";
      const std::string_view cell = card.CardCells(col, row);
      if (kind.free_centre && col == 2 && row == 2) {
        if (cell != "FREE") broken.push_back(where + " is not FREE");
        continue;
      }
      const int number = NumberInCell(cell);
      const int low = kind.numbers_per_column * col + 1;
      const int high = kind.numbers_per_column * (col + 1);
      if (number < low || number > high) {
        broken.push_back(where + " '" + std::string(cell) + "' is not a number from " +
                         std::to_string(low) + " to " + std::to_string(high));
      } else if (!seen.insert(number).second) {
        broken.push_back(where + " repeats " + std::to_string(number));
      }
    }
  }
  return broken;
}

// The cells' texts in one string: equal exactly when the cards are.
inline std::string CellsOf(const Card& card) {
  std::string cells;
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      cells += '[';
      cells += card.CardCells(col, row);
      cells += ']';
    }
  }
  return cells;
}

struct Outcome {
  int exit_code;
  std::string err;
};

// Runs `program` with `args` in folder `dir`, in the C locale, standard
// output into .out; `shell_setup` runs first in the same shell (a ulimit,
// say).
inline Outcome RunIn(const TempDir& dir, std::string_view program,
                     const std::vector<std::string>& args, std::string_view shell_setup = "") {
  std::string command = "cd " + Quoted(dir.Path().string()) + " && " + std::string(shell_setup) +
                        " LC_ALL=C " + Quoted(program);
  for (const auto& arg : args) command += " " + Quoted(arg);
  command += " </dev/null 2>.err >.out";
  const int status = std::system(command.c_str());
  const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  Outcome outcome{exit_code, ReadBytes(dir.File(".err"))};
  std::filesystem::remove(dir.File(".err"));
  return outcome;
}

// The names in `folder`, sorted, the runner's .out left out.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != ".out") names.insert(name);
  }
  return {names.begin(), names.end()};
}

}  // namespace tallumo::testing
